#include "i18n/format/number_input.hpp"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <vector>

#include "i18n/format/format_checks.hpp"
#include "i18n/format/number_format.hpp"
#include "i18n/format/number_shape.hpp"
#include "support/json_text.hpp"

namespace zarvo::i18n {

namespace {

ParseResult judged(ParseState state, std::string_view reason) { return ParseResult{state, {}, reason}; }

ParseResult incomplete(std::string_view reason) { return judged(ParseState::kIncomplete, reason); }

ParseResult invalid(std::string_view reason) { return judged(ParseState::kInvalid, reason); }

// The pieces of `text` between the occurrences of `separator`.
std::vector<std::string_view> split(std::string_view text, std::string_view separator) {
  std::vector<std::string_view> pieces;
  if (separator.empty()) return {text};
  size_t start = 0;
  for (size_t at = text.find(separator); at != std::string_view::npos; at = text.find(separator, start)) {
    pieces.push_back(text.substr(start, at - start));
    start = at + separator.size();
  }
  pieces.push_back(text.substr(start));
  return pieces;
}

size_t characters(std::string_view text) {
  size_t count = 0;
  for (char c : text) count += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  return count;
}

bool starts_with_white_space(std::string_view text) {
  int32_t at = 0;
  UChar32 c = 0;
  U8_NEXT(reinterpret_cast<const uint8_t*>(text.data()), at, static_cast<int32_t>(text.size()), c);
  return c >= 0 && u_isUWhiteSpace(c);
}

bool ends_with_white_space(std::string_view text) {
  int32_t at = static_cast<int32_t>(text.size());
  UChar32 c = 0;
  U8_PREV(reinterpret_cast<const uint8_t*>(text.data()), 0, at, c);
  return c >= 0 && u_isUWhiteSpace(c);
}

// Appends the ASCII digit of every character of `text`; false at the first
// character that is not one of the ten digits.
bool append_ascii_digits(const NumberParserData& data, std::string_view text, std::string& out) {
  size_t at = 0;
  while (at < text.size()) {
    bool matched = false;
    for (size_t d = 0; d < 10; ++d) {
      const std::string& digit = data.digits[d];
      if (!digit.empty() && text.compare(at, digit.size(), digit) == 0) {
        out += static_cast<char>('0' + d);
        at += digit.size();
        matched = true;
        break;
      }
    }
    if (!matched) return false;
  }
  return true;
}

}  // namespace

std::string_view parse_state_text(ParseState state) {
  switch (state) {
    case ParseState::kValid: return "valid";
    case ParseState::kIncomplete: return "incomplete";
    case ParseState::kInvalid: return "invalid";
    case ParseState::kAmbiguous: return "ambiguous";
  }
  return "invalid";
}

std::string write_number_parse_json(const ParseResult& result) {
  std::string out = "{\"state\":";
  support::append_json_string(out, parse_state_text(result.state));
  out += ",\"value\":";
  if (result.state == ParseState::kValid) {
    support::append_json_string(out, result.value);
  } else {
    out += "null";
  }
  out += ",\"error\":";
  if (result.state == ParseState::kValid) {
    out += "null";
  } else {
    support::append_json_string(out, result.error);
  }
  out += '}';
  return out;
}

std::optional<std::string> without_bidi_marks(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  int32_t at = 0;
  const int32_t size = static_cast<int32_t>(text.size());
  while (at < size) {
    const int32_t start = at;
    UChar32 c = 0;
    U8_NEXT(reinterpret_cast<const uint8_t*>(text.data()), at, size, c);
    if ((c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069)) return std::nullopt;
    if (c == 0x200E || c == 0x200F || c == 0x061C) continue;
    out.append(text.substr(static_cast<size_t>(start), static_cast<size_t>(at - start)));
  }
  return out;
}

std::optional<std::string_view> without_bidi_marks(std::string_view text, std::string& storage) {
  // Every control and mark is encoded from a lead byte E2 or D8.
  if (text.find_first_of("\xE2\xD8") == std::string_view::npos) return text;
  auto cleaned = without_bidi_marks(text);
  if (!cleaned) return std::nullopt;
  storage = std::move(*cleaned);
  return std::string_view(storage);
}

std::optional<std::string_view> between_affixes(std::string_view text, std::string_view prefix, std::string_view suffix) {
  if (text.size() < prefix.size() + suffix.size() || text.substr(0, prefix.size()) != prefix ||
      text.substr(text.size() - suffix.size()) != suffix) {
    return std::nullopt;
  }
  return text.substr(prefix.size(), text.size() - prefix.size() - suffix.size());
}

ParseResult scan_localized_number(const NumberParserData& data, std::string_view typed, bool detect_sign) {
  std::string storage;
  const auto cleaned = without_bidi_marks(typed, storage);
  if (!cleaned) return invalid("bidi_control");
  const std::string_view text = *cleaned;
  // 1. and 2.
  if (text.empty()) return incomplete("empty");
  if (starts_with_white_space(text) || ends_with_white_space(text)) return invalid("whitespace");
  // 3. The sign, compared without marks.
  bool negative = false;
  bool signed_text = false;
  std::string_view body = text;
  const auto match_sign = [&](const std::string& prefix_text, const std::string& suffix_text) {
    std::string prefix_storage;
    std::string suffix_storage;
    const std::string_view prefix = without_bidi_marks(prefix_text, prefix_storage).value_or(prefix_text);
    const std::string_view suffix = without_bidi_marks(suffix_text, suffix_storage).value_or(suffix_text);
    if (prefix.empty() && suffix.empty()) return false;
    const auto between = between_affixes(text, prefix, suffix);
    if (between) body = *between;
    return between.has_value();
  };
  if (!detect_sign) {
    // The body is read as it is.
  } else if (match_sign(data.minus_prefix, data.minus_suffix)) {
    negative = signed_text = true;
  } else if (match_sign(data.plus_prefix, data.plus_suffix)) {
    signed_text = true;
  } else if (text[0] == '-' || text[0] == '+') {
    negative = text[0] == '-';
    signed_text = true;
    body = text.substr(1);
  }
  if (signed_text && body.empty()) return incomplete("sign_without_digits");
  // 4. to 6. The decimal separator.
  const auto parts = split(body, data.decimal);
  if (parts.size() > 2) return invalid("multiple_decimal_separators");
  if (parts[0].empty()) return incomplete("missing_integer_digits");
  if (parts.size() == 2 && parts[1].empty()) return incomplete("missing_fraction_digits");
  // 7. and 8. Groups.
  const auto groups = split(parts[0], data.grouping);
  for (size_t i = 0; i < groups.size(); ++i) {
    if (!groups[i].empty()) continue;
    return i + 1 == groups.size() ? incomplete("unfinished_group") : invalid("empty_group");
  }
  if (groups.size() >= 2) {
    if (data.primary_group == 0 || data.secondary_group == 0) return invalid("grouping_not_allowed");
    const size_t last = characters(groups.back());
    if (last < data.primary_group) return incomplete("unfinished_group");
    if (last > data.primary_group) return invalid("wrong_primary_group");
    for (size_t i = 1; i + 1 < groups.size(); ++i) {
      if (characters(groups[i]) != data.secondary_group) return invalid("wrong_secondary_group");
    }
    if (characters(groups.front()) > data.secondary_group) return invalid("wrong_leading_group");
  }
  // 9. and 10. ASCII digits.
  std::string value = negative ? "-" : "";
  for (const auto group : groups) {
    if (!append_ascii_digits(data, group, value)) return invalid("foreign_or_invalid_digit");
  }
  if (parts.size() == 2) {
    if (!data.grouping.empty() && parts[1].find(data.grouping) != std::string_view::npos) {
      return invalid("grouping_in_fraction");
    }
    value += '.';
    if (!append_ascii_digits(data, parts[1], value)) return invalid("foreign_or_invalid_digit");
  }
  // 11. and 12.
  if (std::holds_alternative<support::DecimalError>(support::ExactDecimal::parse(value))) {
    return invalid("number_out_of_range");
  }
  return ParseResult{ParseState::kValid, std::move(value), {}};
}

namespace {

// The scientific form: a mantissa, "E" or "e", an optional ASCII sign and
// digits of the locale.
ParseResult scan_scientific(const NumberParserData& data, std::string_view text, size_t letter) {
  const std::string_view exponent_text = text.substr(letter + 1);
  if (exponent_text.find_first_of("Ee") != std::string_view::npos) return invalid("multiple_exponents");
  ParseResult mantissa = scan_localized_number(data, text.substr(0, letter));
  if (mantissa.state != ParseState::kValid) return mantissa;
  std::string_view digits = exponent_text;
  const bool negative = !digits.empty() && digits[0] == '-';
  if (!digits.empty() && (digits[0] == '-' || digits[0] == '+')) digits.remove_prefix(1);
  if (digits.empty()) return incomplete("missing_exponent_digits");
  std::string ascii;
  if (!append_ascii_digits(data, digits, ascii)) return invalid("foreign_or_invalid_exponent_digit");
  int32_t exponent = 0;
  for (char c : ascii) {
    exponent = exponent * 10 + (c - '0');
    if (exponent > support::ExactDecimal::kMaxPosition) return invalid("exponent_out_of_range");
  }
  auto value = std::get<support::ExactDecimal>(support::ExactDecimal::parse(mantissa.value));
  const bool zero = value.is_zero();
  value.shift_by_exponent(negative ? -exponent : exponent);
  if (value.out_of_range() && !zero) return invalid("number_out_of_range");
  return ParseResult{ParseState::kValid, value.to_plain_text(), {}};
}

}  // namespace

ParseResult read_number_input(const NumberParserData& data, NumberNotation notation, std::string_view input) {
  if (notation == NumberNotation::kDecimal || input.find_first_of("Ee") == std::string_view::npos) {
    return scan_localized_number(data, input);
  }
  std::string storage;
  const auto cleaned = without_bidi_marks(input, storage);
  if (!cleaned) return invalid("bidi_control");
  return scan_scientific(data, *cleaned, cleaned->find_first_of("Ee"));
}

std::variant<std::string, I18nError> parse_number_json_with_profile(const ProfileMap<NumberProfile>& profiles,
                                                                    std::string_view locale, std::string_view profile,
                                                                    std::string_view input, NumberShapeCache* shapes) {
  auto found = lookup_number_profile(profiles, profile);
  if (auto* error = std::get_if<I18nError>(&found)) return std::move(*error);
  const NumberNotation notation = std::get<const NumberProfile*>(found)->input.notation;
  if (const auto shape = cached_shape(shapes, locale)) {
    return write_number_parse_json(read_number_input(shape->numbers(), notation, input));
  }
  auto icu_locale = read_format_locale(locale);
  if (auto* error = std::get_if<I18nError>(&icu_locale)) return std::move(*error);
  auto data = load_number_parser_data(std::get<icu::Locale>(icu_locale), profile);
  if (auto* error = std::get_if<I18nError>(&data)) return std::move(*error);
  return write_number_parse_json(read_number_input(std::get<NumberParserData>(data), notation, input));
}

}  // namespace zarvo::i18n
