// List and unit formatting by profile. Lists join their values unchanged
// with the locale's conjunction or disjunction patterns of the profile's
// width; units write the value's own shown digits with a CLDR unit
// identifier at the profile's width.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <variant>

#include "i18n/artifact/format_registry.hpp"
#include "i18n/artifact/i18n_error.hpp"

namespace zarvo::i18n {

// Checks, in order: the profile, the locale, then ICU's list data.
std::variant<std::string, I18nError> format_list_with_profile(const ProfileMap<ListProfile>& profiles,
                                                              std::string_view locale, std::string_view profile,
                                                              std::span<const std::string_view> values);

// Checks, in order: the profile, the unit identifier (ASCII lower-case
// letters, digits and "-"), the locale, the value, then ICU's unit data.
std::variant<std::string, I18nError> format_unit_with_profile(const ProfileMap<UnitProfile>& profiles,
                                                              std::string_view locale, std::string_view profile,
                                                              std::string_view value, std::string_view unit);

}  // namespace zarvo::i18n
