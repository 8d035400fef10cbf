#include "i18n/format/temporal_typing.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <initializer_list>

#include <fmt/format.h>

#include "i18n/format/temporal_values.hpp"

namespace zarvo::i18n {

namespace {


// The values a two-digit field may still take, as bits; nothing for any
// value. Every field's range lies below 64 (months to 13, days to 31,
// hours to 24, minutes to 59, seconds to 60), so larger values are left
// out: they can never be valid.
using TwoDigits = uint64_t;

constexpr TwoDigits bit(size_t value) { return value < 64 ? TwoDigits{1} << value : 0; }

int64_t decimal(std::string_view ascii) {
  int64_t value = 0;
  for (const char c : ascii) value = value * 10 + (c - '0');
  return value;
}

// A run of typed years: every text of `width` digits from `lo` to `hi`.
struct YearRun {
  int64_t lo = 0;
  int64_t hi = 0;
  size_t width = 4;
};

// A few values kept in place: judging a keystroke allocates nothing.
template <typename Value, size_t N>
class Few {
 public:
  Few() = default;
  Few(std::initializer_list<Value> values) {
    for (const Value& value : values) push_back(value);
  }
  void push_back(const Value& value) { items_[size_++] = value; }
  bool empty() const { return size_ == 0; }
  const Value* begin() const { return items_.data(); }
  const Value* end() const { return items_.data() + size_; }

 private:
  std::array<Value, N> items_{};
  size_t size_ = 0;
};

// The year field takes two, four or five digits: a run for each width.
using YearRuns = Few<YearRun, 3>;

// Calls `visit` with each value in `values`, lowest first, until it returns true.
template <typename Visit>
bool any_value(TwoDigits values, Visit visit) {
  for (; values != 0; values &= values - 1) {
    if (visit(static_cast<uint8_t>(std::countr_zero(values)))) return true;
  }
  return false;
}

// What the typed fields may still become, read once from the progress;
// each check then counts as typed only the fields before some place in
// the layout's order.
class TypedFields {
 public:
  static constexpr uint8_t kAbsent = 0xFF;

  TypedFields(const TypedProgress& progress, const TemporalParser& parser) {
    const TemporalLayout& layout = parser.layout;
    place_.fill(kAbsent);
    for (size_t i = layout.fields.size(); i-- > 0;) {
      const size_t field = index(layout.fields[i]);
      place_[field] = static_cast<uint8_t>(i);
      typed_[field] = progress.values[field].has_value() || progress.partial_name_field == layout.fields[i];
      if (typed_[field]) values_[field] = values_of(progress, layout.fields[i]);
    }
    if (has(TemporalField::kDayPeriod)) {
      const size_t count = std::min<size_t>(layout.day_periods.size(), 63);
      any_period_ = ((uint64_t{1} << count) - 1) << 1;
    }
    if (typed_[index(TemporalField::kYear)]) {
      years_ = year_runs(*progress.values[index(TemporalField::kYear)], progress.open == TemporalField::kYear,
                         parser, year_failure_);
    }
  }

  bool has(TemporalField field) const { return place_[index(field)] != kAbsent; }

  // Whether `field` is typed and before `upto` in the layout's order.
  bool typed(TemporalField field, size_t upto) const { return typed_[index(field)] && place_[index(field)] < upto; }

  // A numeric field (or a month read by name) among those: what it may
  // still take, or nothing for any value.
  std::optional<TwoDigits> two_digits(TemporalField field, size_t upto) const {
    if (!typed(field, upto)) return std::nullopt;
    return values_[index(field)];
  }

  // Day period keys (the index in `day_periods` plus one; 0 without one)
  // the field may still take, as bits.
  uint64_t periods(size_t upto) const {
    if (!has(TemporalField::kDayPeriod)) return 1;
    return typed(TemporalField::kDayPeriod, upto) ? values_[index(TemporalField::kDayPeriod)] : any_period_;
  }

  // The typed years the year field may still become, or nothing for any
  // year; `failure` says why none is left.
  const std::optional<YearRuns>& years(size_t upto, std::optional<FieldFailure>& failure) const {
    if (!typed(TemporalField::kYear, upto)) return any_year_;
    failure = year_failure_;
    return years_;
  }

 private:
  static size_t index(TemporalField field) { return static_cast<size_t>(field); }

