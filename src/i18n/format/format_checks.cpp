/*
 * Puts the failures of locale parsing, decimal parsing and ICU into the fixed error codes that the
 * formatting methods return. Each reader yields either the parsed object or a finished error, so a
 * caller tests the variant and passes the error on unchanged.
 */
#include "i18n/format/format_checks.hpp"

#include "i18n/format/number_format.hpp"

namespace zarvo::i18n {

std::variant<icu::Locale, I18nError> read_format_locale(std::string_view locale) {
  auto read = icu_locale_of(locale);
  if (auto* reason = std::get_if<std::string>(&read)) {
    return make_i18n_error("I18N_FORMAT_LOCALE", fmt::format("invalid format locale {}: {}", quoted(locale), *reason));
  }
  return std::get<icu::Locale>(std::move(read));
}

std::variant<support::ExactDecimal, I18nError> read_format_value(std::string_view value) {
  auto decimal = support::ExactDecimal::parse(value);
  if (auto* error = std::get_if<support::DecimalError>(&decimal)) {
    return make_i18n_error("I18N_FORMAT_NUMBER_VALUE", fmt::format("invalid exact decimal {}: {}", quoted(value),
                                                                   support::decimal_error_text(*error)));
  }
  auto& read = std::get<support::ExactDecimal>(decimal);
  // Done here so that callers, currency rounding among them, receive the number without typed
  // padding.
  read.drop_leading_zeros();
  return std::move(read);
}

std::optional<I18nError> check_shown_fraction(std::string_view value, const support::ExactDecimal& shown) {
  // Negating the lowest shown place gives the number of fraction digits: -3 means three and
  // passes, -1000 is refused. A place of zero or above has no fraction and passes.
  if (-shown.lowest_shown() <= kMaxShownFractionDigits) return std::nullopt;
  return make_i18n_error("I18N_FORMAT_NUMBER_VALUE",
                         fmt::format("invalid exact decimal {}: {}", quoted(value),
                                     support::decimal_error_text(support::DecimalError::kMagnitude)));
}

I18nError format_data_error(std::string_view kind, std::string_view profile, std::string_view reason) {
  return make_i18n_error("I18N_FORMAT_DATA", fmt::format("could not construct {} profile {}: {}", kind, quoted(profile), reason));
}

}  // namespace zarvo::i18n
