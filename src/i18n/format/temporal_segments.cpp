/*
 * Reads separately typed date and time segments into FieldValues, the form the date and time
 * checks take. Each segment is stripped of bidi marks, read from the front as a number or a name,
 * and refused if anything is left over. The layout decides whether a month name is tried and
 * whether a second and a day period are required or unwelcome. Fields are read in a fixed order,
 * whatever order the locale writes them in, and the first failure is returned. Only the form of a
 * segment is judged here, not whether the values make a real date or time.
 */
#include "i18n/format/temporal_segments.hpp"

namespace zarvo::i18n {

namespace {

// A name segment (month or day period) read whole by `match`.
template <typename Match>
FieldRead<std::string> read_name_segment(std::string_view segment, std::string_view trailing_reason, Match match) {
  // An empty result means the segment holds a control that is refused, not merely a mark to strip.
  const auto cleaned = without_bidi_marks(segment);
  if (!cleaned) return invalid_field("bidi_control");
  FieldRead<FieldText> read = match(*cleaned);
  if (auto* failure = std::get_if<FieldFailure>(&read)) return *failure;
  auto& name = std::get<FieldText>(read);
  // A segment holds one field, so text after a matched name is an error here, where a whole typed
  // text would go on to its next separator.
  if (!name.rest.empty()) return invalid_field(trailing_reason);
  return std::move(name.text);
}

// The read text under `field`, or its failure.
std::optional<FieldFailure> store_field(FieldValues& values, TemporalField field, FieldRead<std::string> read) {
  // On failure `values` is left as it was; callers stop at the first failure.
  if (auto* failure = std::get_if<FieldFailure>(&read)) return *failure;
  values[static_cast<size_t>(field)] = std::get<std::string>(std::move(read));
  return std::nullopt;
}

}  // namespace

FieldRead<std::string> parse_numeric_segment(std::string_view segment, const TemporalDigits& digits,
                                             size_t max_digits) {
  const auto cleaned = without_bidi_marks(segment);
  if (!cleaned) return invalid_field("bidi_control");
  FieldRead<FieldText> read = parse_numeric_date_field(*cleaned, digits, max_digits);
  if (auto* failure = std::get_if<FieldFailure>(&read)) return *failure;
  auto& field = std::get<FieldText>(read);
  // Whatever the numeric read leaves behind refuses the segment: if it stops after the 5 of "5x",
  // the "x" is reported as a foreign digit.
  if (!field.rest.empty()) return invalid_field("foreign_or_invalid_digit");
  return std::move(field.text);
}

FieldRead<FieldValues> parse_date_segments(const TemporalLayout& layout, const TemporalDigits& digits,
                                           std::string_view year, std::string_view month, std::string_view day) {
  FieldValues values;
  auto store = [&](TemporalField field, FieldRead<std::string> read) { return store_field(values, field, std::move(read)); };
  // Five digits, not four, because shown years can pass 9999: ISO 9999 is 10542 in the Buddhist
  // calendar.
  if (auto failure = store(TemporalField::kYear, parse_numeric_segment(year, digits, 5))) return *failure;
  FieldRead<std::string> month_read = parse_numeric_segment(month, digits, 2);
  // A number is accepted even where the locale writes month names, so "7" works beside the name.
  // Only when the number fails and the layout has names is the segment read again as a name, and
  // then the name's failure replaces the number's. In a numeric layout the number's failure
  // stands.
  if (std::holds_alternative<FieldFailure>(month_read) && !layout.numeric_month) {
    month_read = read_name_segment(month, "trailing_month_input",
                                   [&](std::string_view text) { return match_month_name(text, layout); });
  }
  if (auto failure = store(TemporalField::kMonth, std::move(month_read))) return *failure;
  if (auto failure = store(TemporalField::kDay, parse_numeric_segment(day, digits, 2))) return *failure;
  return values;
}

FieldRead<FieldValues> parse_time_segments(const TemporalLayout& layout, const TemporalDigits& digits,
                                           std::string_view hour, std::string_view minute,
                                           std::optional<std::string_view> second,
                                           std::optional<std::string_view> day_period) {
  FieldValues values;
  auto store = [&](TemporalField field, FieldRead<std::string> read) { return store_field(values, field, std::move(read)); };
  if (auto failure = store(TemporalField::kHour, parse_numeric_segment(hour, digits, 2))) return *failure;
  if (auto failure = store(TemporalField::kMinute, parse_numeric_segment(minute, digits, 2))) return *failure;
  if (layout.has(TemporalField::kSecond)) {
    // Absent and empty differ when the layout has seconds: an absent segment is "incomplete",
    // while an empty one goes to the numeric read and gets that read's answer.
    if (!second) return incomplete_field("missing_second");
    if (auto failure = store(TemporalField::kSecond, parse_numeric_segment(*second, digits, 2))) return *failure;
  } else if (second && !second->empty()) {
    // Without seconds in the layout an empty segment counts as absent, so a caller may pass an
    // unused field as empty text.
    return invalid_field("unexpected_second");
  }
  if (layout.has(TemporalField::kDayPeriod)) {
    if (!day_period) return incomplete_field("missing_day_period");
    auto read = read_name_segment(*day_period, "trailing_day_period_input",
                                  [&](std::string_view text) { return match_day_period(text, layout); });
    // The hour is not matched with the period here: "13" with a PM name passes as two well-formed
    // segments, and the hour table decides later.
    if (auto failure = store(TemporalField::kDayPeriod, std::move(read))) return *failure;
  } else if (day_period && !day_period->empty()) {
    return invalid_field("unexpected_day_period");
  }
  return values;
}

}  // namespace zarvo::i18n
