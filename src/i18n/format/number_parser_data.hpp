// The symbols, digits and group sizes ICU's decimal formatter writes for a
// locale, so that reading accepts exactly what formatting writes: the
// separators and digits of the locale's numbering system (the `nu` keyword
// honoured; an algorithmic system such as roman falls back to latn), the
// sign texts cut from ICU's own output for -1 and an explicit +1, and the
// group sizes of the locale's decimal pattern.
#pragma once

#include <unicode/locid.h>

#include <string_view>
#include <variant>

#include "i18n/artifact/i18n_error.hpp"
#include "i18n/artifact/parser_artifact.hpp"

namespace zarvo::i18n {

// The record is the browser parser artifact's (`notation` stays
// "decimal"; the profile sets it).
//
// I18N_FORMAT_DATA "could not construct number parser profile {profile
// quoted}: {ICU's reason}", or I18N_NUMBER_PARSE_DATA when the symbols or
// the digits did not load.
std::variant<NumberParserData, I18nError> load_number_parser_data(const icu::Locale& locale, std::string_view profile);

}  // namespace zarvo::i18n
