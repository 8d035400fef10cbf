#include "i18n/format/number_input.hpp"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <algorithm>


#include "i18n/format/digit_reader.hpp"
#include "i18n/format/format_checks.hpp"
#include "i18n/format/number_format.hpp"
#include "i18n/format/number_shape.hpp"
#include "support/json_text.hpp"

namespace zarvo::i18n {

namespace {

ParseResult judged(ParseState state, std::string_view reason) { return ParseResult{state, {}, reason}; }

ParseResult incomplete(std::string_view reason) { return judged(ParseState::kIncomplete, reason); }

ParseResult invalid(std::string_view reason) { return judged(ParseState::kInvalid, reason); }

// Calls `visit(piece, last)` for each piece of `text` between the
// occurrences of `separator` (the whole text when it is empty), in order,
// until `visit` returns false; returns whether every piece was visited.
template <typename Visit>
bool each_piece(std::string_view text, std::string_view separator, Visit&& visit) {
  if (separator.empty()) return visit(text, true);
  size_t start = 0;
  for (size_t at = text.find(separator); at != std::string_view::npos; at = text.find(separator, start)) {
    if (!visit(text.substr(start, at - start), false)) return false;
    start = at + separator.size();
  }
  return visit(text.substr(start), true);
}

size_t characters(std::string_view text) {
  size_t count = 0;
  for (char c : text) count += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  return count;
}

// White_Space among ASCII: tab to carriage return, and the space.
bool ascii_white_space(unsigned char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

bool starts_with_white_space(std::string_view text) {
  const auto first = static_cast<unsigned char>(text.front());
  if (first < 0x80) return ascii_white_space(first);
  int32_t at = 0;
  UChar32 c = 0;
  U8_NEXT(reinterpret_cast<const uint8_t*>(text.data()), at, static_cast<int32_t>(text.size()), c);
  return c >= 0 && u_isUWhiteSpace(c);
}

bool ends_with_white_space(std::string_view text) {
  const auto last = static_cast<unsigned char>(text.back());
  if (last < 0x80) return ascii_white_space(last);
  int32_t at = static_cast<int32_t>(text.size());
  UChar32 c = 0;
  U8_PREV(reinterpret_cast<const uint8_t*>(text.data()), 0, at, c);
  return c >= 0 && u_isUWhiteSpace(c);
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
  std::string out;
  if (result.state == ParseState::kValid) {
    // A valid value is ASCII digits, "-" and "." only: nothing to escape.
    constexpr std::string_view kHead = "{\"state\":\"valid\",\"value\":\"";
    constexpr std::string_view kTail = "\",\"error\":null}";
    out.reserve(kHead.size() + result.value.size() + kTail.size());
    out.append(kHead).append(result.value).append(kTail);
    return out;
  }
  return write_failure_json(result.state, result.error);
}

std::string write_failure_json(ParseState state, std::string_view reason) {
  const std::string_view state_text = parse_state_text(state);
  std::string out;
  out.reserve(48 + state_text.size() + reason.size());
  out += "{\"state\":";
  support::append_json_string(out, state_text);
  out += ",\"value\":null,\"error\":";
  support::append_json_string(out, reason);
  out += '}';
  return out;
}

void drop_leading_zeros(std::string& value) {
  const size_t sign = !value.empty() && value[0] == '-' ? 1 : 0;
  size_t end = sign;
  while (end + 1 < value.size() && value[end] == '0' && value[end + 1] != '.') ++end;
  value.erase(sign, end - sign);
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
  // Every control and mark is encoded from a lead byte E2 or D8 (a plain
  // loop: find_first_of searches the set once per byte).
  const bool lead = std::any_of(text.begin(), text.end(), [](char c) { return c == '\xE2' || c == '\xD8'; });
  if (!lead) return text;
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

namespace {

// A sign text compared without its marks (as it stands when it holds a
// control, which typed text never matches anyway).
std::string sign_text(const std::string& text) {
  std::string storage;
  return std::string(without_bidi_marks(text, storage).value_or(text));
}

}  // namespace

NumberReader::NumberReader(const NumberParserData& data)
    : data_(data),
      digits_(data.digits),
      minus_prefix_(sign_text(data.minus_prefix)),
      minus_suffix_(sign_text(data.minus_suffix)),
      plus_prefix_(sign_text(data.plus_prefix)),
      plus_suffix_(sign_text(data.plus_suffix)) {}

ParseResult NumberReader::scan(std::string_view typed, bool detect_sign, bool closed) const {
  const NumberParserData& data = data_;
  std::string storage;
  const auto cleaned = without_bidi_marks(typed, storage);
  if (!cleaned) return invalid("bidi_control");
  const std::string_view text = *cleaned;
  // What typing on could still finish is incomplete only while the number
  // is open: a decimal separator closes its integer part, and an exponent
  // letter or a percent suffix after it the whole number.
  const auto unfinished = [closed](std::string_view reason) { return closed ? invalid(reason) : incomplete(reason); };
  // 1. and 2.
  if (text.empty()) return closed ? invalid("missing_integer_digits") : incomplete("empty");
  // A separator that is a space (U+202F in "fr") is read as one, also at
  // the end while the next group is being typed.
  const auto ends_with_separator = [&](std::string_view separator) {
    return !separator.empty() && text.ends_with(separator);
  };
  if (starts_with_white_space(text) ||
      (ends_with_white_space(text) && !ends_with_separator(data.grouping) && !ends_with_separator(data.decimal))) {
    return invalid("whitespace");
  }
  // 3. The sign, compared without marks.
  bool negative = false;
  bool signed_text = false;
  std::string_view body = text;
  const auto match_sign = [&](std::string_view prefix, std::string_view suffix) {
    if (prefix.empty() && suffix.empty()) return false;
    const auto between = between_affixes(text, prefix, suffix);
    if (between) body = *between;
    return between.has_value();
  };
  if (!detect_sign) {
    // The body is read as it is.
  } else if (match_sign(minus_prefix_, minus_suffix_)) {
    negative = signed_text = true;
  } else if (match_sign(plus_prefix_, plus_suffix_)) {
    signed_text = true;
  } else if (text[0] == '-' || text[0] == '+') {
    negative = text[0] == '-';
    signed_text = true;
    body = text.substr(1);
  }
  if (signed_text && body.empty()) return unfinished("sign_without_digits");
  // 4. and 5. The decimal separator; digits typed after it can never give
  // the integer part its first digit.
  std::string_view integer = body;
  std::optional<std::string_view> fraction;
  if (const size_t at = data.decimal.empty() ? std::string_view::npos : body.find(data.decimal);
      at != std::string_view::npos) {
    if (body.find(data.decimal, at + data.decimal.size()) != std::string_view::npos) {
      return invalid("multiple_decimal_separators");
    }
    integer = body.substr(0, at);
    fraction = body.substr(at + data.decimal.size());
  }
  if (integer.empty()) return invalid("missing_integer_digits");
  // 6. to 11. One pass over the groups notes what each check needs. What no
  // continuation can mend is judged first (an empty group inside, group
  // sizes other than the last's, a last group already too long, digits,
  // the fraction, the range), then what typing on may still finish (a last
  // group still short, an empty fraction).
  std::string value;
  value.reserve(body.size() + 1);
  if (negative) value += '-';
  size_t groups = 0;
  std::string_view first_group;
  std::string_view last_group;
  bool middle_sizes = true;
  bool digits_read = true;
  bool empty_inner_group = false;
  each_piece(integer, data.grouping, [&](std::string_view group, bool last) {
    if (group.empty()) {
      if (!last) {
        empty_inner_group = true;
        return false;
      }
      ++groups;
      last_group = group;
      return true;
    }
    if (groups++ == 0) first_group = group;
    else if (!last && middle_sizes) middle_sizes = characters(group) == data.secondary_group;
    if (last) last_group = group;
    if (digits_read) digits_read = digits_.append_ascii(group, value);
    return true;
  });
  if (empty_inner_group) return invalid("empty_group");
  const bool integer_closed = closed || fraction.has_value();
  bool short_last_group = false;
  if (groups >= 2) {
    if (data.primary_group == 0 || data.secondary_group == 0) return invalid("grouping_not_allowed");
    const size_t last = characters(last_group);
    if (last > data.primary_group) return invalid("wrong_primary_group");
    // A group before a grouping separator is final: the first one may be
    // short, every other one must have the secondary size.
    if (!middle_sizes) return invalid("wrong_secondary_group");
    if (characters(first_group) > data.secondary_group) return invalid("wrong_leading_group");
    if (last < data.primary_group) {
      if (integer_closed) return invalid("wrong_primary_group");
      short_last_group = true;
    }
  }
  if (!digits_read) return invalid("foreign_or_invalid_digit");
  const size_t integer_digits = value.size() - (negative ? 1 : 0);
  size_t fraction_digits = 0;
  if (fraction) {
    if (!data.grouping.empty() && fraction->find(data.grouping) != std::string_view::npos) {
      return invalid("grouping_in_fraction");
    }
    value += '.';
    if (!digits_.append_ascii(*fraction, value)) return invalid("foreign_or_invalid_digit");
    fraction_digits = value.size() - integer_digits - 1 - (negative ? 1 : 0);
  }
  // The text is a plain decimal by construction: only its size can refuse
  // it, and more digits only make it larger. No format call shows more
  // than `kMaxShownFractionDigits` fraction digits.
  if (!support::ExactDecimal::plain_digits_fit(integer_digits, fraction_digits)) {
    return invalid("number_out_of_range");
  }
  if (fraction_digits > kMaxShownFractionDigits) return invalid("too_many_fraction_digits");
  if (short_last_group) return incomplete("unfinished_group");
  if (fraction && fraction->empty()) return unfinished("missing_fraction_digits");
  // 12.
  drop_leading_zeros(value);
  return ParseResult{ParseState::kValid, std::move(value), {}};
}

ParseResult NumberReader::scan_scientific(std::string_view text, size_t letter) const {
  const std::string_view exponent_text = text.substr(letter + 1);
  if (exponent_text.find_first_of("Ee") != std::string_view::npos) return invalid("multiple_exponents");
  ParseResult mantissa = scan(text.substr(0, letter), true, true);
  if (mantissa.state != ParseState::kValid) return mantissa;
  std::string_view digits = exponent_text;
  const bool negative = !digits.empty() && digits[0] == '-';
  if (!digits.empty() && (digits[0] == '-' || digits[0] == '+')) digits.remove_prefix(1);
  if (digits.empty()) return incomplete("missing_exponent_digits");
  std::string ascii;
  if (!digits_.append_ascii(digits, ascii)) return invalid("foreign_or_invalid_exponent_digit");
  int32_t exponent = 0;
  for (char c : ascii) {
    exponent = exponent * 10 + (c - '0');
    if (exponent > support::ExactDecimal::kMaxPosition) return invalid("exponent_out_of_range");
  }
  auto value = std::get<support::ExactDecimal>(support::ExactDecimal::parse(mantissa.value));
  const bool zero = value.is_zero();
  value.shift_by_exponent(negative ? -exponent : exponent);
  if (value.out_of_range() && !zero) return invalid("number_out_of_range");
  if (-value.lowest_shown() > kMaxShownFractionDigits) return invalid("too_many_fraction_digits");
  std::string plain = value.to_plain_text();
  drop_leading_zeros(plain);
  return ParseResult{ParseState::kValid, std::move(plain), {}};
}

ParseResult NumberReader::read(NumberNotation notation, std::string_view input) const {
  if (notation == NumberNotation::kDecimal || input.find_first_of("Ee") == std::string_view::npos) {
    return scan(input);
  }
  std::string storage;
  const auto cleaned = without_bidi_marks(input, storage);
  if (!cleaned) return invalid("bidi_control");
  return scan_scientific(*cleaned, cleaned->find_first_of("Ee"));
}

ParseResult scan_localized_number(const NumberParserData& data, std::string_view text, bool detect_sign,
                                  bool closed) {
  return NumberReader(data).scan(text, detect_sign, closed);
}

ParseResult read_number_input(const NumberParserData& data, NumberNotation notation, std::string_view input) {
  return NumberReader(data).read(notation, input);
}

std::variant<std::string, I18nError> parse_number_json_with_profile(const ProfileMap<NumberProfile>& profiles,
                                                                    std::string_view locale, std::string_view profile,
                                                                    std::string_view input, NumberShapeCache* shapes) {
  auto found = lookup_number_profile(profiles, profile);
  if (auto* error = std::get_if<I18nError>(&found)) return std::move(*error);
  const NumberNotation notation = std::get<const NumberProfile*>(found)->input.notation;
  if (const auto shape = cached_shape(shapes, locale)) {
    return write_number_parse_json(shape->number_reader().read(notation, input));
  }
  auto icu_locale = read_format_locale(locale);
  if (auto* error = std::get_if<I18nError>(&icu_locale)) return std::move(*error);
  auto data = load_number_parser_data(std::get<icu::Locale>(icu_locale), profile);
  if (auto* error = std::get_if<I18nError>(&data)) return std::move(*error);
  return write_number_parse_json(read_number_input(std::get<NumberParserData>(data), notation, input));
}

}  // namespace zarvo::i18n
