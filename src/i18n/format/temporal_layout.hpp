// What a typed date or time must look like in a locale and profile,
// learned from the profile's own formatter: the editable fields in order,
// the literal separators between them (the marks U+200E, U+200F and U+061C
// removed; an era's text stays in a separator), whether the month is
// written in digits, the month names (from every day of 2024, so a name
// shared by several months lists them all) and the day periods.
//
// The hour table maps each (day period, shown hour) pair the formatter
// writes for the 24 hours at HH:05:09, and at 00:00:00 and 12:00:00, to
// its hour of the day. Typed hours are read through it, so every hour
// cycle (h11 "0:05 AM", h24 "24:05") and flexible day periods (noon,
// evening, …) read back exactly as written, and nothing else does; for
// the h12 and h23 cycles it gives the usual 1–12 / 0–23 ranges.
//
// Two numeric fields need a visible separator between them; a name field
// (a month name, a day period) ends where its name ends.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "i18n/artifact/format_registry.hpp"
#include "i18n/artifact/i18n_error.hpp"
#include "i18n/format/temporal_formatter.hpp"

namespace zarvo::i18n {

enum class TemporalField : uint8_t { kYear, kMonth, kDay, kHour, kMinute, kSecond, kDayPeriod };
inline constexpr size_t kTemporalFieldCount = 7;

struct MonthNameEntry {
  std::string name;
  std::vector<uint8_t> months;  // 1-based ordinals in the calendar, in the order first met
};

struct DayPeriodEntry {
  std::string name;
  bool pm = false;  // first written for an afternoon hour
};

struct ShownHour {
  uint8_t period = 0;  // 0: no day period; else the index in `day_periods` plus one
  uint8_t shown = 0;   // the hour as written
  uint8_t hour = 0;    // 0..23
};

struct TemporalLayout {
  std::vector<TemporalField> fields;
  std::vector<std::string> separators;  // fields.size() + 1
  bool numeric_month = true;
  std::vector<MonthNameEntry> month_names;  // ascending byte order of `name`
  std::vector<DayPeriodEntry> day_periods;  // in the order first written
  std::vector<ShownHour> hours;
  // The same as bits, for the typed-text check: for each period key the
  // hours written with it (those below 64), and the keys some hour is
  // written with (those below 64). add_hour keeps them beside `hours`.
  std::vector<uint64_t> shown_hours_by_period;
  uint64_t periods_with_hours = 0;

  bool has(TemporalField field) const;
  void add_hour(const ShownHour& hour);
};

using TemporalDigits = std::array<std::string, 10>;

// Everything a parse call needs of one locale and profile.
struct TemporalParser {
  std::unique_ptr<TemporalFormatter> formatter;
  TemporalLayout layout;
  TemporalDigits digits;
  std::optional<int32_t> two_digit_year_start;
  // The year as written minus ICU's extended year, in the probe's era.
  int32_t shown_year_offset = 0;
  // The year the calendar writes for ISO 9999-12-31 (at least 9999): typed
  // years beyond it are no date of the calendar's range.
  int32_t last_shown_year = 9999;
  // The year the calendar writes for ISO 0001-01-01 (1 in Gregorian), for
  // ISO 9999-12-31 (below `last_shown_year` in Persian) and for ISO
  // 2000-01-01, the most months of a year and days of a month it
  // has: what typed fields are checked against before the date is whole.
  int32_t first_shown_year = 1;
  int32_t calendar_last_year = 9999;  // the year written for ISO 9999-12-31
  int32_t modern_shown_year = 2000;
  uint8_t most_months = 12;
  uint8_t most_days = 31;
  // Where a typed two-digit year's candidates begin for one start: the
  // calendar year (as written) that contains January 1 of that ISO year;
  // learned for the profile's start, absent when the calendar could not say.
  struct TwoDigitYearBase {
    int32_t start = 0;
    int64_t base = 0;
    // That January 1's month and day in the calendar: a typed date of the
    // base year before them lies before the start.
    int32_t month = 1;
    int32_t day = 1;
  };
  std::optional<TwoDigitYearBase> two_digit_year_base;
  // Whether the calendar is ISO's own (Gregorian or ISO 8601): its dates
  // are checked without asking ICU.
  bool iso_calendar = false;
};

// Where two-digit years begin for `start` in the parser's calendar, or
// nothing when the calendar cannot say.
std::optional<TemporalParser::TwoDigitYearBase> two_digit_year_base_of(TemporalParser& parser, int32_t start);

struct TemporalParserSpec {
  TemporalKind kind = TemporalKind::kDate;
  InputMode mode = InputMode::kStrictText;
  FormatLength length = FormatLength::kShort;
  std::optional<int32_t> two_digit_year_start;
};

// Locale, digits, formatter, calendar check (date and datetime; with a
// `two_digit_year_start`, a pattern of two-digit years is refused in a
// calendar whose hundred years are shorter than the hundred ISO years it
// reads them in, since it writes two of their dates alike), probe and
// layout, required fields, month names, day periods and hours, in this
// order; the first failure is returned. `probe_formats` counts every value
// formatted.
std::variant<std::unique_ptr<TemporalParser>, I18nError> build_temporal_parser(const TemporalParserSpec& spec,
                                                                               std::string_view locale,
                                                                               std::string_view profile,
                                                                               uint64_t& probe_formats);

// The layout of a formatted probe (name tables left empty).
std::variant<TemporalLayout, I18nError> inspect_temporal_layout(const FormattedTemporal& probe,
                                                                const TemporalDigits& digits,
                                                                std::string_view profile);

// The calendar's name when typed dates cannot name a day in it by year,
// month number and day alone ("Japanese", "Hebrew", …).
std::optional<std::string_view> refused_calendar_name(std::string_view icu_calendar_type);

}  // namespace zarvo::i18n
