/*
 * Turns an exact decimal and a currency code into localized text, along one of two routes. With a
 * cached number shape, the shape supplies the fraction data and writes the text; otherwise the
 * locale is parsed and an ICU formatter is built for the call. Both routes round the amount
 * through the same helper before anything is written, and failures come back as error values
 * instead of exceptions.
 */
#include "i18n/format/currency_format.hpp"

#include <unicode/numberformatter.h>
#include <unicode/ucurr.h>

#include <cmath>

#include "i18n/format/format_checks.hpp"
#include "i18n/format/number_format.hpp"
#include "i18n/format/number_shape.hpp"

namespace zarvo::i18n {

namespace {

bool is_currency_code(std::string_view code) {
  if (code.size() != 3) return false;
  for (char c : code) {
    if (c < 'A' || c > 'Z') return false;
  }
  return true;
}

// Widens byte by byte, which is right only for ASCII; format_currency_with_profile checks the code
// before it gets here. The result also supplies the terminated UTF-16 string that the ICU calls
// take.
std::u16string code_units(std::string_view code) { return std::u16string(code.begin(), code.end()); }

// The amount rounded at the currency's digits, or the refusal of a rounding
// increment or of a carry past the decimal's range (which would otherwise
// show zero).
std::variant<support::ExactDecimal, I18nError> rounded_amount(std::string_view value, std::string_view currency,
                                                              const CurrencyFraction& fraction) {
  auto decimal = read_format_value(value);
  if (auto* error = std::get_if<I18nError>(&decimal)) return std::move(*error);
  // Refused before rounding, because rounding to a digit count alone cannot honour an increment:
  // with 2 digits and an increment of 5, 1.03 would have to become 1.05.
  if (fraction.rounding != 0) {
    return make_i18n_error("I18N_CURRENCY_ROUNDING_UNRATIFIED",
                           fmt::format("currency {} requires rounding increment {}, which is not checked yet",
                                       quoted(currency), fraction.rounding));
  }
  auto& amount = std::get<support::ExactDecimal>(decimal);
  // A negative digit count is treated as 0, since the cast to unsigned would otherwise turn it
  // into a huge one. With 2 digits, 2.345 becomes 2.35.
  amount.round_to_fraction_digits(static_cast<uint32_t>(std::max(0, fraction.digits)));
  // Tested after rounding because a carry can add a leading digit, as when 9.995 becomes 10.00, so
  // a value that parsed well may leave the range only here.
  if (amount.out_of_range()) {
    return make_i18n_error("I18N_FORMAT_NUMBER_VALUE",
                           fmt::format("invalid exact decimal {}: {}", quoted(value),
                                       support::decimal_error_text(support::DecimalError::kMagnitude)));
  }
  return std::move(amount);
}

}  // namespace

icu::number::LocalizedNumberFormatter currency_formatter(const icu::Locale& locale, const icu::CurrencyUnit& unit) {
  auto formatter = icu::number::NumberFormatter::withLocale(locale).unit(unit);
  char value[16] = {};
  UErrorCode status = U_ZERO_ERROR;
  const int32_t length = locale.getKeywordValue("cf", value, sizeof(value), status);
  // The status is tested first: a keyword value too long for the buffer is a failure whose length
  // exceeds the array, and the view would then read past its end. A locale without the keyword
  // yields length 0 and keeps the default sign display.
  if (U_SUCCESS(status) && std::string_view(value, static_cast<size_t>(length)) == "account") {
    return formatter.sign(UNUM_SIGN_ACCOUNTING);
  }
  return formatter;
}

CurrencyFraction icu_currency_fraction(std::string_view code) {
  const std::u16string units = code_units(code);
  UErrorCode status = U_ZERO_ERROR;
  CurrencyFraction fraction;
  const int32_t digits = ucurr_getDefaultFractionDigitsForUsage(units.c_str(), UCURR_USAGE_STANDARD, &status);
  // Returns the struct's defaults, 2 digits and no increment. If only the later increment lookup
  // fails, the digits already read are kept.
  if (U_FAILURE(status)) return fraction;
  fraction.digits = digits;
  const double increment = ucurr_getRoundingIncrementForUsage(units.c_str(), UCURR_USAGE_STANDARD, &status);
  if (U_SUCCESS(status) && increment > 0) {
    // Converts the increment to units of the last digit: 0.05 with 2 digits gives 5. Rounding to
    // the nearest integer matters because the floating-point product may fall just under the whole
    // number.
    fraction.rounding = static_cast<uint32_t>(std::llround(increment * std::pow(10.0, digits)));
  }
  return fraction;
}

std::variant<std::string, I18nError> format_currency_with_profile(const ProfileMap<EmptyProfile>& profiles,
                                                                  std::string_view locale, std::string_view profile,
                                                                  std::string_view value, std::string_view currency,
                                                                  CurrencyFractionLookup fractions,
                                                                  NumberShapeCache* shapes) {
  auto found = lookup_profile(profiles, "currency", profile);
  if (auto* error = std::get_if<I18nError>(&found)) return std::move(*error);
  if (!is_currency_code(currency)) {
    return make_i18n_error("I18N_CURRENCY_CODE",
                           fmt::format("currency code must be exactly three uppercase ASCII letters; got {}",
                                       quoted(currency)));
  }
  // On this route the `fractions` argument is not consulted. When no shape is returned, control
  // falls through to the ICU route, which reports a bad locale itself.
  if (const auto shape = cached_shape(shapes, locale)) {
    const auto cached = shape->currency(currency);
    auto amount = rounded_amount(value, currency, cached->fraction);
    if (auto* error = std::get_if<I18nError>(&amount)) return std::move(*error);
    auto text = shape->format_currency(*cached, currency, std::get<support::ExactDecimal>(amount));
    if (text.index() == 1) return format_data_error("currency", profile, std::get<1>(text));
    return std::get<0>(std::move(text));
  }
  auto icu_locale = read_format_locale(locale);
  if (auto* error = std::get_if<I18nError>(&icu_locale)) return std::move(*error);
  // Comes after the locale check, so on this route a call with both a bad locale and a bad value
  // reports the locale.
  auto rounded = rounded_amount(value, currency, fractions(currency));
  if (auto* error = std::get_if<I18nError>(&rounded)) return std::move(*error);
  const auto& amount = std::get<support::ExactDecimal>(rounded);
  UErrorCode status = U_ZERO_ERROR;
  const std::u16string units = code_units(currency);
  const icu::CurrencyUnit unit(units.c_str(), status);
  if (U_FAILURE(status)) return format_data_error("currency", profile, u_errorName(status));
  const auto formatter = currency_formatter(std::get<icu::Locale>(icu_locale), unit);
  auto text = format_with(formatter, amount);
  if (text.index() == 1) return format_data_error("currency", profile, std::get<1>(text));
  return std::get<0>(std::move(text));
}

}  // namespace zarvo::i18n
