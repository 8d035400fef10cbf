/*
 * Writes exact decimals as localised text, and holds the ICU helpers for it, some of which list
 * formatting uses too. A call takes one of three routes after its profile is found: the formats
 * prepared by the caller, the cached shape of the locale, or a formatter built for this value.
 * Prepared and fresh formatters both end in `format_with`, which gives ICU the digits as text.
 * `icu_locale_of` is the strict way from a locale identifier to an ICU locale, and
 * `PreparedNumberFormats` is filled by its constructor and only read afterwards.
 */
#include "i18n/format/number_format.hpp"

#include <unicode/uloc.h>

#include <cstring>

#include <fmt/format.h>

#include "i18n/fluent/plural_rules.hpp"
#include "i18n/format/format_checks.hpp"
#include "i18n/format/number_shape.hpp"
#include "i18n/locale/data_locale.hpp"
#include "i18n/locale/formatting_locale.hpp"
#include "i18n/locale/locale_id.hpp"

namespace zarvo::i18n {

std::string icu_digits(const support::ExactDecimal& value) {
  std::string text;
  if (value.is_negative()) text += '-';
  value.append_unsigned_text(text);
  return text;
}

std::string utf8_text(const icu::UnicodeString& text) {
  std::string out;
  text.toUTF8String(out);
  return out;
}

std::variant<std::string, std::string> format_with(const icu::number::LocalizedNumberFormatter& formatter,
                                                   const support::ExactDecimal& value) {
  UErrorCode status = U_ZERO_ERROR;
  // Passed as decimal text and not as a double, so long values keep every digit: 0.1 or a 30-digit
  // integer reaches ICU exactly as it is.
  const std::string digits = icu_digits(value);
  const icu::number::FormattedNumber formatted = formatter.formatDecimal(digits, status);
  if (U_FAILURE(status)) return std::variant<std::string, std::string>(std::in_place_index<1>, u_errorName(status));
  const icu::UnicodeString text = formatted.toString(status);
  if (U_FAILURE(status)) return std::variant<std::string, std::string>(std::in_place_index<1>, u_errorName(status));
  std::string out;
  text.toUTF8String(out);
  return std::variant<std::string, std::string>(std::in_place_index<0>, std::move(out));
}

std::variant<const NumberProfile*, I18nError> lookup_number_profile(const ProfileMap<NumberProfile>& profiles,
                                                                    std::string_view name) {
  return lookup_profile(profiles, "number", name);
}

// Narrows the identifier step by step: strict parse, size check of the canonical form, reduction
// to the part that matters for formatting, ICU's own reading, then the choice of a locale with
// data. The error text is the parser's reason or, when ICU refuses the tag, ICU's error name.
std::variant<icu::Locale, std::string> icu_locale_of(std::string_view locale) {
  // `locale::` still means the namespace although the parameter has the same name, because lookup
  // before `::` ignores variables.
  auto parsed = locale::parse_locale_id(locale);
  if (auto* error = std::get_if<locale::LocaleParseError>(&parsed)) {
    return std::string(locale::locale_error_reason(*error));
  }
  // An identifier can parse and still have a canonical form that does not fit; it is reported with
  // the same reason as an invalid subtag.
  if (!locale::canonical_form_fits(std::get<locale::LocaleId>(parsed), locale)) {
    return std::string(locale::locale_error_reason(locale::LocaleParseError::kInvalidSubtag));
  }
  const auto& id = std::get<locale::LocaleId>(parsed);
  UErrorCode status = U_ZERO_ERROR;
  // ICU sees only what decides the output, so its caches keep one entry
  // for ids that differ elsewhere (formatting_locale.hpp).
  icu::Locale icu_locale =
      icu::Locale::forLanguageTag(locale::locale_id_text(locale::formatting_locale_id(id)), status);
  // The capacity counts the terminating NUL, so a name of exactly that length is already one byte
  // too long, hence `>=`.
  if (U_SUCCESS(status) && std::strlen(icu_locale.getName()) >= ULOC_FULLNAME_CAPACITY) {
    // A canonical form whose name ICU's data lookups cannot hold: "sh" and
    // 149 bytes of variants is "sr-Latn" and as many, which ICU names with
    // one separator more than fits. The id's own formatting part serves.
    icu_locale = icu::Locale::forLanguageTag(locale::locale_id_text(locale::formatting_part(id)), status);
  }
  // Covers both readings of the tag, since the second runs only after the first succeeded and
  // writes to the same status.
  if (U_FAILURE(status)) return std::string(u_errorName(status));
  return locale::locale_with_data(icu_locale);
}

// Slot n gets a formatter with exactly n fraction digits, so slot 2 writes 1.50 with its final
// zero. All slots are filled here, which lets `format` dereference them without a check.
PreparedNumberFormats::PreparedNumberFormats(const icu::Locale& locale) : locale_(locale) {
  for (int32_t digits = 0; digits < kPreparedFractionDigits; ++digits) {
    prepared_[static_cast<size_t>(digits)].emplace(icu::number::NumberFormatter::withLocale(locale).precision(
        icu::number::Precision::minMaxFraction(digits, digits)));
  }
}

std::variant<std::string, std::string> PreparedNumberFormats::format(const support::ExactDecimal& value) const {
  // The position of the lowest shown digit, negated, is the number of fraction digits: 1.50 ends
  // at position -2 and takes slot 2. A value with seven fraction digits is past the last slot and
  // gets a fresh formatter.
  const int32_t fraction = -value.lowest_shown();
  // The prepared formatters set nothing but precision. An explicit plus needs a sign display
  // setting, so such values go to `format_fresh`, while a minus is written by ICU's default.
  if (value.sign() != support::DecimalSign::kPositive && fraction < kPreparedFractionDigits &&
      !value.shows_leading_zeros()) {
    return format_with(*prepared_[static_cast<size_t>(fraction)], value);
  }
  return format_fresh(value);
}

// Static, so that a caller with only a locale can format one value without building the whole
// prepared set.
std::variant<std::string, std::string> PreparedNumberFormats::fresh_for(const icu::Locale& locale,
                                                                        const support::ExactDecimal& value) {
  return format_with(fluent::with_shown_range(icu::number::NumberFormatter::withLocale(locale), value), value);
}

std::variant<std::string, I18nError> format_number_with_profile(const ProfileMap<NumberProfile>& profiles,
                                                                std::string_view locale, std::string_view profile,
                                                                std::string_view value,
                                                                const PreparedNumberFormats* prepared,
                                                                NumberShapeCache* shapes) {
  auto found = lookup_number_profile(profiles, profile);
  if (auto* error = std::get_if<I18nError>(&found)) return std::move(*error);
  // Prepared formats win over the cache: when they are given, the empty ShapeRef skips this branch
  // and `shapes` is not consulted.
  if (const auto shape = prepared == nullptr ? cached_shape(shapes, locale) : ShapeRef()) {
    auto decimal = read_format_value(value);
    if (auto* error = std::get_if<I18nError>(&decimal)) return std::move(*error);
    if (auto error = check_shown_fraction(value, std::get<support::ExactDecimal>(decimal))) return std::move(*error);
    auto text = shape->format_decimal(std::get<support::ExactDecimal>(decimal));
    if (text.index() == 1) return format_data_error("number", profile, std::get<1>(text));
    return std::get<0>(std::move(text));
  }
  // Prepared formats were built for a locale already read; others read it now.
  std::variant<icu::Locale, I18nError> icu_locale;
  // With prepared formats `icu_locale` keeps its default value, which is not the caller's locale.
  // It may be used only where `prepared` is null, as the choice of formatter below does.
  if (prepared == nullptr) {
    icu_locale = read_format_locale(locale);
    if (auto* error = std::get_if<I18nError>(&icu_locale)) return std::move(*error);
  }
  auto decimal = read_format_value(value);
  if (auto* error = std::get_if<I18nError>(&decimal)) return std::move(*error);
  const auto& exact = std::get<support::ExactDecimal>(decimal);
  // Must come before formatting, because ICU cannot show more than 999 fraction digits and such a
  // value has to be refused, not cut.
  if (auto error = check_shown_fraction(value, exact)) return std::move(*error);
  auto text = prepared != nullptr ? prepared->format(exact)
                                  : PreparedNumberFormats::fresh_for(std::get<icu::Locale>(icu_locale), exact);
  if (text.index() == 1) return format_data_error("number", profile, std::get<1>(text));
  return std::get<0>(std::move(text));
}

}  // namespace zarvo::i18n
