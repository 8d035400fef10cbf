// The symbols, digits and group sizes ICU's decimal formatter writes for a
// locale, so that reading accepts exactly what formatting writes: the
// separators and digits of the locale's numbering system (the `nu` keyword
// honoured; an algorithmic system such as roman falls back to latn), the
// sign texts cut from ICU's own output for -1 and an explicit +1, and the
// group sizes of the locale's decimal pattern.
#pragma once

#include <unicode/locid.h>

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

#include "i18n/artifact/i18n_error.hpp"

namespace zarvo::i18n {

struct NumberParserData {
  std::string decimal;
  std::string grouping;
  std::string minus_prefix;
  std::string minus_suffix;
  std::string plus_prefix;
  std::string plus_suffix;
  std::string numbering_system;
  std::array<std::string, 10> digits;  // zero to nine
  uint32_t primary = 0;                // 0: the locale does not group
  uint32_t secondary = 0;              // primary when the data gives none
};

// I18N_FORMAT_DATA "could not construct number parser profile {profile
// quoted}: {ICU's reason}", or I18N_NUMBER_PARSE_DATA when the symbols or
// the digits did not load.
std::variant<NumberParserData, I18nError> load_number_parser_data(const icu::Locale& locale, std::string_view profile);

}  // namespace zarvo::i18n
