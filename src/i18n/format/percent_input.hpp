// Typed percent input: the locale's percent prefixes and suffixes learned
// from ICU's own percent output for fixed probes, in the order they are
// tried (negative, explicit sign, standard), and the ratio read from the
// number between them (12.5% reads as 0.125).
//
// The number is cut out of each probe at the formatter's own integer and
// fraction fields, and the body's group sizes come from that cut: some
// locales group percents 3-3 where their decimals group 3-2, so searching
// for the decimal text would never find it there. After a pattern that
// carries the sign, the body is read without sign detection, so a second
// sign is a foreign digit.
#pragma once

#include <string>
#include <string_view>
#include <variant>

#include "i18n/artifact/format_registry.hpp"
#include "i18n/artifact/i18n_error.hpp"
#include "i18n/format/number_input.hpp"
#include "i18n/format/number_parser_data.hpp"

namespace zarvo::i18n {

class NumberShapeCache;

// The record is the browser parser artifact's: `numbers` with the group
// sizes the percent probes show, and the three patterns in matching order
// (`affix` stays at its default; the profile sets it).
std::variant<PercentParserData, I18nError> build_percent_parser(const icu::Locale& locale, std::string_view profile);

// A valid scan divided by 100 (negative when `negative`), or the scan as it
// was.
ParseResult percent_ratio_from_number(ParseResult scanned, bool negative);

// One typed percent: embedding and isolate controls are refused, the marks
// removed (and, where ICU writes both percent signs, the other one read as
// the locale's), and the patterns tried in order, so both policies read
// what the formatter writes; a suffix closes the number before it. A text
// that matches no pattern (or is refused by the one it matches) is
// "incomplete" while typing on can still give it a pattern's form
// ("unfinished_percent_affix" inside a prefix, else
// "missing_percent_affix"); "omit" reads a text without a percent sign as
// the bare number. Otherwise it is invalid: "wrong_percent_affix" when a
// percent sign is present, else the number's reason or
// "missing_percent_affix".
ParseResult read_percent_input(const PercentParserData& data, AffixPolicy affix, std::string_view input);

// Checks, in order: the profile, the locale, the percent parser data; then
// the input is read by the profile's affix policy and written as the
// envelope. `shapes`, when given, reads with the locale's cached percent
// parser data.
std::variant<std::string, I18nError> parse_percent_json_with_profile(const ProfileMap<PercentProfile>& profiles,
                                                                     std::string_view locale, std::string_view profile,
                                                                     std::string_view input,
                                                                     NumberShapeCache* shapes = nullptr);

}  // namespace zarvo::i18n
