// Whether a typed date or time can still be finished.
//
// The rule: a typed text is "incomplete" exactly when some continuation of
// it reads valid, and "invalid" otherwise. It is applied field by field,
// each field standing for the values it may still take:
//   - a closed field (a separator or the field after it has been typed, or
//     it holds as many digits as it may) for its one value;
//   - a numeric field the text ends inside for its digits followed by any
//     digits up to its width (a month "1" may be 1 or 10 to 19; a year
//     "202" may be 2020 to 2029 or 20200 to 20299);
//   - a name typed in part for every name that begins so, or that the
//     text holds whole with the start of what follows;
//   - a field not typed yet for anything.
// The text is invalid as soon as no choice of those values makes a valid
// value: a month beyond the calendar's months or a day beyond its days (or
// the month's, in any year the year field allows), an hour the clock's
// cycle never writes (with the day period, when that is typed first or
// in part), a minute above 59, a second above 60, a year closed with too
// few digits ("year_requires_four_digits") or outside the calendar's range.
// The first field, in the layout's order, from which no value can be made
// names the reason, with the reason the whole value would give.
#pragma once

#include <optional>

#include "i18n/format/temporal_input.hpp"

namespace zarvo::i18n {

// Nothing when some continuation of the text `progress` describes can
// still read valid, else the failure (always "invalid").
std::optional<FieldFailure> judge_typed_fields(const TypedProgress& progress, TemporalParser& parser);

}  // namespace zarvo::i18n
