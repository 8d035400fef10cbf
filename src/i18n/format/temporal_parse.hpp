// The six date and time input methods by profile: the profile must declare
// the input mode asked for, then the locale's layout is prepared (or taken
// from `cache`) and the typed text or segments are read and judged. Only
// problems of the catalog, locale or profile are errors; everything typed
// is answered in the ParseResult JSON.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "i18n/artifact/format_registry.hpp"
#include "i18n/artifact/i18n_error.hpp"
#include "i18n/format/temporal_cache.hpp"
#include "i18n/format/temporal_input.hpp"

namespace zarvo::i18n {

using TemporalJson = std::variant<std::string, I18nError>;

// One typed text read by a parser: tokenized, then checked in the parser's
// calendar and hour table, and judged by the continuation rule of
// temporal_typing.hpp: "incomplete" exactly when some continuation reads
// valid. A whole text the fields refuse while it ends in a numeric field
// that more digits can mend ("2021-11-0") is "incomplete" with
// "unfinished_date_field".
FieldRead<IsoDate> read_typed_date(std::string_view input, TemporalParser& parser);
FieldRead<WallTime> read_typed_time(std::string_view input, TemporalParser& parser);
FieldRead<std::pair<IsoDate, WallTime>> read_typed_datetime(std::string_view input, TemporalParser& parser);

TemporalJson parse_date_json_with_profile(const ProfileMap<DateProfile>& profiles, std::string_view locale,
                                          std::string_view profile, std::string_view input,
                                          TemporalCache* cache = nullptr);
TemporalJson parse_time_json_with_profile(const ProfileMap<TimeProfile>& profiles, std::string_view locale,
                                          std::string_view profile, std::string_view input,
                                          TemporalCache* cache = nullptr);
TemporalJson parse_datetime_json_with_profile(const ProfileMap<DateTimeProfile>& profiles, std::string_view locale,
                                              std::string_view profile, std::string_view input,
                                              TemporalCache* cache = nullptr);

struct DateSegments {
  std::string_view year, month, day;
};

struct TimeSegments {
  std::string_view hour, minute;
  std::optional<std::string_view> second, day_period;
};

TemporalJson parse_date_segments_json_with_profile(const ProfileMap<DateProfile>& profiles, std::string_view locale,
                                                   std::string_view profile, const DateSegments& date,
                                                   TemporalCache* cache = nullptr);
TemporalJson parse_time_segments_json_with_profile(const ProfileMap<TimeProfile>& profiles, std::string_view locale,
                                                   std::string_view profile, const TimeSegments& time,
                                                   TemporalCache* cache = nullptr);
TemporalJson parse_datetime_segments_json_with_profile(const ProfileMap<DateTimeProfile>& profiles,
                                                       std::string_view locale, std::string_view profile,
                                                       const DateSegments& date, const TimeSegments& time,
                                                       TemporalCache* cache = nullptr);

}  // namespace zarvo::i18n
