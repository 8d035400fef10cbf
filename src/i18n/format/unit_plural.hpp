// A unit amount with the unit pattern of its plural category as shown.
//
// ICU picks a unit's pattern ("{0} meter", "{0} meters") by the plural
// category of its own operands, a double and the lowest 18 integer digits,
// so from 16 shown digits on it may pick the wrong one (1,000,000,000,000,
// 000,001 "meter" in English; Arabic drops the digits of 1.00000000000000000001
// for the one-meter word). ICU's text stands wherever its category is the
// one CLDR's rules give the shown digits, always below 16 digits, where the
// two provably agree. Otherwise the pattern of the exact category is learned
// from ICU's text of a sample of it (same unit, width and sign) and put
// around ICU's number; this is done only when ICU's own text is seen to be
// its category's pattern around that number, so a text ICU builds another
// way (mixed units such as foot-and-inch, whose parts are converted
// amounts) stays ICU's.
#pragma once

#include <unicode/locid.h>
#include <unicode/numberformatter.h>

#include <string>
#include <string_view>
#include <variant>

#include "support/decimal.hpp"

namespace zarvo::i18n {

// The text of `value` by `formatter` (`base`, a unit formatter of `locale`,
// set to show the value's shown range), or ICU's error name.
std::variant<std::string, std::string> format_unit_amount(const icu::number::LocalizedNumberFormatter& base,
                                                          const icu::number::LocalizedNumberFormatter& formatter,
                                                          const icu::Locale& locale, std::string_view unit,
                                                          const support::ExactDecimal& value);

}  // namespace zarvo::i18n
