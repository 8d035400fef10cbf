// Relative time by profile: a number of days before or after now, in the
// long numeric day patterns of the locale.
//
// ICU's relative-time formatter reads a double, so it would write "in 1
// day" for 1.0 and lose digits of long values. The patterns are learned
// from it instead: each plural category's sample is formatted in the
// wanted direction and the number cut out; the value's absolute amount,
// written with its own shown digits, fills the pattern its category
// selects. A negative value, minus zero included, is in the past.
#pragma once

#include <string>
#include <string_view>
#include <variant>

#include "i18n/artifact/format_registry.hpp"
#include "i18n/artifact/i18n_error.hpp"

namespace zarvo::i18n {

// Checks, in order: the profile, the unit ("day" exactly), the locale, the
// value, then ICU's data.
std::variant<std::string, I18nError> format_relative_time_with_profile(
    const ProfileMap<RelativeTimeProfile>& profiles, std::string_view locale, std::string_view profile,
    std::string_view value, std::string_view unit);

}  // namespace zarvo::i18n
