#include "i18n/format/temporal_input.hpp"

#include <unicode/calendar.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include <fmt/format.h>


namespace zarvo::i18n {

namespace {

// The entry of the longest name that begins `text`, unless `text` (the rest
// of the input) ends inside a longer name: then typing on may still finish
// that name, and `partly_typed` is set. `fitting` receives, in the same
// pass, the bits (`bits_of`) of every name the text may still stand for:
// one it begins, or one it holds whole with what follows (a space after
// "Mwere wa ikũmi" may begin the separator or "Mwere wa ikũmi na ũmwe").
template <typename Entry, typename BitsOf>
const Entry* name_at(std::string_view text, const std::vector<Entry>& entries, bool& partly_typed,
                     uint64_t& fitting, BitsOf bits_of) {
  const Entry* best = nullptr;
  bool longer_begun = false;
  fitting = 0;
  for (const Entry& entry : entries) {
    const std::string_view name = entry.name;
    // Most names differ from the text in their first byte: no need to compare on.
    const bool same_start = !name.empty() && !text.empty() && name.front() == text.front();
    const bool held = name.empty() || (same_start && text.substr(0, name.size()) == name);
    const bool begun = text.empty() || (same_start && name.substr(0, text.size()) == text);
    if (held && (!best || name.size() > best->name.size())) best = &entry;
    longer_begun = longer_begun || (begun && name.size() > text.size());
    if (held || begun) fitting |= bits_of(entry);
  }
  partly_typed = (!best || best->name.size() < text.size()) && !text.empty() && longer_begun;
  return partly_typed ? nullptr : best;
}

bool is_time_field(TemporalField field) { return field >= TemporalField::kHour; }

// A separator is named for the field it leads into (the last separator for
// the last field): the time's own names from the hour on.
std::optional<FieldFailure> match_separator(std::string_view& rest, std::string_view separator, bool in_time) {
  if (rest.substr(0, separator.size()) == separator) {
    rest.remove_prefix(separator.size());
    return std::nullopt;
  }
  if (separator.substr(0, rest.size()) == rest) {
    return incomplete_field(in_time ? "unfinished_time_separator" : "unfinished_date_separator");
  }
  return invalid_field(in_time ? "wrong_time_separator" : "wrong_date_separator");
}

uint32_t ascii_decimal(const std::string& ascii) {
  uint32_t value = 0;
  for (char c : ascii) value = value * 10 + static_cast<uint32_t>(c - '0');
  return value;
}

int64_t floor_mod(int64_t value, int64_t divisor) { return ((value % divisor) + divisor) % divisor; }

// A valid result's envelope, written into a buffer on the stack and
// copied out once: fixed keys and at most seven integers always fit.
class ValidEnvelope {
 public:
  template <size_t N>
  void literal(const char (&text)[N]) {
    std::memcpy(at_, text, N - 1);
    at_ += N - 1;
  }
  void integer(int64_t value) {
    const fmt::format_int digits(value);
    std::memcpy(at_, digits.data(), digits.size());
    at_ += digits.size();
  }
  std::string text() const { return std::string(buffer_, static_cast<size_t>(at_ - buffer_)); }

