// Currency formatting by profile: the amount rounded at its currency's
// standard fraction digits (ties away from zero, so ICU's own half-even
// rounding never acts), then written by ICU's currency formatter with its
// default options (the accounting pattern under "-u-cf-account").
#pragma once

#include <unicode/locid.h>
#include <unicode/numberformatter.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

#include "i18n/artifact/format_registry.hpp"
#include "i18n/artifact/i18n_error.hpp"

namespace zarvo::i18n {

class NumberShapeCache;

// A currency's standard fraction digits and rounding increment (in units of
// its last digit, as the supplemental data writes it; 0 for none).
struct CurrencyFraction {
  int32_t digits = 2;
  uint32_t rounding = 0;
};

// ICU's standard (not cash) fraction data; a code it does not list takes 2
// digits and no increment.
CurrencyFraction icu_currency_fraction(std::string_view code);

// ICU's formatter of the currency in the locale with its default options,
// and the accounting pattern (negative amounts in parentheses where the
// locale writes them so) when the locale says "-u-cf-account", which ICU's
// number formatter does not read by itself.
icu::number::LocalizedNumberFormatter currency_formatter(const icu::Locale& locale, const icu::CurrencyUnit& unit);

using CurrencyFractionLookup = CurrencyFraction (*)(std::string_view code);

// Checks, in order: the profile, the code (three ASCII capitals), the
// locale, the value, the fraction data (a non-zero increment is refused),
// the rounding (a carry past the decimal's range is refused), then ICU.
// `fractions` replaces the fraction data in tests; `shapes`, when given,
// writes from the locale's cached number shape with the fraction data
// cached there.
std::variant<std::string, I18nError> format_currency_with_profile(
    const ProfileMap<EmptyProfile>& profiles, std::string_view locale, std::string_view profile,
    std::string_view value, std::string_view currency, CurrencyFractionLookup fractions = icu_currency_fraction,
    NumberShapeCache* shapes = nullptr);

}  // namespace zarvo::i18n
