#include "i18n/format/temporal_typing.hpp"

#include <algorithm>
#include <bitset>
#include <cstdint>
#include <vector>

#include <fmt/format.h>

#include "i18n/format/temporal_values.hpp"

namespace zarvo::i18n {

namespace {

FieldFailure invalid(std::string_view reason) { return FieldFailure{ParseState::kInvalid, reason}; }

// The values a two-digit field may still take; nothing for any value.
using TwoDigits = std::bitset<100>;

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

// Which fields count as typed: those before `upto` in the layout's order.
class TypedView {
 public:
  TypedView(const TypedProgress& progress, const TemporalParser& parser, size_t upto)
      : progress_(progress), parser_(parser), layout_(parser.layout) {
    for (size_t i = 0; i < std::min(upto, layout_.fields.size()); ++i) {
      considered_[static_cast<size_t>(layout_.fields[i])] = true;
    }
  }

  bool typed(TemporalField field) const {
    const auto index = static_cast<size_t>(field);
    return considered_[index] &&
           (progress_.values[index].has_value() || progress_.partial_name_field == field);
  }

  // A numeric field (or a month read by name): its value, or its digits so
  // far followed by one more digit when the text ends inside it.
  std::optional<TwoDigits> two_digits(TemporalField field) const {
    if (!typed(field)) return std::nullopt;
    TwoDigits out;
    if (progress_.partial_name_field == field) {
      for (const MonthNameEntry& entry : layout_.month_names) {
        if (!fits(entry.name)) continue;
        for (const uint8_t month : entry.months) out.set(month);
      }
      return out;
    }
    const std::string& text = *progress_.values[static_cast<size_t>(field)];
    const auto value = static_cast<size_t>(decimal(text));
    if (value < 100) out.set(value);
    if (progress_.open == field && text.size() == 1) {
      for (size_t digit = 0; digit < 10; ++digit) out.set(value * 10 + digit);
    }
    return out;
  }

  // Day period keys (the index in `day_periods` plus one; 0 without one)
  // the field may still take, as bits.
  uint64_t periods() const {
    if (!layout_.has(TemporalField::kDayPeriod)) return 1;
    const size_t count = std::min<size_t>(layout_.day_periods.size(), 63);
    if (!typed(TemporalField::kDayPeriod)) return ((uint64_t{1} << count) - 1) << 1;
    if (progress_.partial_name_field == TemporalField::kDayPeriod) {
      uint64_t out = 0;
      for (size_t i = 0; i < count; ++i) {
        if (fits(layout_.day_periods[i].name)) out |= uint64_t{1} << (i + 1);
      }
      return out;
    }
    const int64_t index = decimal(*progress_.values[static_cast<size_t>(TemporalField::kDayPeriod)]);
    return index < 63 ? uint64_t{1} << (index + 1) : 0;
  }

  // The typed years the year field may still become, or nothing for any
  // year; `failure` says why none is left.
  std::optional<std::vector<YearRun>> years(std::optional<FieldFailure>& failure) const {
    if (!typed(TemporalField::kYear)) return std::nullopt;
    const std::string& text = *progress_.values[static_cast<size_t>(TemporalField::kYear)];
    const int64_t typed_value = decimal(text);
    const size_t widest = progress_.open == TemporalField::kYear ? 5 : text.size();
    if (text.size() == 5 && text.front() == '0') {
      failure = invalid("date_field_too_long");
      return std::vector<YearRun>{};
    }
    std::vector<YearRun> runs;
    bool some_width = false;
    bool beyond = false;
    for (size_t width = text.size(); width <= widest; ++width) {
      if (width == 1 || width == 3 || (width == 2 && !parser_.two_digit_year_start)) continue;
      if (width == 5 && text.front() == '0') continue;
      some_width = true;
      int64_t scale = 1;
      for (size_t i = text.size(); i < width; ++i) scale *= 10;
      YearRun run{typed_value * scale, typed_value * scale + scale - 1, width};
      if (width > 2) {
        beyond = beyond || run.lo > parser_.last_shown_year;
        run.lo = std::max<int64_t>(run.lo, std::max(parser_.first_shown_year, 0));
        run.hi = std::min<int64_t>(run.hi, parser_.calendar_last_year);
        if (run.lo > run.hi) continue;
      }
      runs.push_back(run);
    }
    if (runs.empty()) {
      failure = invalid(!some_width ? "year_requires_four_digits" : beyond ? "invalid_date" : "date_out_of_range");
    }
    return runs;
  }

 private:
  // A name the text typed so far may still stand for: one it begins, or
  // one it holds whole with what follows (a space after "Mwere wa ikũmi"
  // may begin the separator or "Mwere wa ikũmi na ũmwe").
  bool fits(std::string_view name) const {
    const std::string_view typed = progress_.partial_name;
    return name.substr(0, typed.size()) == typed || typed.substr(0, name.size()) == name;
  }