 private:
  char buffer_[256];
  char* at_ = buffer_;
};

void write_date_members(ValidEnvelope& out, const IsoDate& date) {
  out.literal("\"year\":");
  out.integer(date.year);
  out.literal(",\"month\":");
  out.integer(date.month);
  out.literal(",\"day\":");
  out.integer(date.day);
}

void write_time_members(ValidEnvelope& out, const WallTime& time) {
  out.literal("\"hour\":");
  out.integer(time.hour);
  out.literal(",\"minute\":");
  out.integer(time.minute);
  out.literal(",\"second\":");
  out.integer(time.second);
  out.literal(",\"nanosecond\":");
  out.integer(time.nanosecond);
}

// {"state":...,"value":...,"error":...}: the value's members for a valid
// result, null and the reason otherwise.
template <typename Value, typename WriteValue>
std::string write_envelope(const FieldRead<Value>& result, WriteValue write_value) {
  if (const auto* failure = std::get_if<FieldFailure>(&result)) {
    return write_failure_json(failure->state, failure->reason);
  }
  ValidEnvelope out;
  out.literal("{\"state\":\"valid\",\"value\":{");
  write_value(out, std::get<Value>(result));
  out.literal("},\"error\":null}");
  return out.text();
}

}  // namespace

FieldRead<FieldText> parse_numeric_date_field(std::string_view text, const TemporalDigits& digits, size_t max_digits) {
  return parse_numeric_date_field(text, DigitReader(digits), max_digits);
}

FieldRead<FieldText> parse_numeric_date_field(std::string_view text, const DigitReader& digits, size_t max_digits) {
  if (text.empty()) return incomplete_field("missing_date_field");
  FieldText field;
  while (auto digit = digits.leading(text)) {
    if (field.text.size() == max_digits) return invalid_field("date_field_too_long");
    field.text += static_cast<char>('0' + digit->first);
    text.remove_prefix(digit->second);
  }
  if (field.text.empty()) return invalid_field("foreign_or_invalid_digit");
  field.rest = text;
  return field;
}

FieldRead<FieldText> match_month_name(std::string_view text, const TemporalLayout& layout, uint64_t* fitting) {
  bool partly_typed = false;
  uint64_t months = 0;
  const MonthNameEntry* entry = name_at(text, layout.month_names, partly_typed, months, [](const MonthNameEntry& name) {
    uint64_t bits = 0;
    for (const uint8_t month : name.months) bits |= month < 64 ? uint64_t{1} << month : 0;
    return bits;
  });
  if (fitting) *fitting = months;
  if (partly_typed) return incomplete_field("unfinished_month_name");
  if (!entry) return text.empty() ? incomplete_field("missing_month_name") : invalid_field("unknown_month_name");
  if (entry->months.size() != 1) return FieldFailure{ParseState::kAmbiguous, "ambiguous_month_name"};
  return FieldText{std::to_string(entry->months.front()), text.substr(entry->name.size())};
}

FieldRead<FieldText> match_day_period(std::string_view text, const TemporalLayout& layout, uint64_t* fitting) {
  bool partly_typed = false;
  uint64_t keys = 0;
  const DayPeriodEntry* first = layout.day_periods.data();
  const DayPeriodEntry* entry = name_at(text, layout.day_periods, partly_typed, keys, [first](const DayPeriodEntry& name) {
    const auto index = static_cast<size_t>(&name - first);
    return index < 63 ? uint64_t{1} << (index + 1) : 0;
  });
  if (fitting) *fitting = keys;
  if (partly_typed) return incomplete_field("unfinished_day_period");
  if (!entry) return text.empty() ? incomplete_field("missing_day_period") : invalid_field("unknown_day_period");
  return FieldText{std::to_string(entry - layout.day_periods.data()), text.substr(entry->name.size())};
}

std::optional<FieldFailure> read_temporal_fields(std::string_view input, const TemporalLayout& layout,
                                                 const TemporalDigits& digits, TypedProgress& progress) {
  std::string storage;
  const auto cleaned = without_bidi_marks(input, storage);
  if (!cleaned) return invalid_field("bidi_control");
  std::string_view rest = *cleaned;
  const DigitReader reader(digits);
  const size_t count = layout.fields.size();
  const auto in_time = [&](size_t field) { return count > 0 && is_time_field(layout.fields[std::min(field, count - 1)]); };
  if (auto failure = match_separator(rest, layout.separators.front(), in_time(0))) return failure;
  for (size_t i = 0; i < count; ++i) {
    const TemporalField field = layout.fields[i];
    const bool name = field == TemporalField::kDayPeriod || (field == TemporalField::kMonth && !layout.numeric_month);
    uint64_t fitting = 0;
    FieldRead<FieldText> read = field == TemporalField::kYear ? parse_numeric_date_field(rest, reader, 5)
                                : field == TemporalField::kDayPeriod ? match_day_period(rest, layout, &fitting)
                                : name ? match_month_name(rest, layout, &fitting)
                                       : parse_numeric_date_field(rest, reader, 2);
    if (auto* failure = std::get_if<FieldFailure>(&read)) {
      if (failure->state == ParseState::kIncomplete && !rest.empty()) {
        progress.partial_name_field = field;
        progress.partial_name_values = fitting;
      }
      return *failure;
    }
    auto& text = std::get<FieldText>(read);
    const size_t width = field == TemporalField::kYear ? 5 : 2;
    if (text.rest.empty()) {
      if (!name && text.text.size() < width) progress.open = field;
      // A name that ends the text may still grow into a longer one.
      if (name) {
        progress.partial_name_field = field;
        progress.partial_name_values = fitting;
      }
    }
    progress.values[static_cast<size_t>(field)] = std::move(text.text);
    rest = text.rest;
    if (auto failure = match_separator(rest, layout.separators[i + 1], in_time(i + 1))) return failure;
  }
  if (!rest.empty()) return invalid_field("trailing_temporal_input");
  return std::nullopt;
}

FieldRead<FieldValues> tokenize_temporal_input(std::string_view input, const TemporalLayout& layout,
                                               const TemporalDigits& digits, TypedProgress* progress) {
  TypedProgress own;
  TypedProgress& into = progress ? *progress : own;
  if (auto failure = read_temporal_fields(input, layout, digits, into)) return *failure;
  if (!progress) return std::move(own.values);
  return into.values;
}

namespace {

// The ISO day number of `year` (as the calendar writes it in the layout's
// era), `month` and `day` of the parser's calendar, read non-leniently, or
// nothing when the calendar has no such day.
std::optional<int64_t> calendar_day(TemporalParser& parser, int64_t year, int64_t month, int64_t day) {
  if (year > parser.last_shown_year || year < -9999) return std::nullopt;
  icu::Calendar& calendar = parser.formatter->calendar();
  const auto extended = static_cast<int32_t>(year - parser.shown_year_offset);
  calendar.clear();
  calendar.setLenient(false);
  calendar.set(UCAL_EXTENDED_YEAR, extended);
  calendar.set(UCAL_MONTH, static_cast<int32_t>(month - 1));
  calendar.set(UCAL_DATE, static_cast<int32_t>(day));
  UErrorCode status = U_ZERO_ERROR;
  const double millis = calendar.getTime(status);
  const bool kept = U_SUCCESS(status) && calendar.get(UCAL_EXTENDED_YEAR, status) == extended &&
                    calendar.get(UCAL_MONTH, status) == month - 1 && calendar.get(UCAL_DATE, status) == day &&
                    U_SUCCESS(status);
  calendar.setLenient(true);
  if (!kept) return std::nullopt;
  return static_cast<int64_t>(std::floor(millis / static_cast<double>(kMillisPerDay)));
}

// A two-digit year of a calendar other than ISO's: the first date from
// January 1 of `start` on whose year ends in `typed`, if it comes before
// January 1 of `start` + 100. The calendar year holding that January 1 is
// the earliest candidate, the one a hundred years on the other (a year is
// shorter than a hundred, and a calendar whose hundred years fall short of
// the window is refused when the parser is built).
FieldRead<IsoDate> two_digit_calendar_date(TemporalParser& parser, int32_t start, int64_t typed, int64_t month,
                                           int64_t day) {
  // The parser learned the calendar year for its profile's start; another
  // start asks the calendar.
  const auto base = parser.two_digit_year_base && parser.two_digit_year_base->start == start
                        ? parser.two_digit_year_base
                        : two_digit_year_base_of(parser, start);
  if (!base) return invalid_field("invalid_date");
  const int64_t first = iso_day_number(start, 1, 1);
  const int64_t end = iso_day_number(int64_t{start} + 100, 1, 1);
  const int64_t earliest = base->base + floor_mod(typed - floor_mod(base->base, 100), 100);
  // A day of the base year before the start's own is no candidate: ICU is
  // asked once for most typed dates.
  const bool before_start =
      earliest == base->base && (month < base->month || (month == base->month && day < base->day));
  bool some_day = false;
  for (const int64_t year : {earliest, earliest + 100}) {
    if (year == earliest && before_start) continue;
    const auto found = calendar_day(parser, year, month, day);
    if (!found) continue;
    if (*found >= first && *found < end) return iso_date_of_day(*found);
    some_day = true;
  }
  return invalid_field(some_day ? "date_out_of_range" : "invalid_date");
}

}  // namespace

FieldRead<IsoDate> validate_date_fields(const FieldValues& fields, std::optional<int32_t> two_digit_year_start,
                                        TemporalParser& parser) {
  const std::string& year_text = *fields[static_cast<size_t>(TemporalField::kYear)];
  int64_t year = ascii_decimal(year_text);
  if (year_text.size() == 1 || year_text.size() == 3) return incomplete_field("year_requires_four_digits");
  if (year_text.size() == 5 && year_text.front() == '0') return invalid_field("date_field_too_long");
  const int64_t month = ascii_decimal(*fields[static_cast<size_t>(TemporalField::kMonth)]);
  const int64_t day = ascii_decimal(*fields[static_cast<size_t>(TemporalField::kDay)]);
  if (year_text.size() == 2) {
    if (!two_digit_year_start) return incomplete_field("year_requires_four_digits");
    if (!parser.iso_calendar) return two_digit_calendar_date(parser, *two_digit_year_start, year, month, day);
    // The one year of the hundred from the start that ends in those digits.
    year = *two_digit_year_start + floor_mod(year - *two_digit_year_start, 100);
  }
  if (year > parser.last_shown_year || year < -9999) return invalid_field("invalid_date");
  if (parser.iso_calendar) {
    // The ISO calendar itself: no need to ask ICU.
    if (month < 1 || month > 12 || day < 1 || day > days_in_month(year, static_cast<uint8_t>(month))) {
      return invalid_field("invalid_date");
    }
    if (year < 1) return invalid_field("date_out_of_range");
    return IsoDate{static_cast<int32_t>(year), static_cast<uint8_t>(month), static_cast<uint8_t>(day)};
  }
  const auto found = calendar_day(parser, year, month, day);
  if (!found) return invalid_field("invalid_date");
  const IsoDate iso = iso_date_of_day(*found);
  if (iso.year < 1 || iso.year > 9999) return invalid_field("date_out_of_range");
  return iso;
}

FieldRead<WallTime> validate_time_fields(const FieldValues& fields, const TemporalLayout& layout) {
  const auto& period = fields[static_cast<size_t>(TemporalField::kDayPeriod)];
  const uint32_t shown = ascii_decimal(*fields[static_cast<size_t>(TemporalField::kHour)]);
  const uint32_t minute = ascii_decimal(*fields[static_cast<size_t>(TemporalField::kMinute)]);
  const auto& second_text = fields[static_cast<size_t>(TemporalField::kSecond)];
  const uint32_t second = second_text ? ascii_decimal(*second_text) : 0;
  const uint8_t period_key = period ? static_cast<uint8_t>(ascii_decimal(*period) + 1) : 0;
  const ShownHour* hour = nullptr;
  for (const ShownHour& entry : layout.hours) {
    if (entry.period == period_key && entry.shown == shown) {
      hour = &entry;
      break;
    }
  }
  if (!hour) return invalid_field(period ? "hour_out_of_range" : "time_field_out_of_range");
  // Second 60, a leap second, reads back as it is formatted.
  if (minute > 59 || second > 60) return invalid_field("time_field_out_of_range");
  return WallTime{hour->hour, static_cast<uint8_t>(minute), static_cast<uint8_t>(second), 0};
}

std::string write_date_parse_json(const FieldRead<IsoDate>& result) {
  return write_envelope(result, write_date_members);
}

std::string write_time_parse_json(const FieldRead<WallTime>& result) {
  return write_envelope(result, write_time_members);
}

std::string write_datetime_parse_json(const FieldRead<std::pair<IsoDate, WallTime>>& result) {
  return write_envelope(result, [](ValidEnvelope& value, const std::pair<IsoDate, WallTime>& both) {
    write_date_members(value, both.first);
    value.literal(",");
    write_time_members(value, both.second);
  });
}

}  // namespace zarvo::i18n
