/*
 * Resolves zone IDs through ICU and names fixed zones shown at a foreign offset. resolve_time_zone
 * filters the text, canonicalises it, then creates the zone and records whether its offset ever
 * changes; fixed_zone_offset_name relies on that flag.
 */
#include "i18n/format/temporal_zone.hpp"

#include <algorithm>

#include <unicode/basictz.h>
#include <unicode/tzrule.h>
#include <unicode/tztrans.h>

#include <fmt/format.h>

namespace zarvo::i18n {

std::variant<KnownZone, I18nError> resolve_time_zone(std::string_view id) {
  auto refused = [&] {
    return make_i18n_error("I18N_TIME_ZONE_DATA",
                           fmt::format("ICU does not recognize IANA time-zone ID {}", quoted(id)));
  };
  // Zone ids are ASCII letters, digits, "/", "_", "-" and "+". Anything else
  // is refused here, before ICU, whose id lookups read the text only up to a
  // NUL and remember what they resolved: "Europe/Berlin\0junk" would pass
  // once "Europe/Berlin" had been looked up.
  const bool plain = std::all_of(id.begin(), id.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '/' || c == '_' ||
           c == '-' || c == '+';
  });
  if (!plain) return refused();
  const icu::UnicodeString given = icu::UnicodeString::fromUTF8(icu::StringPiece(id.data(), static_cast<int32_t>(id.size())));
  icu::UnicodeString canonical;
  UBool system = false;
  UErrorCode status = U_ZERO_ERROR;
  icu::TimeZone::getCanonicalID(given, canonical, system, status);
  // A custom offset ID can canonicalise without an error, but it is not a system ID, so the flag
  // has to be tested too.
  if (U_FAILURE(status) || !system || canonical == icu::UnicodeString(u"Etc/Unknown")) return refused();
  std::unique_ptr<icu::TimeZone> zone(icu::TimeZone::createTimeZone(canonical));
  // For an ID it cannot load, createTimeZone returns the unknown zone, not null.
  if (!zone || *zone == icu::TimeZone::getUnknown()) return refused();
  const auto* basic = dynamic_cast<const icu::BasicTimeZone*>(zone.get());
  icu::TimeZoneTransition transition;
  // The search starts far in the past and includes its start, so one transition at any later time
  // makes the zone not fixed. A zone that is no BasicTimeZone cannot be asked and counts as not
  // fixed.
  const bool fixed = basic && !basic->getNextTransition(-184303902528000000.0, true, transition);
  return KnownZone{std::move(zone), fixed};
}

std::optional<I18nError> check_utc_offset(int32_t offset_seconds) {
  // Negating in unsigned arithmetic avoids signed overflow: INT32_MIN becomes 2147483648.
  const uint32_t magnitude = offset_seconds < 0 ? 0u - static_cast<uint32_t>(offset_seconds)
                                                : static_cast<uint32_t>(offset_seconds);
  if (magnitude <= 64800) return std::nullopt;
  return make_i18n_error("I18N_TIME_ZONE_OFFSET",
                         "invalid UTC offset: The time zone offset was invalid. Must be within ±18:00:00.");
}

icu::UnicodeString fixed_zone_offset_name(const icu::TimeZoneFormat& names, const KnownZone& zone,
                                          int32_t offset_seconds, TimeZoneNameStyle style) {
  // ICU counts offsets in milliseconds; 64800 seconds, the largest check_utc_offset accepts, gives
  // 64800000, which fits in int32_t.
  if (!zone.fixed || zone.zone->getRawOffset() == offset_seconds * 1000) return {};
  UErrorCode status = U_ZERO_ERROR;
  icu::UnicodeString name;
  if (style == TimeZoneNameStyle::kLong) names.formatOffsetLocalizedGMT(offset_seconds * 1000, name, status);
  else names.formatOffsetShortLocalizedGMT(offset_seconds * 1000, name, status);
  // An ICU failure looks the same to the caller as a zone that names itself.
  if (U_FAILURE(status)) return {};
  return name;
}

}  // namespace zarvo::i18n
