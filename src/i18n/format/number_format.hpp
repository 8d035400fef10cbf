// Number formatting by profile: an exact decimal text to the localised text
// of one locale, after its number profile is found.
//
// The digits shown are exactly the value's shown range (`1.50` keeps two
// fraction digits, `1.50e1` shows `15.0`, `+1` the locale's plus sign, `-0`
// its minus) less typed leading zeros (`007` shows `7`); nothing is
// rounded. ICU caps fraction digits at 999: a value that would show more is
// refused first as I18N_FORMAT_NUMBER_VALUE (`check_shown_fraction`).
//
// A fresh ICU formatter costs some 20 µs, a prepared one under 1 µs, so
// `PreparedNumberFormats` keeps formatters for the common shapes of one
// locale (no explicit sign, 0 to 6 fraction digits, no zero fill beyond the
// value's own digits), built once and then only read; any other shape gets a
// formatter built for the call. Both give the same bytes (a test checks).
#pragma once

#include <unicode/locid.h>
#include <unicode/numberformatter.h>

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "i18n/artifact/format_registry.hpp"
#include "i18n/artifact/i18n_error.hpp"
#include "support/decimal.hpp"

namespace zarvo::i18n {

class NumberShapeCache;

// The profile stored under `name` (exact, case-sensitive), or
// I18N_FORMAT_PROFILE_UNKNOWN "unknown number format profile {name quoted}".
std::variant<const NumberProfile*, I18nError> lookup_number_profile(const ProfileMap<NumberProfile>& profiles,
                                                                    std::string_view name);

class PreparedNumberFormats {
 public:
  static constexpr int32_t kPreparedFractionDigits = 7;  // 0 to 6

  explicit PreparedNumberFormats(const icu::Locale& locale);

  // The localised text of `value`, or ICU's error name.
  std::variant<std::string, std::string> format(const support::ExactDecimal& value) const;
  // The same on a formatter built for this call only.
  std::variant<std::string, std::string> format_fresh(const support::ExactDecimal& value) const {
    return fresh_for(locale_, value);
  }
  static std::variant<std::string, std::string> fresh_for(const icu::Locale& locale,
                                                          const support::ExactDecimal& value);

 private:
  icu::Locale locale_;
  std::array<std::optional<icu::number::LocalizedNumberFormatter>, kPreparedFractionDigits> prepared_;
};

// Checks, in order: the profile, the locale (parsed strictly; an alias is
// no error, and formats as its canonical form), the value, then the formatter; the first failure is
// returned with its code. `prepared`, when given, holds formatters built for
// this same locale text, which was read when they were built (a bundle's
// locale), so the locale is not read again. `shapes`, when given, writes
// from the locale's cached number shape.
std::variant<std::string, I18nError> format_number_with_profile(const ProfileMap<NumberProfile>& profiles,
                                                                std::string_view locale, std::string_view profile,
                                                                std::string_view value,
                                                                const PreparedNumberFormats* prepared = nullptr,
                                                                NumberShapeCache* shapes = nullptr);

// The digits ICU's formatDecimal reads: "-" for a negative value, never "+"
// (an explicit plus is a sign display setting).
std::string icu_digits(const support::ExactDecimal& value);

// The UTF-8 text `formatter` writes for `value`, or ICU's error name.
std::variant<std::string, std::string> format_with(const icu::number::LocalizedNumberFormatter& formatter,
                                                   const support::ExactDecimal& value);

// `text` as UTF-8.
std::string utf8_text(const icu::UnicodeString& text);

// The ICU locale of a locale identifier text (the formatting part of its
// canonical form, with data), or the parser's reason.
std::variant<icu::Locale, std::string> icu_locale_of(std::string_view locale);

}  // namespace zarvo::i18n