  // A numeric field's value, or its digits so far followed by one more
  // digit when the text ends inside it; a name typed in part for the
  // values it may still stand for; a day period's key.
  static TwoDigits values_of(const TypedProgress& progress, TemporalField field) {
    if (progress.partial_name_field == field) return progress.partial_name_values;
    const std::string& text = *progress.values[index(field)];
    const auto value = static_cast<size_t>(decimal(text));
    if (field == TemporalField::kDayPeriod) return value < 63 ? TwoDigits{1} << (value + 1) : 0;
    if (progress.open != field || text.size() != 1) return bit(value);
    // One digit so far: itself, or ten times it and any digit more.
    return bit(value) | ((bit(value * 10 + 10) - 1) & ~(bit(value * 10) - 1));
  }

  static YearRuns year_runs(const std::string& text, bool open, const TemporalParser& parser,
                            std::optional<FieldFailure>& failure) {
    const int64_t typed_value = decimal(text);
    const size_t widest = open ? 5 : text.size();
    if (text.size() == 5 && text.front() == '0') {
      failure = invalid_field("date_field_too_long");
      return YearRuns{};
    }
    YearRuns runs;
    bool some_width = false;
    bool beyond = false;
    for (size_t width = text.size(); width <= widest; ++width) {
      if (width == 1 || width == 3 || (width == 2 && !parser.two_digit_year_start)) continue;
      if (width == 5 && text.front() == '0') continue;
      some_width = true;
      int64_t scale = 1;
      for (size_t i = text.size(); i < width; ++i) scale *= 10;
      YearRun run{typed_value * scale, typed_value * scale + scale - 1, width};
      if (width > 2) {
        beyond = beyond || run.lo > parser.last_shown_year;
        run.lo = std::max<int64_t>(run.lo, std::max(parser.first_shown_year, 0));
        run.hi = std::min<int64_t>(run.hi, parser.calendar_last_year);
        if (run.lo > run.hi) continue;
      }
      runs.push_back(run);
    }
    if (runs.empty()) {
      failure = invalid_field(!some_width ? "year_requires_four_digits" : beyond ? "invalid_date" : "date_out_of_range");
    }
    return runs;
  }

