// Dates and times typed into separate boxes. Each segment is read on its
// own into the same field values as typed text, then judged by the same
// validators. A month box takes digits in any layout, or a month name
// where the layout writes one; the second and day-period boxes are absent
// (nullopt) when the form has none, empty when present but empty.
#pragma once

#include <optional>
#include <string_view>

#include "i18n/format/temporal_input.hpp"

namespace zarvo::i18n {

FieldRead<std::string> parse_numeric_segment(std::string_view segment, const TemporalDigits& digits,
                                             size_t max_digits);

FieldRead<FieldValues> parse_date_segments(const TemporalLayout& layout, const TemporalDigits& digits,
                                           std::string_view year, std::string_view month, std::string_view day);

FieldRead<FieldValues> parse_time_segments(const TemporalLayout& layout, const TemporalDigits& digits,
                                           std::string_view hour, std::string_view minute,
                                           std::optional<std::string_view> second,
                                           std::optional<std::string_view> day_period);

}  // namespace zarvo::i18n
