/*
 * Turns a date, time or datetime into locale text by one shared sequence. Each entry point looks
 * up its profile, then hands run_formatter two callbacks: one checks the values, the other formats
 * once a formatter is at hand. The formatter comes from the cache or is built for the call. With a
 * cache, its mutex is held from the first lookup until the text is made, because formatting
 * changes the formatter's own calendar.
 */
#include "i18n/format/temporal_format.hpp"

#include <functional>
#include <memory>

#include "i18n/format/format_checks.hpp"
#include "i18n/format/temporal_formatter.hpp"
#include "i18n/format/temporal_zone.hpp"
#include "i18n/locale/formatting_locale.hpp"

namespace zarvo::i18n {

namespace {

using Checks = std::function<std::optional<I18nError>()>;
using Use = std::function<std::variant<std::string, IcuFailure>(TemporalFormatter&)>;

// Kind and zone style take one character each, and the NUL keeps profile "ab" with locale "c"
// apart from "a" with "bc". The length is not in the key, so within one cache a kind, zone style
// and profile name must stand for one length.
std::string cache_key(TemporalKind kind, TimeZoneNameStyle zone, std::string_view profile, std::string_view locale) {
  std::string key;
  key += static_cast<char>('0' + static_cast<int>(kind));
  key += static_cast<char>('0' + static_cast<int>(zone));
  key.append(profile).push_back('\0');
  key.append(locale);
  return key;
}

// Locale, `checks`, then the formatter (kept in `cache` when given), then
// `use`; ICU failures of the last two are I18N_FORMAT_DATA of `kind_word`.
std::variant<std::string, I18nError> run_formatter(TemporalCache* cache, std::string_view locale_text,
                                                   std::string_view profile, std::string_view kind_word,
                                                   TemporalKind kind, FormatLength length, TimeZoneNameStyle zone,
                                                   const Checks& checks, const Use& use) {
  // Declared first, so it is released last, after the formatter's final use. Without a cache
  // nothing is locked.
  std::unique_lock<std::mutex> held;
  TemporalFormatter* formatter = nullptr;
  std::string key;
  std::optional<std::string> shared_key;
  if (cache) {
    held = std::unique_lock<std::mutex>(cache->lock());
    key = cache_key(kind, zone, profile, locale_text);
    formatter = cache->formatters().find(key);
    if (!formatter) {
      // A text not seen yet may share the formatter of one that was.
      if (auto formatting = cache->formatting_keys().key_of(locale_text)) {
        shared_key = cache_key(kind, zone, profile, *formatting);
        formatter = cache->formatters().find_shared(*shared_key, key);
      }
    }
  }
  std::unique_ptr<TemporalFormatter> own;
  std::optional<icu::Locale> locale;
  // A cached formatter makes reading the locale unnecessary; the optional then stays empty and is
  // dereferenced only in the branch that builds one.
  if (!formatter) {
    auto read = read_format_locale(locale_text);
    if (auto* error = std::get_if<I18nError>(&read)) return std::move(*error);
    locale = std::get<icu::Locale>(std::move(read));
  }
  // Runs for cached formatters too, and before a build, so a bad value is refused without building
  // one. For datetimes it also resolves the zone that the last callback reads.
  if (auto failure = checks()) return std::move(*failure);
  if (!formatter) {
    auto built = TemporalFormatter::create(*locale, kind, length, zone);
    // A failed build returns before keep, so the next call tries again.
    if (auto* failure = std::get_if<IcuFailure>(&built)) return format_data_error(kind_word, profile, failure->name);
    own = std::get<std::unique_ptr<TemporalFormatter>>(std::move(built));
    if (cache) own->learn_fast_layout();
    // Ownership moves to the cache, under the shared key when there is one, so that another locale
    // text with that formatting key can find it. Without a cache, own keeps the formatter alive
    // until the return.
    formatter = cache ? cache->formatters().keep(shared_key.value_or(key), key, std::move(own)) : own.get();
  }
  auto text = use(*formatter);
  if (auto* failure = std::get_if<IcuFailure>(&text)) return format_data_error(kind_word, profile, failure->name);
  return std::get<std::string>(std::move(text));
}


}  // namespace

std::variant<std::string, I18nError> format_date_with_profile(const ProfileMap<DateProfile>& profiles,
                                                              std::string_view locale, std::string_view profile,
                                                              int32_t year, uint8_t month, uint8_t day,
                                                              TemporalCache* cache) {
  auto found = lookup_profile(profiles, "date", profile);
  if (auto* error = std::get_if<I18nError>(&found)) return std::move(*error);
  const DateProfile& chosen = *std::get<const DateProfile*>(found);
  const IsoDate date{year, month, day};
  // The callbacks capture by reference, which holds because run_formatter calls them before it
  // returns.
  return run_formatter(
      cache, locale, profile, "date", TemporalKind::kDate, chosen.length, TimeZoneNameStyle::kNone,
      [&] { return check_date_values("I18N_DATE_VALUE", year, month, day); },
      [&](TemporalFormatter& formatter) { return formatter.format_text(date, WallTime{}); });
}

std::variant<std::string, I18nError> format_time_with_profile(const ProfileMap<TimeProfile>& profiles,
                                                              std::string_view locale, std::string_view profile,
                                                              const WallTime& time, TemporalCache* cache) {
  auto found = lookup_profile(profiles, "time", profile);
  if (auto* error = std::get_if<I18nError>(&found)) return std::move(*error);
  const TimeProfile& chosen = *std::get<const TimeProfile*>(found);
  // ICU needs a whole instant even for a time of day, so a fixed date fills in the rest.
  return run_formatter(
      cache, locale, profile, "time", TemporalKind::kTime, chosen.length, TimeZoneNameStyle::kNone,
      [&] { return check_time_values("I18N_TIME_VALUE", time); },
      [&](TemporalFormatter& formatter) { return formatter.format_text(kTimeOfDayDate, time); });
}

std::variant<std::string, I18nError> format_datetime_with_profile(const ProfileMap<DateTimeProfile>& profiles,
                                                                  std::string_view locale, std::string_view profile,
                                                                  int32_t year, uint8_t month, uint8_t day,
                                                                  const WallTime& time, const ZonedInstant& zone,
                                                                  TemporalCache* cache) {
  auto found = lookup_profile(profiles, "datetime", profile);
  if (auto* error = std::get_if<I18nError>(&found)) return std::move(*error);
  const DateTimeProfile& chosen = *std::get<const DateTimeProfile*>(found);
  const IsoDate date{year, month, day};
  const TimeZoneNameStyle style = chosen.time_zone_name;
  // Holds the zone when there is no cache; it lives outside the lambda because resolved points
  // into it until the text is written.
  std::optional<KnownZone> own_zone;
  const KnownZone* resolved = nullptr;
  auto checks = [&]() -> std::optional<I18nError> {
    if (auto failure = check_date_values("I18N_DATETIME_VALUE", year, month, day)) return failure;
    if (auto failure = check_time_values("I18N_DATETIME_VALUE", time)) return failure;
    if (style == TimeZoneNameStyle::kNone) return std::nullopt;
    // run_formatter calls this with the cache's mutex held, which covers the zone lookups as well.
    const std::string id(zone.time_zone);
    if (cache) resolved = cache->find_zone(id);
    if (!resolved) {
      auto named = resolve_time_zone(zone.time_zone);
      if (auto* error = std::get_if<I18nError>(&named)) return std::move(*error);
      if (cache) resolved = cache->keep_zone(id, std::make_unique<KnownZone>(std::get<KnownZone>(std::move(named))));
      else resolved = &own_zone.emplace(std::get<KnownZone>(std::move(named)));
    }
    // The offset belongs to the call, not the zone, so it is checked even when the zone was
    // cached.
    return check_utc_offset(zone.offset_seconds);
  };
  return run_formatter(cache, locale, profile, "datetime", TemporalKind::kDateTime, chosen.length, style, checks,
                       [&](TemporalFormatter& formatter) -> std::variant<std::string, IcuFailure> {
                         if (style == TimeZoneNameStyle::kNone) return formatter.format_text(date, time);
                         // Both dereferences hold for a style other than kNone: create fails when
                         // it has no zone names, and the checks have set resolved. An empty result
                         // leaves the name to ICU, looked up at the instant.
                         const icu::UnicodeString fixed =
                             fixed_zone_offset_name(*formatter.zone_names(), *resolved, zone.offset_seconds, style);
                         return formatter.format_zoned(date, time, *resolved->zone, zone.epoch_seconds, fixed);
                       });
}

}  // namespace zarvo::i18n