  std::array<uint8_t, kTemporalFieldCount> place_{};
  std::array<bool, kTemporalFieldCount> typed_{};
  std::array<TwoDigits, kTemporalFieldCount> values_{};
  uint64_t any_period_ = 0;
  std::optional<YearRuns> years_;
  std::optional<FieldFailure> year_failure_;
  std::optional<YearRuns> any_year_;
};

// The values of `field` in `low`..`high` (at most 63), or every one of
// them when the field may take anything.
TwoDigits within(const std::optional<TwoDigits>& values, size_t low, size_t high) {
  const TwoDigits range = (bit(high + 1) - 1) & ~(bit(low) - 1);
  return values ? *values & range : range;
}

std::string padded(int64_t year, size_t width) { return fmt::format("{:0{}}", year, width); }

// Some year, month and day the fields may still take that the calendar
// has. Asks the calendar at most a few hundred times: past that the text
// is taken as finishable.
bool is_leap(int64_t year) { return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0); }

// The same in ISO's calendar, by arithmetic: every year the runs hold is in
// its range, so only 29 February asks for a leap year among them.
std::optional<FieldFailure> some_iso_date(const TemporalParser& parser,
                                          const std::optional<YearRuns>& years, TwoDigits months,
                                          TwoDigits days) {
  const bool some = any_value(months, [&](uint8_t month) {
    return any_value(days, [&](uint8_t day) {
      if (month > 12 || day > days_in_month(2024, month)) return false;
      if (month != 2 || day != 29 || !years) return true;
      for (const YearRun& run : *years) {
        for (int64_t typed = run.lo; typed <= std::min(run.hi, run.lo + 8); ++typed) {
          const int64_t start = parser.two_digit_year_start.value_or(0);
          const int64_t year = run.width == 2 ? start + (((typed - start) % 100) + 100) % 100 : typed;
          if (is_leap(year)) return true;
        }
      }
      return false;
    });
  });
  if (some) return std::nullopt;
  return invalid_field("invalid_date");
}

std::optional<FieldFailure> some_date(TemporalParser& parser,
                                      const std::optional<YearRuns>& years, TwoDigits months,
                                      TwoDigits days) {
  if (parser.iso_calendar) return some_iso_date(parser, years, months, days);
  const YearRuns any_year{YearRun{parser.modern_shown_year, parser.modern_shown_year + 63, 4}};
  const YearRuns& runs = years ? *years : any_year;
  std::optional<FieldFailure> first;
  int budget = 512;
  FieldValues fields;
  for (TwoDigits month_bits = months; month_bits != 0; month_bits &= month_bits - 1) {
    fields[static_cast<size_t>(TemporalField::kMonth)] = std::to_string(std::countr_zero(month_bits));
    for (TwoDigits day_bits = days; day_bits != 0; day_bits &= day_bits - 1) {
      // Leap years come back within 64 years in every calendar read.
      const int64_t span = 64;
      fields[static_cast<size_t>(TemporalField::kDay)] = std::to_string(std::countr_zero(day_bits));
      for (const YearRun& run : runs) {
        for (int64_t year = run.lo; year <= std::min(run.hi, run.lo + span - 1); ++year) {
          if (--budget == 0) return std::nullopt;
          fields[static_cast<size_t>(TemporalField::kYear)] = padded(year, run.width);
          const auto read = validate_date_fields(fields, parser.two_digit_year_start, parser);
          if (std::holds_alternative<IsoDate>(read)) return std::nullopt;
          if (!first) first = invalid_field(std::get<FieldFailure>(read).reason);
        }
      }
    }
  }
  return first ? *first : invalid_field("invalid_date");
}

std::optional<FieldFailure> check_date(const TypedFields& fields, size_t upto, TemporalParser& parser) {
  std::optional<FieldFailure> failure;
  const auto& years = fields.years(upto, failure);
  if (failure) return failure;
  const auto month_values = fields.two_digits(TemporalField::kMonth, upto);
  const auto day_values = fields.two_digits(TemporalField::kDay, upto);
  const auto months = within(month_values, 1, parser.most_months);
  if (months == 0) return invalid_field("invalid_date");
  const auto days = within(day_values, 1, parser.most_days);
  if (days == 0) return invalid_field("invalid_date");
  const int typed = int{years.has_value()} + int{month_values.has_value()} + int{day_values.has_value()};
  if (typed < 2) return std::nullopt;
  // An untyped day stands for the first of the month, or a later day where
  // the month begins before the calendar's range does.
  const TwoDigits any_day = bit(1) | bit(28);
  return some_date(parser, years, months, day_values ? days : any_day);
}

std::optional<FieldFailure> check_time(const TypedFields& fields, size_t upto, const TemporalLayout& layout) {
  const auto hours = fields.two_digits(TemporalField::kHour, upto);
  // Some hour the clock writes with a period key the fields allow.
  const uint64_t periods = fields.periods(upto) & layout.periods_with_hours;
  const bool some_hour = !hours ? periods != 0 : any_value(periods, [&](uint8_t key) {
    return (layout.shown_hours_by_period[key] & *hours) != 0;
  });
  if (!some_hour) {
    return invalid_field(fields.has(TemporalField::kDayPeriod) ? "hour_out_of_range" : "time_field_out_of_range");
  }
  if (within(fields.two_digits(TemporalField::kMinute, upto), 0, 59) == 0 ||
      within(fields.two_digits(TemporalField::kSecond, upto), 0, 60) == 0) {
    return invalid_field("time_field_out_of_range");
  }
  return std::nullopt;
}

// The fields before `upto` in the layout's order, judged together.
std::optional<FieldFailure> check(const TypedFields& fields, size_t upto, TemporalParser& parser) {
  if (fields.has(TemporalField::kYear)) {
    if (auto failure = check_date(fields, upto, parser)) return failure;
  }
  if (fields.has(TemporalField::kHour)) return check_time(fields, upto, parser.layout);
  return std::nullopt;
}

}  // namespace

std::optional<FieldFailure> judge_typed_fields(const TypedProgress& progress, TemporalParser& parser) {
  const TypedFields fields(progress, parser);
  const size_t count = parser.layout.fields.size();
  if (!check(fields, count, parser)) return std::nullopt;
  // The first field from which nothing can be made names the reason.
  for (size_t upto = 1; upto < count; ++upto) {
    if (auto failure = check(fields, upto, parser)) return failure;
  }
  return check(fields, count, parser);
}

}  // namespace zarvo::i18n
