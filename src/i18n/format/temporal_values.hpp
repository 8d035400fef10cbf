// Plain calendar values as callers pass them: a proleptic Gregorian (ISO)
// date and a wall-clock time, the arithmetic on them (leap years, month
// lengths, day numbers counted from 1970-01-01) and the range checks that
// every date and time method runs before it formats.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "i18n/artifact/i18n_error.hpp"

namespace zarvo::i18n {

struct IsoDate {
  int32_t year = 1970;
  uint8_t month = 1;
  uint8_t day = 1;
  friend bool operator==(const IsoDate&, const IsoDate&) = default;
};

struct WallTime {
  uint8_t hour = 0;
  uint8_t minute = 0;
  uint8_t second = 0;
  uint32_t nanosecond = 0;
  friend bool operator==(const WallTime&, const WallTime&) = default;
};

bool is_leap_year(int64_t year);
uint8_t days_in_month(int64_t year, uint8_t month);

// Days from 1970-01-01 to the date (negative before it), and back.
int64_t iso_day_number(int64_t year, uint8_t month, uint8_t day);
IsoDate iso_date_of_day(int64_t day_number);

inline constexpr int64_t kMillisPerDay = 86'400'000;

// A value outside its field's range: the field's name as messages write
// it, the value and the range.
struct OutOfRange {
  std::string_view field;
  int64_t value = 0;
  int64_t min = 0;
  int64_t max = 0;
};

// The first of year (1..=9999), month and day (the month's length) out
// of range, in that order; any int64 is taken, so values wider than the
// fields (a month of 300) are judged as they were given.
std::optional<OutOfRange> date_out_of_range(int64_t year, int64_t month, int64_t day);
// The same for Hour, Minute, Second (60, a leap second, allowed) and
// Nanosecond.
std::optional<OutOfRange> time_out_of_range(int64_t hour, int64_t minute, int64_t second, int64_t nanosecond);

// "The {field} = {value} argument is out of range {min}..={max}" under
// `code`; `shown`, when not empty, is written for the value (the digits of
// an integer past 64 bits that the caller gave).
I18nError out_of_range_error(std::string_view code, const OutOfRange& range, std::string_view shown = {});

// `date_out_of_range` and `time_out_of_range` as errors under `code`.
std::optional<I18nError> check_date_values(std::string_view code, int64_t year, uint8_t month, uint8_t day);
std::optional<I18nError> check_time_values(std::string_view code, const WallTime& time);

}  // namespace zarvo::i18n