  const TypedProgress& progress_;
  const TemporalParser& parser_;
  const TemporalLayout& layout_;
  std::array<bool, kTemporalFieldCount> considered_{};
};

// The values of `field` in `low`..`high`, or every one of them when the
// field may take anything.
std::vector<uint8_t> within(const std::optional<TwoDigits>& values, size_t low, size_t high) {
  std::vector<uint8_t> out;
  for (size_t value = low; value <= high; ++value) {
    if (!values || (*values)[value]) out.push_back(static_cast<uint8_t>(value));
  }
  return out;
}

std::string padded(int64_t year, size_t width) { return fmt::format("{:0{}}", year, width); }

// Some year, month and day the fields may still take that the calendar
// has. Asks the calendar at most a few hundred times: past that the text
// is taken as finishable.
bool is_leap(int64_t year) { return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0); }

// The same in ISO's calendar, by arithmetic: every year the runs hold is in
// its range, so only 29 February asks for a leap year among them.
std::optional<FieldFailure> some_iso_date(const TemporalParser& parser,
                                          const std::optional<std::vector<YearRun>>& years,
                                          const std::vector<uint8_t>& months, const std::vector<uint8_t>& days) {
  for (const uint8_t month : months) {
    for (const uint8_t day : days) {
      if (month > 12 || day > days_in_month(2024, month)) continue;
      if (month != 2 || day != 29 || !years) return std::nullopt;
      for (const YearRun& run : *years) {
        for (int64_t typed = run.lo; typed <= std::min(run.hi, run.lo + 8); ++typed) {
          const int64_t start = parser.two_digit_year_start.value_or(0);
          const int64_t year = run.width == 2 ? start + (((typed - start) % 100) + 100) % 100 : typed;
          if (is_leap(year)) return std::nullopt;
        }
      }
    }
  }
  return invalid("invalid_date");
}

std::optional<FieldFailure> some_date(TemporalParser& parser,
                                      const std::optional<std::vector<YearRun>>& years,
                                      const std::vector<uint8_t>& months, const std::vector<uint8_t>& days) {
  if (parser.iso_calendar) return some_iso_date(parser, years, months, days);
  const std::vector<YearRun> any_year{YearRun{parser.modern_shown_year, parser.modern_shown_year + 63, 4}};
  const std::vector<YearRun>& runs = years ? *years : any_year;
  std::optional<FieldFailure> first;
  int budget = 512;
  FieldValues fields;
  for (const uint8_t month : months) {
    fields[static_cast<size_t>(TemporalField::kMonth)] = std::to_string(month);
    for (const uint8_t day : days) {
      // Leap years come back within 64 years in every calendar read.
      const int64_t span = 64;
      fields[static_cast<size_t>(TemporalField::kDay)] = std::to_string(day);
      for (const YearRun& run : runs) {
        for (int64_t year = run.lo; year <= std::min(run.hi, run.lo + span - 1); ++year) {
          if (--budget == 0) return std::nullopt;
          fields[static_cast<size_t>(TemporalField::kYear)] = padded(year, run.width);
          const auto read = validate_date_fields(fields, parser.two_digit_year_start, parser);
          if (std::holds_alternative<IsoDate>(read)) return std::nullopt;
          if (!first) first = invalid(std::get<FieldFailure>(read).reason);
        }
      }
    }
  }
  return first ? *first : invalid("invalid_date");
}

std::optional<FieldFailure> check_date(const TypedView& view, TemporalParser& parser) {
  std::optional<FieldFailure> failure;
  const auto years = view.years(failure);
  if (failure) return failure;
  const auto month_values = view.two_digits(TemporalField::kMonth);
  const auto day_values = view.two_digits(TemporalField::kDay);
  const auto months = within(month_values, 1, parser.most_months);
  if (months.empty()) return invalid("invalid_date");
  const auto days = within(day_values, 1, parser.most_days);
  if (days.empty()) return invalid("invalid_date");
  const int typed = int{years.has_value()} + int{month_values.has_value()} + int{day_values.has_value()};
  if (typed < 2) return std::nullopt;
  // An untyped day stands for the first of the month, or a later day where
  // the month begins before the calendar's range does.
  const std::vector<uint8_t> any_day{1, 28};
  return some_date(parser, years, months, day_values ? days : any_day);
}

std::optional<FieldFailure> check_time(const TypedView& view, const TemporalLayout& layout) {
  const auto hours = view.two_digits(TemporalField::kHour);
  const uint64_t periods = view.periods();
  const bool some_hour = std::any_of(layout.hours.begin(), layout.hours.end(), [&](const ShownHour& entry) {
    return (!hours || (*hours)[entry.shown]) && ((periods >> entry.period) & 1) != 0;
  });
  if (!some_hour) {
    return invalid(layout.has(TemporalField::kDayPeriod) ? "hour_out_of_range" : "time_field_out_of_range");
  }
  if (within(view.two_digits(TemporalField::kMinute), 0, 59).empty() ||
      within(view.two_digits(TemporalField::kSecond), 0, 60).empty()) {
    return invalid("time_field_out_of_range");
  }
  return std::nullopt;
}

std::optional<FieldFailure> check(const TypedProgress& progress, TemporalParser& parser, size_t upto) {
  const TypedView view(progress, parser, upto);
  const TemporalLayout& layout = parser.layout;
  if (layout.has(TemporalField::kYear)) {
    if (auto failure = check_date(view, parser)) return failure;
  }
  if (layout.has(TemporalField::kHour)) return check_time(view, layout);
  return std::nullopt;
}

}  // namespace

std::optional<FieldFailure> judge_typed_fields(const TypedProgress& progress, TemporalParser& parser) {
  const size_t count = parser.layout.fields.size();
  if (!check(progress, parser, count)) return std::nullopt;
  // The first field from which nothing can be made names the reason.
  for (size_t upto = 1; upto < count; ++upto) {
    if (auto failure = check(progress, parser, upto)) return failure;
  }
  return check(progress, parser, count);
}

}  // namespace zarvo::i18n
