// Percent formatting by profile: the ratio multiplied by 100 exactly (two
// fraction digits fewer shown, never fewer than none; leading zeros
// dropped), written by ICU's percent formatter without scaling again, with
// the Arabic percent sign for the arab and arabext numbering systems.
#pragma once

#include <string>
#include <string_view>
#include <variant>

#include "i18n/artifact/format_registry.hpp"
#include "i18n/artifact/i18n_error.hpp"

namespace zarvo::i18n {

class NumberShapeCache;

// Every "%" of `text` as U+066A when `numbering_system` is exactly "arab" or
// "arabext"; otherwise `text` unchanged.
std::string localize_percent_sign(std::string text, std::string_view numbering_system);

inline constexpr std::string_view kArabicPercentSign = "\xD9\xAA";  // U+066A

// Whether `numbering_system` writes its percent sign as U+066A.
inline bool is_arabic_percent_system(std::string_view numbering_system) {
  return numbering_system == "arab" || numbering_system == "arabext";
}

// `text` with every "%" and U+066A written as `sign`, one of the two.
std::string with_percent_sign(std::string_view text, std::string_view sign);

// Checks, in order: the profile, the locale, the locale's parser data (for
// its numbering system), the value, the multiplication (a non-zero ratio
// whose highest position would pass the decimal's range fails as
// I18N_PERCENT_VALUE), then ICU's percent data. `shapes`, when given,
// writes from the locale's cached number shape.
std::variant<std::string, I18nError> format_percent_with_profile(const ProfileMap<PercentProfile>& profiles,
                                                                 std::string_view locale, std::string_view profile,
                                                                 std::string_view value,
                                                                 NumberShapeCache* shapes = nullptr);

}  // namespace zarvo::i18n
