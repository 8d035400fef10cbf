/*
 * Turns a ParseError into one line of English for display. The kind alone picks the sentence, and
 * the argument is quoted only for the kinds that carry one. The byte range is not part of the
 * text, so a caller that wants to show the place must add it from start and end.
 */
#include "i18n/fluent/parse_error.hpp"

namespace zarvo::i18n::fluent {

std::string parse_error_text(const ParseError& error) {
  const std::string& a = error.argument;
  switch (error.kind) {
    case ParseErrorKind::kExpectedChar: return "Expected token \"" + a + "\"";
    case ParseErrorKind::kExpectedEntry: return "Expected an entry start";
    case ParseErrorKind::kExpectedIdentifier: return "Expected an identifier";
    case ParseErrorKind::kExpectedMessageValue:
      return "Expected message \"" + a + "\" to have a value or attributes";
    // The argument is the id without its marker, so the "-" is put back here, as the "." is for
    // attributes: the id brand is shown as "-brand".
    case ParseErrorKind::kExpectedTermValue: return "Expected term \"-" + a + "\" to have a value";
    case ParseErrorKind::kExpectedAttributeValue: return "Expected attribute \"." + a + "\" to have a value";
    case ParseErrorKind::kExpectedComment: return "Expected a blank or a line end after the comment marker";
    case ParseErrorKind::kExpectedLineEnd: return "Expected a line end";
    case ParseErrorKind::kExpectedInlineExpression: return "Expected an inline expression";
    case ParseErrorKind::kExpectedVariantKey: return "Expected a variant key";
    case ParseErrorKind::kExpectedVariantValue: return "Expected a variant to have a value";
    case ParseErrorKind::kExpectedDigit: return "Expected a digit";
    case ParseErrorKind::kMissingDefaultVariant: return "Expected one of the variants to be marked as default (*)";
    case ParseErrorKind::kMultipleDefaultVariants: return "A select expression can only have one default variant";
    case ParseErrorKind::kMissingVariants: return "Expected at least one variant after \"->\"";
    case ParseErrorKind::kUnbalancedClosingBrace: return "Unbalanced closing brace in text";
    case ParseErrorKind::kInvalidCallee: return "Invalid function name \"" + a + "\": use upper-case letters, digits, _ and -";
    case ParseErrorKind::kDuplicateNamedArgument: return "Named argument \"" + a + "\" is given twice";
    case ParseErrorKind::kPositionalAfterNamed: return "Positional arguments must come before named arguments";
    case ParseErrorKind::kInvalidEscape: return "Unknown escape sequence";
    case ParseErrorKind::kUnterminatedString: return "Unterminated string literal";
    // The 16 is written out and not taken from kMaxNesting, so the two have to change together.
    case ParseErrorKind::kNestingTooDeep: return "Placeables and calls nest deeper than 16 levels";
    case ParseErrorKind::kSourceTooLarge: return "Source text of 4 GiB or more";
  }
  // The switch has no default label, so a compiler can warn when a new kind lacks a case; this
  // line serves only a value outside the enumerators.
  return "Syntax error";
}

}  // namespace zarvo::i18n::fluent
