// Dates, times and datetimes by profile: ISO values to the locale's text,
// in its calendar, digits and patterns, showing the wall clock as given.
//
// Checks run in this order, the first failure returned: the profile (exact
// name), the locale (strict), the values (date before time), then for a
// named zone the zone ID and the offset, then the formatter. A datetime
// whose profile names no zone never looks at the zone, offset or instant.
// With `cache`, formatters are kept per locale and profile (same results).
#pragma once

#include <string>
#include <string_view>
#include <variant>

#include "i18n/artifact/format_registry.hpp"
#include "i18n/artifact/i18n_error.hpp"
#include "i18n/format/temporal_cache.hpp"
#include "i18n/format/temporal_values.hpp"

namespace zarvo::i18n {

std::variant<std::string, I18nError> format_date_with_profile(const ProfileMap<DateProfile>& profiles,
                                                              std::string_view locale, std::string_view profile,
                                                              int32_t year, uint8_t month, uint8_t day,
                                                              TemporalCache* cache = nullptr);

std::variant<std::string, I18nError> format_time_with_profile(const ProfileMap<TimeProfile>& profiles,
                                                              std::string_view locale, std::string_view profile,
                                                              const WallTime& time, TemporalCache* cache = nullptr);

struct ZonedInstant {
  std::string_view time_zone;
  int32_t offset_seconds = 0;
  int64_t epoch_seconds = 0;
};

std::variant<std::string, I18nError> format_datetime_with_profile(const ProfileMap<DateTimeProfile>& profiles,
                                                                  std::string_view locale, std::string_view profile,
                                                                  int32_t year, uint8_t month, uint8_t day,
                                                                  const WallTime& time, const ZonedInstant& zone,
                                                                  TemporalCache* cache = nullptr);

}  // namespace zarvo::i18n
