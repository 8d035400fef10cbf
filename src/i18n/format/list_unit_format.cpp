/*
 * Formats lists and units by profile. Both entry points look the profile up first, then use the
 * formatters of the locale's cached shape when `cached_shape` gives one, or else read the locale
 * and build an ICU formatter for this call. Either way the text comes back as a variant of two
 * strings, the text at index 0 or an ICU error name at index 1, and the entry points turn that
 * name into an I18nError. Unit amounts take one more step, which puts the locale's own percent
 * sign into "percent" texts.
 */
#include "i18n/format/list_unit_format.hpp"

#include <unicode/listformatter.h>
#include <unicode/measunit.h>
#include <unicode/numberformatter.h>

#include <memory>
#include <vector>

#include "i18n/fluent/plural_rules.hpp"
#include "i18n/format/format_checks.hpp"
#include "i18n/format/number_format.hpp"
#include "i18n/format/number_parser_data.hpp"
#include "i18n/format/number_shape.hpp"
#include "i18n/format/percent_format.hpp"
#include "i18n/format/unit_plural.hpp"

namespace zarvo::i18n {

namespace {

// Judges the characters only, so "portion" passes here and is left for ICU to refuse. An empty ID
// is refused at once, since the loop would find nothing wrong with it.
bool is_unit_id(std::string_view unit) {
  if (unit.empty()) return false;
  for (char c : unit) {
    if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-')) return false;
  }
  return true;
}

}  // namespace

UListFormatterType list_type(ListKind kind) { return kind == ListKind::kAnd ? ULISTFMT_TYPE_AND : ULISTFMT_TYPE_OR; }

UListFormatterWidth list_width(ListLength length) {
  switch (length) {
    case ListLength::kWide: return ULISTFMT_WIDTH_WIDE;
    case ListLength::kShort: return ULISTFMT_WIDTH_SHORT;
    case ListLength::kNarrow: return ULISTFMT_WIDTH_NARROW;
  }
  // Reached only by a value outside the enumeration. The switch has no default case, so a compiler
  // can warn when a new length is added without a width.
  return ULISTFMT_WIDTH_WIDE;
}

UNumberUnitWidth unit_width(UnitWidth width) {
  switch (width) {
    case UnitWidth::kLong: return UNUM_UNIT_WIDTH_FULL_NAME;
    case UnitWidth::kShort: return UNUM_UNIT_WIDTH_SHORT;
    case UnitWidth::kNarrow: return UNUM_UNIT_WIDTH_NARROW;
  }
  return UNUM_UNIT_WIDTH_FULL_NAME;
}

// Both alternatives are the same type, so the result has to be built with `in_place_index` and
// read by index: `std::get<std::string>` on it does not compile.
std::variant<std::string, std::string> join_list(const icu::ListFormatter& formatter,
                                                 std::span<const std::string_view> values) {
  std::vector<icu::UnicodeString> items;
  items.reserve(values.size());
  for (const auto value : values) items.push_back(icu::UnicodeString::fromUTF8(value));
  UErrorCode status = U_ZERO_ERROR;
  // One status serves both calls. ICU functions do nothing once the status they get holds a
  // failure, so the single check after `toString` also catches a failed join, under its own error
  // name.
  const auto formatted = formatter.formatStringsToValue(items.data(), static_cast<int32_t>(items.size()), status);
  const icu::UnicodeString text = formatted.toString(status);
  if (U_FAILURE(status)) return std::variant<std::string, std::string>(std::in_place_index<1>, u_errorName(status));
  return std::variant<std::string, std::string>(std::in_place_index<0>, utf8_text(text));
}

// The values are never refused here: the errors come from the profile, the locale or ICU.
std::variant<std::string, I18nError> format_list_with_profile(const ProfileMap<ListProfile>& profiles,
                                                              std::string_view locale, std::string_view profile,
                                                              std::span<const std::string_view> values,
                                                              NumberShapeCache* shapes) {
  auto found = lookup_profile(profiles, "list", profile);
  if (auto* error = std::get_if<I18nError>(&found)) return std::move(*error);
  const ListProfile& list = *std::get<const ListProfile*>(found);
  // Filled by either branch below, so that a failure of the cached formatter and one of the fresh
  // formatter are reported in the same way.
  std::variant<std::string, std::string> text;
  if (const auto shape = cached_shape(shapes, locale)) {
    text = shape->format_list(list_type(list.kind), list_width(list.length), values);
  } else {
    auto icu_locale = read_format_locale(locale);
    if (auto* error = std::get_if<I18nError>(&icu_locale)) return std::move(*error);
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::ListFormatter> formatter(icu::ListFormatter::createInstance(
        std::get<icu::Locale>(icu_locale), list_type(list.kind), list_width(list.length), status));
    if (U_FAILURE(status) || !formatter) return format_data_error("list", profile, u_errorName(status));
    text = join_list(*formatter, values);
  }
  // Index 1 holds an ICU error name, which becomes the reason inside the profile's data error.
  if (text.index() == 1) return format_data_error("list", profile, std::get<1>(text));
  return std::get<0>(std::move(text));
}

namespace {

// A unit failure: I18N_UNIT_UNKNOWN when ICU reads no unit from the ID
// (a well-formed ID CLDR does not hold) or reads one it has no names for
// ("portion", "100-kilometer": U_UNSUPPORTED_ERROR), else the profile's
// data error.
I18nError unit_failure(std::string_view unit, std::string_view profile, std::string_view reason) {
  // The ID is read a second time because callers hand over just an error name, which does not tell
  // whether reading the ID or formatting with it failed. The status starts fresh, so it speaks of
  // the ID alone.
  UErrorCode status = U_ZERO_ERROR;
  icu::MeasureUnit::forIdentifier(std::string(unit), status);
  if (U_FAILURE(status) || reason == u_errorName(U_UNSUPPORTED_ERROR)) {
    return make_i18n_error("I18N_UNIT_UNKNOWN", fmt::format("unit ID {} names no unit in CLDR's data", quoted(unit)));
  }
  return format_data_error("unit", profile, reason);
}

constexpr std::string_view kPercentUnit = "percent";

// A percent amount with the percent sign `format_percent` writes in the
// locale and numbering system (ICU's unit data writes "%" where its
// percent writes U+066A, as for "ur-IN", and the reverse for "ar-u-nu-latn").
std::string unit_text(std::string text, std::string_view unit, const NumberParserData& numbers) {
  // Compares the whole ID, so a compound unit that merely contains "percent" keeps the sign ICU
  // wrote.
  if (unit != kPercentUnit) return text;
  return with_percent_sign(text, numbers.percent_sign);
}

}  // namespace

std::variant<std::string, I18nError> format_unit_with_profile(const ProfileMap<UnitProfile>& profiles,
                                                              std::string_view locale, std::string_view profile,
                                                              std::string_view value, std::string_view unit,
                                                              NumberShapeCache* shapes) {
  auto found = lookup_profile(profiles, "unit", profile);
  if (auto* error = std::get_if<I18nError>(&found)) return std::move(*error);
  // Runs ahead of both paths, so a malformed ID gives I18N_UNIT_ID whether or not a shape is
  // cached, and the code below sees only lowercase letters, digits and "-".
  if (!is_unit_id(unit)) {
    return make_i18n_error("I18N_UNIT_ID",
                           fmt::format("unit ID {} must use lowercase ASCII letters, digits, and '-'", quoted(unit)));
  }
  const UNumberUnitWidth width = unit_width(std::get<const UnitProfile*>(found)->width);
  if (const auto shape = cached_shape(shapes, locale)) {
    // The value is read before the unit is looked up, as on the uncached path below. A call with
    // both a bad value and an unknown unit therefore reports the value on either path.
    auto decimal = read_format_value(value);
    if (auto* error = std::get_if<I18nError>(&decimal)) return std::move(*error);
    if (auto error = check_shown_fraction(value, std::get<support::ExactDecimal>(decimal))) return std::move(*error);
    auto text = shape->format_unit(unit, width, std::get<support::ExactDecimal>(decimal));
    if (text.index() == 1) return unit_failure(unit, profile, std::get<1>(text));
    // The shape already carries the locale's number data, so the percent sign needs no loading
    // here.
    return unit_text(std::get<0>(std::move(text)), unit, shape->numbers());
  }
  auto icu_locale = read_format_locale(locale);
  if (auto* error = std::get_if<I18nError>(&icu_locale)) return std::move(*error);
  auto decimal = read_format_value(value);
  if (auto* error = std::get_if<I18nError>(&decimal)) return std::move(*error);
  const auto& amount = std::get<support::ExactDecimal>(decimal);
  if (auto error = check_shown_fraction(value, amount)) return std::move(*error);
  UErrorCode status = U_ZERO_ERROR;
  const icu::MeasureUnit measure = icu::MeasureUnit::forIdentifier(std::string(unit), status);
  if (U_FAILURE(status)) return unit_failure(unit, profile, u_errorName(status));
  const icu::Locale& where = std::get<icu::Locale>(icu_locale);
  // `base` holds the locale, unit and width but no digit settings. `with_shown_range` derives from
  // it a formatter for the digits this amount shows, and `format_unit_amount` is given both.
  const auto base = icu::number::NumberFormatter::withLocale(where).unit(measure).unitWidth(width);
  auto text = format_unit_amount(base, fluent::with_shown_range(base, amount), where, unit, amount);
  if (text.index() == 1) return unit_failure(unit, profile, std::get<1>(text));
  // Other units leave here, so the number data is loaded only for "percent". If that load fails
  // the whole call fails, although ICU has already written a text.
  if (unit != kPercentUnit) return std::get<0>(std::move(text));
  auto numbers = load_number_parser_data(where, profile);
  if (auto* error = std::get_if<I18nError>(&numbers)) return std::move(*error);
  return unit_text(std::get<0>(std::move(text)), unit, std::get<NumberParserData>(numbers));
}

}  // namespace zarvo::i18n
