// The checks every formatting method shares, with their fixed errors: the
// profile by exact name, the locale (parsed strictly; an alias is no error
// and formats as its canonical form), the value as exact decimal text, and
// ICU's data failures.
#pragma once

#include <unicode/locid.h>

#include <optional>
#include <string_view>
#include <variant>

#include <fmt/format.h>

#include "i18n/artifact/format_registry.hpp"
#include "i18n/artifact/i18n_error.hpp"
#include "support/decimal.hpp"

namespace zarvo::i18n {

// The profile stored under `name`, or I18N_FORMAT_PROFILE_UNKNOWN
// "unknown {kind} format profile {name quoted}".
template <typename Profile>
std::variant<const Profile*, I18nError> lookup_profile(const ProfileMap<Profile>& profiles, std::string_view kind,
                                                       std::string_view name) {
  auto it = profiles.find(name);
  if (it != profiles.end()) return &it->second;
  return make_i18n_error("I18N_FORMAT_PROFILE_UNKNOWN", fmt::format("unknown {} format profile {}", kind, quoted(name)));
}

// The ICU locale of `locale`, or I18N_FORMAT_LOCALE with the parser's reason.
std::variant<icu::Locale, I18nError> read_format_locale(std::string_view locale);

// `value` as exact decimal text, typed leading zeros dropped ("00012" is
// 12, never grouped as "00,012"), or I18N_FORMAT_NUMBER_VALUE with the
// decimal's reason.
std::variant<support::ExactDecimal, I18nError> read_format_value(std::string_view value);

// The most fraction digits a formatted value shows (ICU's bound).
inline constexpr int32_t kMaxShownFractionDigits = 999;

// I18N_FORMAT_NUMBER_VALUE "invalid exact decimal {value quoted}: Magnitude
// or number of digits exceeded" when `shown` (the value as it will be
// written) shows more than `kMaxShownFractionDigits` fraction digits.
std::optional<I18nError> check_shown_fraction(std::string_view value, const support::ExactDecimal& shown);

// I18N_FORMAT_DATA "could not construct {kind} profile {profile quoted}:
// {reason}".
I18nError format_data_error(std::string_view kind, std::string_view profile, std::string_view reason);

}  // namespace zarvo::i18n
