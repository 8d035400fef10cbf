// Time zones of zoned datetimes: an IANA ID that ICU's zone data knows
// (canonicalised; custom "GMT+05:00" IDs and Etc/Unknown are refused), the
// UTC offset check, and the name a fixed zone gets when it is given
// another offset than its own.
#pragma once

#include <unicode/locid.h>
#include <unicode/timezone.h>
#include <unicode/tzfmt.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>
#include <variant>

#include "i18n/artifact/format_registry.hpp"
#include "i18n/artifact/i18n_error.hpp"

namespace zarvo::i18n {

// A zone ICU knows, with whether its offset ever changes.
struct KnownZone {
  std::unique_ptr<icu::TimeZone> zone;
  bool fixed = false;  // one offset for all time: the raw offset
};

// I18N_TIME_ZONE_DATA "ICU does not recognize IANA time-zone ID {id quoted}".
std::variant<KnownZone, I18nError> resolve_time_zone(std::string_view id);

// I18N_TIME_ZONE_OFFSET when |offset| exceeds 18 hours (the magnitude is
// compared unsigned, so INT32_MIN is refused too).
std::optional<I18nError> check_utc_offset(int32_t offset_seconds);

// Empty when the zone names itself at the instant; else the localized GMT
// form of `offset_seconds` (short or long), for a zone whose offset never
// changes and is not the given one.
icu::UnicodeString fixed_zone_offset_name(const icu::TimeZoneFormat& names, const KnownZone& zone,
                                          int32_t offset_seconds, TimeZoneNameStyle style);

}  // namespace zarvo::i18n
