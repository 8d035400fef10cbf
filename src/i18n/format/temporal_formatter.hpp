// A profile's ICU date formatter, fed wall-clock values directly.
//
// ICU formats instants, so the formatter keeps its own calendar in GMT and
// sets it from the ISO day number (our arithmetic), never through ICU's
// lenient fields. Calendars of the Gregorian family would switch to Julian
// before 1582-10-15; the change date is moved to ICU's earliest instant so
// every date is proleptic Gregorian underneath. A leap second is formatted
// as second 59 and its field then written as 60 in the field's own digits.
//
// Parts are ICU's fields with their UTF-8 ranges in the text.
#pragma once

#include <unicode/calendar.h>
#include <unicode/locid.h>
#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>
#include <unicode/tzfmt.h>
#include <unicode/udat.h>

#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "i18n/format/temporal_fast_layout.hpp"
#include "i18n/format/temporal_patterns.hpp"
#include "i18n/format/temporal_values.hpp"

namespace zarvo::i18n {

struct TemporalPart {
  UDateFormatField field = UDAT_FIELD_COUNT;
  uint32_t start = 0;
  uint32_t end = 0;
};

struct FormattedTemporal {
  std::string text;
  std::vector<TemporalPart> parts;  // in text order
};

// ICU's error name.
struct IcuFailure {
  std::string name;
};

// The date a time of day is formatted on (no time pattern shows it).
inline constexpr IsoDate kTimeOfDayDate{2026, 8, 10};

bool is_zone_field(UDateFormatField field);

class TemporalFormatter {
 public:
  // ICU's error name when the locale's data cannot build it.
  static std::variant<std::unique_ptr<TemporalFormatter>, IcuFailure> create(const icu::Locale& locale,
                                                                              TemporalKind kind, FormatLength length,
                                                                              TimeZoneNameStyle zone_name);

  // The wall clock as given; zone fields, if any, name GMT.
  std::variant<FormattedTemporal, IcuFailure> format(const IsoDate& date, const WallTime& time);

  // The text alone: through the learned fast layout when there is one and
  // it covers the value, else through ICU.
  std::variant<std::string, IcuFailure> format_text(const IsoDate& date, const WallTime& time);
  // Learns the fast layout (once; formatters for output only).
  void learn_fast_layout();
  bool has_fast_layout() const { return fast_.has_value(); }

  // The wall clock as given with the name that `zone` has at `epoch_seconds`
  // written where the pattern names the zone; `gmt_offset_name`, when not
  // empty, is written there instead. (A formatter that names a zone writes
  // its wall clock with a placeholder at the zone field; the name is ICU's
  // zone format of the pattern's style.)
  std::variant<std::string, IcuFailure> format_zoned(const IsoDate& date, const WallTime& time,
                                                      const icu::TimeZone& zone, int64_t epoch_seconds,
                                                      const icu::UnicodeString& gmt_offset_name);
  // The pattern as ICU would format it in a zone (with the zone letters).
  const icu::UnicodeString& zoned_pattern() const { return zoned_pattern_; }
  const icu::TimeZoneFormat* zone_names() const { return zone_names_.get(); }

  // The formatter's calendar in GMT, proleptic Gregorian underneath; its
  // state is the caller's between calls.
  icu::Calendar& calendar() { return *calendar_; }
  const icu::SimpleDateFormat& icu_format() const { return *format_; }
  const icu::Locale& locale() const { return locale_; }

  // Sets `calendar` to midnight GMT of the ISO date plus `millis`.
  static bool set_wall_clock(icu::Calendar& calendar, const IsoDate& date, double millis);

 private:
  TemporalFormatter() = default;
  std::variant<FormattedTemporal, IcuFailure> format_calendar(icu::Calendar& calendar);

  icu::Locale locale_;
  std::unique_ptr<icu::SimpleDateFormat> format_;
  std::unique_ptr<icu::Calendar> calendar_;
  std::optional<FastTemporalLayout> fast_;
  bool fast_learned_ = false;
  TimeZoneNameStyle zone_style_ = TimeZoneNameStyle::kNone;
  icu::UnicodeString zoned_pattern_;
  std::unique_ptr<icu::TimeZoneFormat> zone_names_;
};

// UTF-8 of `text` with the UTF-8 offset of every UTF-16 index (size
// length + 1).
std::string utf8_with_offsets(const icu::UnicodeString& text, std::vector<uint32_t>& offsets);

}  // namespace zarvo::i18n
