// Errors of the Fluent parser: a kind, an argument for the kinds that name
// something, and a byte range in document coordinates on character
// boundaries.
#pragma once

#include <cstdint>
#include <string>

namespace zarvo::i18n::fluent {

// Placeables and call argument lists nest at most this deep.
inline constexpr uint32_t kMaxNesting = 16;

enum class ParseErrorKind : uint8_t {
  kExpectedChar,             // argument: the expected text
  kExpectedEntry,            // a line that starts no entry
  kExpectedIdentifier,
  kExpectedMessageValue,     // argument: the message id
  kExpectedTermValue,        // argument: the term id
  kExpectedAttributeValue,   // argument: the attribute id
  kExpectedComment,          // "#" not followed by a blank or line end
  kExpectedLineEnd,
  kExpectedInlineExpression,
  kExpectedVariantKey,
  kExpectedVariantValue,
  kExpectedDigit,
  kMissingDefaultVariant,
  kMultipleDefaultVariants,
  kMissingVariants,
  kUnbalancedClosingBrace,
  kInvalidCallee,            // argument: the name
  kDuplicateNamedArgument,   // argument: the name
  kPositionalAfterNamed,
  kInvalidEscape,
  kUnterminatedString,
  kNestingTooDeep,
  kSourceTooLarge,
};

struct ParseError {
  ParseErrorKind kind = ParseErrorKind::kExpectedEntry;
  std::string argument;
  uint32_t start = 0;
  uint32_t end = 0;
};

// The display text of an error, e.g. `Expected token "}"`.
std::string parse_error_text(const ParseError& error);

}  // namespace zarvo::i18n::fluent
