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

// "The {field} = {value} argument is out of range {min}..={max}" under
// `code`: the year (1..=9999), month and day (the month's length).
std::optional<I18nError> check_date_values(std::string_view code, int64_t year, uint8_t month, uint8_t day);
// The same for Hour, Minute, Second (60 allowed) and Nanosecond.
std::optional<I18nError> check_time_values(std::string_view code, const WallTime& time);

}  // namespace zarvo::i18n
