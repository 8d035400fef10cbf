// The prepared parsers the temporal fuzzers read against: date, time and
// datetime layouts of zh-Hant, ar-SA, th, fa and en at every length, built
// once; and the checks every answer must pass.
#pragma once

#include <cstdint>
#include <string_view>

#include "i18n/format/temporal_input.hpp"

namespace zarvo::i18n::fuzzing {

// The parser chosen by `selector` (any byte).
TemporalParser& parser_for(uint8_t selector);

bool holds_bidi_control(std::string_view text);

// Aborts unless a valid date lies in 1..9999 with a real day.
void check_date(const FieldRead<IsoDate>& read);
// Aborts unless a valid time is a real time of day.
void check_time(const FieldRead<WallTime>& read);

}  // namespace zarvo::i18n::fuzzing
