/*
 * Turns a ratio into percent text by shifting its exact decimal two places and leaving only the
 * sign and digit layout to be added. The shifted value goes to the locale's cached shape when
 * there is one, otherwise to an ICU formatter built for this call. Both routes share the profile
 * lookup and the shift.
 */
#include "i18n/format/percent_format.hpp"

#include <unicode/numberformatter.h>

#include "i18n/fluent/plural_rules.hpp"
#include "i18n/format/format_checks.hpp"
#include "i18n/format/number_format.hpp"
#include "i18n/format/number_parser_data.hpp"
#include "i18n/format/number_shape.hpp"

namespace zarvo::i18n {

std::string localize_percent_sign(std::string text, std::string_view numbering_system) {
  if (!is_arabic_percent_system(numbering_system)) return text;
  return with_percent_sign(text, kArabicPercentSign);
}

std::string with_percent_sign(std::string_view text, std::string_view sign) {
  std::string out;
  out.reserve(text.size() + 8);
  for (size_t at = 0; at < text.size();) {
    // Zero means an ordinary byte, copied alone. This cannot split a character, because in UTF-8
    // neither "%" nor the lead byte 0xD9 occurs inside another sequence.
    const size_t width = text[at] == '%' ? 1 : text.substr(at, 2) == kArabicPercentSign ? 2 : 0;
    if (width == 0) {
      out += text[at++];
      continue;
    }
    out += sign;
    at += width;
  }
  return out;
}

namespace {

// The ratio multiplied by 100, or I18N_PERCENT_VALUE when a non-zero ratio
// would leave the decimal's range, or I18N_FORMAT_NUMBER_VALUE when the
// percent would show more fraction digits than a number may.
std::variant<support::ExactDecimal, I18nError> shifted_ratio(std::string_view value) {
  auto decimal = read_format_value(value);
  if (auto* error = std::get_if<I18nError>(&decimal)) return std::move(*error);
  auto& ratio = std::get<support::ExactDecimal>(decimal);
  // Taken before the shift, so that a zero is never refused for its range.
  const bool was_zero = ratio.is_zero();
  ratio.shift_for_percent();
  if (ratio.out_of_range() && !was_zero) {
    return make_i18n_error("I18N_PERCENT_VALUE", "percent ratio is too large to multiply by 100");
  }
  // Checked after the shift: 0.125 counts as 12.5, one fraction digit rather than three.
  if (auto error = check_shown_fraction(value, ratio)) return std::move(*error);
  return std::move(ratio);
}

}  // namespace

std::variant<std::string, I18nError> format_percent_with_profile(const ProfileMap<PercentProfile>& profiles,
                                                                 std::string_view locale, std::string_view profile,
                                                                 std::string_view value, NumberShapeCache* shapes) {
  auto found = lookup_profile(profiles, "percent", profile);
  if (auto* error = std::get_if<I18nError>(&found)) return std::move(*error);
  // An empty shape is no error here: the steps below read the locale again and report what failed.
  if (const auto shape = cached_shape(shapes, locale)) {
    auto ratio = shifted_ratio(value);
    if (auto* error = std::get_if<I18nError>(&ratio)) return std::move(*error);
    auto text = shape->format_percent(std::get<support::ExactDecimal>(ratio));
    // Both alternatives are strings, so only the index tells them apart; 1 is ICU's error name.
    if (text.index() == 1) return format_data_error("percent", profile, std::get<1>(text));
    return std::get<0>(std::move(text));
  }
  auto icu_locale = read_format_locale(locale);
  if (auto* error = std::get_if<I18nError>(&icu_locale)) return std::move(*error);
  const icu::Locale& where = std::get<icu::Locale>(icu_locale);
  // Only the numbering system is used, at the end, but loading here lets a data error come before
  // a bad value's.
  auto data = load_number_parser_data(where, profile);
  if (auto* error = std::get_if<I18nError>(&data)) return std::move(*error);
  auto shifted = shifted_ratio(value);
  if (auto* error = std::get_if<I18nError>(&shifted)) return std::move(*error);
  const auto& ratio = std::get<support::ExactDecimal>(shifted);
  // The standard display: an explicit "+" shows no sign.
  const auto formatter =
      fluent::with_shown_range(icu::number::NumberFormatter::withLocale(where).unit(icu::NoUnit::percent()), ratio)
          .sign(UNUM_SIGN_AUTO);
  auto text = format_with(formatter, ratio);
  if (text.index() == 1) return format_data_error("percent", profile, std::get<1>(text));
  return localize_percent_sign(std::get<0>(std::move(text)), std::get<NumberParserData>(data).numbering_system);
}

}  // namespace zarvo::i18n
