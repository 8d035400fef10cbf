/*
 * Integer calendar arithmetic plus range checks that report the first field out of bounds. The two
 * day-number conversions undo each other and share one March-based era layout, so their constants
 * must change together. The range checks take wide integers and return the field with its bounds,
 * and the check functions pass that to out_of_range_error to build the message.
 */
#include "i18n/format/temporal_values.hpp"

#include <string>

#include <fmt/format.h>

namespace zarvo::i18n {

bool is_leap_year(int64_t year) { return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0); }

uint8_t days_in_month(int64_t year, uint8_t month) {
  static constexpr uint8_t kLengths[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // Zero for an unknown month keeps the table index in bounds and leaves no valid day.
  if (month < 1 || month > 12) return 0;
  return month == 2 && is_leap_year(year) ? 29 : kLengths[month - 1];
}

// Eras of 400 years (146097 days) starting on March 1, so that the leap day
// ends each year of the era.
int64_t iso_day_number(int64_t year, uint8_t month, uint8_t day) {
  // January and February count as months 10 and 11 of the year before: 1970-01-01 has y 1969, era
  // 4 and day_of_era 135080, and 4 * 146097 + 135080 - 719468 is 0.
  const int64_t y = month <= 2 ? year - 1 : year;
  // Division truncates toward zero, so negative years are shifted first to round down: y -1 gives
  // era -1 and year_of_era 399.
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const int64_t year_of_era = y - era * 400;
  const int64_t shifted_month = month > 2 ? month - 3 : month + 9;
  // The fraction yields the days before each month counted from March: 0, 31, 61 and so on.
  const int64_t day_of_year = (153 * shifted_month + 2) / 5 + day - 1;
  const int64_t day_of_era = year_of_era * 365 + year_of_era / 4 - year_of_era / 100 + day_of_year;
  return era * 146097 + day_of_era - 719468;
}

IsoDate iso_date_of_day(int64_t day_number) {
  const int64_t z = day_number + 719468;
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const int64_t day_of_era = z - era * 146097;
  // Takes out the leap days before dividing by 365. The last term matters on an era's final day:
  // 146096 becomes 145999, hence year 399 and not 400.
  const int64_t year_of_era = (day_of_era - day_of_era / 1460 + day_of_era / 36524 - day_of_era / 146096) / 365;
  const int64_t day_of_year = day_of_era - (365 * year_of_era + year_of_era / 4 - year_of_era / 100);
  const int64_t shifted_month = (5 * day_of_year + 2) / 153;
  const auto day = static_cast<uint8_t>(day_of_year - (153 * shifted_month + 2) / 5 + 1);
  const auto month = static_cast<uint8_t>(shifted_month < 10 ? shifted_month + 3 : shifted_month - 9);
  const int64_t year = year_of_era + era * 400 + (month <= 2 ? 1 : 0);
  return IsoDate{static_cast<int32_t>(year), month, day};
}

I18nError out_of_range_error(std::string_view code, const OutOfRange& range, std::string_view shown) {
  const std::string value = shown.empty() ? std::to_string(range.value) : std::string(shown);
  return make_i18n_error(
      code, fmt::format("The {} = {} argument is out of range {}..={}", range.field, value, range.min, range.max));
}

std::optional<OutOfRange> date_out_of_range(int64_t year, int64_t month, int64_t day) {
  // Typed dates are read back as ISO years 1 to 9999: a year before 1 has
  // no text that reads back as itself.
  if (year < 1 || year > 9999) return OutOfRange{"year", year, 1, 9999};
  if (month < 1 || month > 12) return OutOfRange{"month", month, 1, 12};
  // The month must be checked before this cast, since 257 would wrap to 1.
  const uint8_t length = days_in_month(year, static_cast<uint8_t>(month));
  if (day < 1 || day > length) return OutOfRange{"day", day, 1, length};
  return std::nullopt;
}

std::optional<OutOfRange> time_out_of_range(int64_t hour, int64_t minute, int64_t second, int64_t nanosecond) {
  if (hour < 0 || hour > 23) return OutOfRange{"Hour", hour, 0, 23};
  if (minute < 0 || minute > 59) return OutOfRange{"Minute", minute, 0, 59};
  if (second < 0 || second > 60) return OutOfRange{"Second", second, 0, 60};
  if (nanosecond < 0 || nanosecond > 999'999'999) return OutOfRange{"Nanosecond", nanosecond, 0, 999'999'999};
  return std::nullopt;
}

std::optional<I18nError> check_date_values(std::string_view code, int64_t year, uint8_t month, uint8_t day) {
  if (auto range = date_out_of_range(year, month, day)) return out_of_range_error(code, *range);
  return std::nullopt;
}

std::optional<I18nError> check_time_values(std::string_view code, const WallTime& time) {
  if (auto range = time_out_of_range(time.hour, time.minute, time.second, time.nanosecond)) {
    return out_of_range_error(code, *range);
  }
  return std::nullopt;
}

}  // namespace zarvo::i18n
