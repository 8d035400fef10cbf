// Reading typed numbers in a locale: the ParseResult envelope, the scanner
// of localized numbers and number input by profile.
//
// Typed input never raises: every judgement of the text is a ParseResult
// with a fixed reason. Bidirectional embedding and isolate controls
// (U+202A..U+202E, U+2066..U+2069) are refused first ("bidi_control"), and
// the marks U+200E, U+200F and U+061C are removed before reading, also
// from the locale's sign texts they are compared with, so a sign typed
// without its mark still reads.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "i18n/artifact/format_registry.hpp"
#include "i18n/artifact/i18n_error.hpp"
#include "i18n/format/digit_reader.hpp"
#include "i18n/format/number_parser_data.hpp"

namespace zarvo::i18n {

class NumberShapeCache;

enum class ParseState : uint8_t { kValid, kIncomplete, kInvalid, kAmbiguous };

std::string_view parse_state_text(ParseState state);
// {"state":...,"value":null,"error":...} of a result that is not valid,
// written into a buffer sized for it at once.
std::string write_failure_json(ParseState state, std::string_view reason);

struct ParseResult {
  ParseState state = ParseState::kValid;
  std::string value;       // valid results only: ASCII exact decimal text, no leading zero
  std::string_view error;  // the reason; empty when valid
};

// {"state":…,"value":…,"error":…}, compact, value and error null when absent.
std::string write_number_parse_json(const ParseResult& result);

// Drops the zeros that lead the integer part of an ASCII decimal text
// ("-007.50" becomes "-7.50", "000" becomes "0"), so that a valid value is
// what the formatters and a Decimal message argument accept.
void drop_leading_zeros(std::string& value);

// The text without the three marks, or nullopt when it holds an embedding
// or isolate control.
std::optional<std::string> without_bidi_marks(std::string_view text);
// The same without a copy when there is nothing to remove; a copy made is
// kept in `storage`.
std::optional<std::string_view> without_bidi_marks(std::string_view text, std::string& storage);

// What lies between `prefix` and `suffix` when `text` starts with the one
// and, after it, ends with the other.
std::optional<std::string_view> between_affixes(std::string_view text, std::string_view prefix, std::string_view suffix);

// A locale's parser data made ready to read many texts: the sign texts
// without their marks and the digit reader. `data` must outlive it.
class NumberReader {
 public:
  explicit NumberReader(const NumberParserData& data);

  // `scan_localized_number` and `read_number_input` below.
  ParseResult scan(std::string_view text, bool detect_sign = true, bool closed = false) const;
  ParseResult read(NumberNotation notation, std::string_view input) const;

 private:
  ParseResult scan_scientific(std::string_view text, size_t letter) const;

  const NumberParserData& data_;
  DigitReader digits_;
  std::string minus_prefix_;
  std::string minus_suffix_;
  std::string plus_prefix_;
  std::string plus_suffix_;
};

// One localized number, no exponent. Without `detect_sign` a sign is not
// read (a percent pattern that carries the sign has taken it already), so
// one in the text is a foreign digit. A `closed` number is followed by
// text of its own (an exponent, a percent suffix): nothing typed later
// extends it, so what only typing on could finish is invalid.
//
// "incomplete" holds only for a text that some continuation makes valid:
// whatever no continuation can mend (a group before a grouping separator
// of the wrong size, a foreign digit, a fraction past
// `kMaxShownFractionDigits` digits, a decimal separator before any
// digit) is judged before what typing on may still finish.
ParseResult scan_localized_number(const NumberParserData& data, std::string_view text, bool detect_sign = true,
                                  bool closed = false);

// One typed number by notation: with "decimal_or_scientific", the first
// "E" or "e" splits a localized mantissa from an exponent of an optional
// ASCII sign and the locale's digits (up to 32,767).
ParseResult read_number_input(const NumberParserData& data, NumberNotation notation, std::string_view input);

// Checks, in order: the profile, the locale, the parser data; then the
// input is read by the profile's notation and written as the envelope.
// `shapes`, when given, reads with the locale's cached parser data.
std::variant<std::string, I18nError> parse_number_json_with_profile(const ProfileMap<NumberProfile>& profiles,
                                                                    std::string_view locale, std::string_view profile,
                                                                    std::string_view input,
                                                                    NumberShapeCache* shapes = nullptr);

}  // namespace zarvo::i18n
