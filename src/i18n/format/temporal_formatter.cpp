/*
 * Builds and drives one ICU date formatter whose calendar is set from a wall clock as if it were
 * GMT time. After create, format_text uses the learned fast layout when that accepts the value and
 * ICU otherwise. Where a zone is named, the pattern carries a placeholder and the name is put in
 * last, so the zone never shifts the clock shown. Formatting through ICU changes the formatter's
 * one calendar, so two threads must not use the same formatter at once.
 */
#include "i18n/format/temporal_formatter.hpp"

#include <unicode/fpositer.h>
#include <unicode/gregocal.h>
#include <unicode/numfmt.h>
#include <unicode/utf16.h>

#include <algorithm>

namespace zarvo::i18n {

namespace {

// ICU's earliest instant (its calendars refuse anything before it).
constexpr double kEarliestInstant = -184303902528000000.0;

// The nanoseconds are cut, not rounded, to whole milliseconds: 01:02:03.999999999 gives 3723 *
// 1000 + 999 = 3723999.
double millis_of(const WallTime& time) {
  return ((time.hour * 60.0 + time.minute) * 60.0 + time.second) * 1000.0 + time.nanosecond / 1'000'000;
}

// Where a zone is named, the pattern writes this private-use character.
constexpr char16_t kZonePlaceholder = u'\uE000';
// The same character as three UTF-8 bytes, which format_zoned looks for in the finished text; the
// two constants must change together.
constexpr std::string_view kZonePlaceholderUtf8 = "\xEE\x80\x80";

// The pattern with its zone letters (outside quotes) replaced by the
// placeholder.
icu::UnicodeString with_zone_placeholder(const icu::UnicodeString& pattern) {
  icu::UnicodeString out;
  bool quoted = false;
  // A doubled quote flips the state twice and so leaves it as it was. Only the first z of a run
  // writes, so the four letters in HH:mm zzzz become one placeholder.
  for (int32_t i = 0; i < pattern.length(); ++i) {
    const char16_t c = pattern.charAt(i);
    if (c == u'\'') quoted = !quoted;
    if (!quoted && c == u'z') {
      if (i == 0 || pattern.charAt(i - 1) != u'z') out.append(kZonePlaceholder);
      continue;
    }
    out.append(c);
  }
  return out;
}

}  // namespace

bool is_zone_field(UDateFormatField field) {
  switch (field) {
    case UDAT_TIMEZONE_FIELD:
    case UDAT_TIMEZONE_RFC_FIELD:
    case UDAT_TIMEZONE_GENERIC_FIELD:
    case UDAT_TIMEZONE_SPECIAL_FIELD:
    case UDAT_TIMEZONE_LOCALIZED_GMT_OFFSET_FIELD:
    case UDAT_TIMEZONE_ISO_FIELD:
    case UDAT_TIMEZONE_ISO_LOCAL_FIELD: return true;
    default: return false;
  }
}

// For example, a, é and an emoji make four UTF-16 units and seven bytes, giving offsets 0, 1, 3,
// 3, 7. The last entry is the end of the text, so exclusive ends can be looked up too.
std::string utf8_with_offsets(const icu::UnicodeString& text, std::vector<uint32_t>& offsets) {
  std::string out;
  text.toUTF8String(out);
  offsets.assign(static_cast<size_t>(text.length()) + 1, 0);
  uint32_t bytes = 0;
  for (int32_t i = 0; i < text.length(); ++i) {
    offsets[static_cast<size_t>(i)] = bytes;
    const char16_t unit = text.charAt(i);
    if (U16_IS_LEAD(unit) && i + 1 < text.length() && U16_IS_TRAIL(text.charAt(i + 1))) {
      // An index inside a surrogate pair maps to the start of its character, not into the middle
      // of the four bytes.
      offsets[static_cast<size_t>(i) + 1] = bytes;
      bytes += 4;
      ++i;
    } else {
      // A lone surrogate counts three bytes, the size of the U+FFFD that toUTF8String writes for
      // it.
      bytes += unit < 0x80 ? 1 : unit < 0x800 ? 2 : 3;
    }
  }
  offsets.back() = bytes;
  return out;
}

std::variant<std::unique_ptr<TemporalFormatter>, IcuFailure> TemporalFormatter::create(const icu::Locale& locale,
                                                                                        TemporalKind kind,
                                                                                        FormatLength length,
                                                                                        TimeZoneNameStyle zone_name) {
  auto format = create_temporal_format(locale, kind, length, zone_name);
  if (auto* error = std::get_if<std::string>(&format)) return IcuFailure{std::move(*error)};
  std::unique_ptr<TemporalFormatter> formatter(new TemporalFormatter());
  formatter->locale_ = locale;
  formatter->format_ = std::get<std::unique_ptr<icu::SimpleDateFormat>>(std::move(format));
  formatter->format_->setTimeZone(*icu::TimeZone::getGMT());
  // Saved first, since applyPattern below takes the zone letters out of the format.
  formatter->format_->toPattern(formatter->zoned_pattern_);
  if (zone_name != TimeZoneNameStyle::kNone) {
    UErrorCode status = U_ZERO_ERROR;
    formatter->zone_style_ = zone_name;
    formatter->zone_names_.reset(icu::TimeZoneFormat::createInstance(locale, status));
    if (U_FAILURE(status) || !formatter->zone_names_) return IcuFailure{std::string(u_errorName(status))};
    formatter->format_->applyPattern(with_zone_placeholder(formatter->zoned_pattern_));
  }
  formatter->calendar_.reset(formatter->format_->getCalendar()->clone());
  if (!formatter->calendar_) return IcuFailure{std::string("U_MEMORY_ALLOCATION_ERROR")};
  formatter->calendar_->setTimeZone(*icu::TimeZone::getGMT());
  // The cast also reaches ICU's subclasses, such as the Buddhist and Japanese calendars. With the
  // default change date, ISO 1582-10-14 would show as 4 October 1582.
  if (auto* gregorian = dynamic_cast<icu::GregorianCalendar*>(formatter->calendar_.get())) {
    UErrorCode status = U_ZERO_ERROR;
    gregorian->setGregorianChange(kEarliestInstant, status);
    if (U_FAILURE(status)) return IcuFailure{std::string(u_errorName(status))};
  }
  return formatter;
}

bool TemporalFormatter::set_wall_clock(icu::Calendar& calendar, const IsoDate& date, double millis) {
  UErrorCode status = U_ZERO_ERROR;
  // setTime counts from 1970-01-01, so 01:00 on 1970-01-02 is 86400000 + 3600000 = 90000000.
  const double day = static_cast<double>(iso_day_number(date.year, date.month, date.day));
  calendar.setTime(day * static_cast<double>(kMillisPerDay) + millis, status);
  return U_SUCCESS(status);
}

std::variant<FormattedTemporal, IcuFailure> TemporalFormatter::format_calendar(icu::Calendar& calendar) {
  UErrorCode status = U_ZERO_ERROR;
  icu::UnicodeString text;
  icu::FieldPositionIterator positions;
  format_->format(calendar, text, &positions, status);
  if (U_FAILURE(status)) return IcuFailure{std::string(u_errorName(status))};
  FormattedTemporal out;
  std::vector<uint32_t> offsets;
  out.text = utf8_with_offsets(text, offsets);
  icu::FieldPosition position;
  while (positions.next(position)) {
    const int32_t begin = position.getBeginIndex();
    const int32_t end = position.getEndIndex();
    // Keeps both lookups below within offsets, which has length + 1 entries, so an end equal to
    // the length is allowed.
    if (begin < 0 || end < begin || end > text.length()) return IcuFailure{std::string("U_INTERNAL_PROGRAM_ERROR")};
    out.parts.push_back(TemporalPart{static_cast<UDateFormatField>(position.getField()),
                                     offsets[static_cast<size_t>(begin)], offsets[static_cast<size_t>(end)]});
  }
  return out;
}

std::variant<FormattedTemporal, IcuFailure> TemporalFormatter::format(const IsoDate& date, const WallTime& time) {
  // Second 60 given to the calendar would roll over: 23:59:60 would show as 00:00:00 of the next
  // day.
  const bool leap_second = time.second == 60;
  WallTime shown = time;
  if (leap_second) shown.second = 59;
  if (!set_wall_clock(*calendar_, date, millis_of(shown))) return IcuFailure{std::string("U_ILLEGAL_ARGUMENT_ERROR")};
  auto formatted = format_calendar(*calendar_);
  auto* out = std::get_if<FormattedTemporal>(&formatted);
  if (!out || !leap_second) return formatted;
  for (auto& part : out->parts) {
    // A pattern without seconds has no such field, and the text stays that of second 59.
    if (part.field != UDAT_SECOND_FIELD) continue;
    const icu::NumberFormat* digits = format_->getNumberFormatForField(u's');
    if (!digits) digits = format_->getNumberFormat();
    icu::UnicodeString sixty;
    digits->format(static_cast<int32_t>(60), sixty);
    std::string written;
    sixty.toUTF8String(written);
    // Signed, because the text can shrink: in Chinese numerals 59 takes nine bytes and 60 takes
    // six, so this is -3.
    const auto grown = static_cast<int64_t>(written.size()) - static_cast<int64_t>(part.end - part.start);
    out->text.replace(part.start, part.end - part.start, written);
    for (auto& later : out->parts) {
      if (later.start >= part.end) later.start = static_cast<uint32_t>(later.start + grown);
      if (later.end >= part.end) later.end = static_cast<uint32_t>(later.end + grown);
    }
    break;
  }
  return formatted;
}

void TemporalFormatter::learn_fast_layout() {
  if (fast_learned_) return;
  // Set before learning, so a second call does nothing even where the first left no layout.
  fast_learned_ = true;
  fast_ = FastTemporalLayout::learn(*this);
}

std::variant<std::string, IcuFailure> TemporalFormatter::format_text(const IsoDate& date, const WallTime& time) {
  std::string text;
  // When write refuses the value, whatever it left in text is dropped and ICU starts on a string
  // of its own.
  if (fast_ && fast_->write(date, time, text)) return text;
  auto formatted = format(date, time);
  if (auto* failure = std::get_if<IcuFailure>(&formatted)) return std::move(*failure);
  return std::move(std::get<FormattedTemporal>(formatted).text);
}

std::variant<std::string, IcuFailure> TemporalFormatter::format_zoned(const IsoDate& date, const WallTime& time,
                                                                      const icu::TimeZone& zone,
                                                                      int64_t epoch_seconds,
                                                                      const icu::UnicodeString& gmt_offset_name) {
  auto wall = format_text(date, time);
  if (auto* error = std::get_if<IcuFailure>(&wall)) return std::move(*error);
  std::string& text = std::get<std::string>(wall);
  const size_t at = text.find(kZonePlaceholderUtf8);
  if (at == std::string::npos || !zone_names_) return std::move(text);
  icu::UnicodeString name = gmt_offset_name;
  // The instant decides only the name, such as standard or summer time.
  if (name.isEmpty()) {
    // Instants beyond ±8.64e12 s (JavaScript's range, well inside ICU's)
    // are named as at that bound.
    constexpr int64_t kBound = 8'640'000'000'000;
    // Clamped before scaling: the bound gives 8.64e15 ms, below 2^53, so the double is exact.
    const double instant = static_cast<double>(std::clamp(epoch_seconds, -kBound, kBound)) * 1000.0;
    zone_names_->format(zone_style_ == TimeZoneNameStyle::kLong ? UTZFMT_STYLE_SPECIFIC_LONG
                                                                : UTZFMT_STYLE_SPECIFIC_SHORT,
                        zone, instant, name, nullptr);
  }
  std::string written;
  name.toUTF8String(written);
  text.replace(at, kZonePlaceholderUtf8.size(), written);
  return std::move(text);
}

}  // namespace zarvo::i18n
