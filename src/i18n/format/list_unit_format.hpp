// List and unit formatting by profile. Lists join their values unchanged
// with the locale's conjunction or disjunction patterns of the profile's
// width; units write the value's own shown digits with a CLDR unit
// identifier at the profile's width, in the unit pattern of the plural
// category of those digits (`format_unit_amount`).
#pragma once

#include <unicode/listformatter.h>
#include <unicode/unumberformatter.h>

#include <span>
#include <string>
#include <string_view>
#include <variant>

#include "i18n/artifact/format_registry.hpp"
#include "i18n/artifact/i18n_error.hpp"

namespace zarvo::i18n {

class NumberShapeCache;

// The values joined by `formatter`, or ICU's error name.
std::variant<std::string, std::string> join_list(const icu::ListFormatter& formatter,
                                                 std::span<const std::string_view> values);

UListFormatterType list_type(ListKind kind);
UListFormatterWidth list_width(ListLength length);
UNumberUnitWidth unit_width(UnitWidth width);

// Checks, in order: the profile, the locale, then ICU's list data.
// `shapes`, when given, keeps the locale's list formatters.
std::variant<std::string, I18nError> format_list_with_profile(const ProfileMap<ListProfile>& profiles,
                                                              std::string_view locale, std::string_view profile,
                                                              std::span<const std::string_view> values,
                                                              NumberShapeCache* shapes = nullptr);

// Checks, in order: the profile, the unit identifier (ASCII lower-case
// letters, digits and "-"), the locale, the value, then ICU's unit data: an
// ID ICU reads no unit from is I18N_UNIT_UNKNOWN, any other failure
// I18N_FORMAT_DATA.
// `shapes`, when given, keeps the locale's unit formatters.
std::variant<std::string, I18nError> format_unit_with_profile(const ProfileMap<UnitProfile>& profiles,
                                                              std::string_view locale, std::string_view profile,
                                                              std::string_view value, std::string_view unit,
                                                              NumberShapeCache* shapes = nullptr);

}  // namespace zarvo::i18n
