/*
 * Learns how a formatter writes dates and times by taking one probe apart, then writes later
 * values from the learned pieces without calling ICU. `learn` reads the ten digits first, since
 * widths and numeric months are judged against them, then turns the probe's parts and the gaps
 * between them into pieces, collects the names, and replays a table of check values. A mismatch or
 * an unsupported field gives no layout. `write` walks the pieces in order and reads only what
 * `learn` stored.
 */
#include "i18n/format/temporal_fast_layout.hpp"

#include <unicode/numfmt.h>

#include <string_view>

#include "i18n/format/temporal_formatter.hpp"

namespace zarvo::i18n {

namespace {

// Month, day, hour, minute and second are different single digits, so padding shows and a numeric
// month can be told from a name by its digit 2.
constexpr IsoDate kProbeDate{2001, 2, 3};
constexpr WallTime kProbeTime{4, 5, 6, 0};

std::optional<FormattedTemporal> formatted(TemporalFormatter& formatter, const IsoDate& date, const WallTime& time) {
  auto result = formatter.format(date, time);
  if (auto* text = std::get_if<FormattedTemporal>(&result)) return std::move(*text);
  return std::nullopt;
}

// The view points into `formatted.text`, so it must not outlive that object.
std::string_view text_of(const FormattedTemporal& formatted, const TemporalPart& part) {
  return std::string_view(formatted.text).substr(part.start, part.end - part.start);
}

// The text of the part of `field` at `index` among the parts.
std::optional<std::string> part_at(const FormattedTemporal& formatted, size_t index, UDateFormatField field) {
  if (index >= formatted.parts.size() || formatted.parts[index].field != field) return std::nullopt;
  return std::string(text_of(formatted, formatted.parts[index]));
}

}  // namespace

// Digits are collected from the last to the first and written in reverse. The width is only a
// minimum: 5 at width 2 gives "05", 12 at width 1 gives "12", and 0 still gives one digit.
void FastTemporalLayout::write_number(uint32_t value, uint8_t width, std::string& out) const {
  char ascii[12];
  int length = 0;
  do {
    ascii[length++] = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value > 0);
  for (int pad = length; pad < width; ++pad) out += digits_[0];
  while (length > 0) out += digits_[static_cast<size_t>(ascii[--length] - '0')];
}

bool FastTemporalLayout::write(const IsoDate& date, const WallTime& time, std::string& out) const {
  // This test comes before the first append, which is what leaves `out` untouched on false. The
  // year range also keeps a full year at four digits, so it needs no padding.
  if (date.year < 1000 || date.year > 9999 || time.second > 59) return false;
  for (const Piece& piece : pieces_) {
    switch (piece.kind) {
      case PieceKind::kLiteral: out += piece.literal; break;
      case PieceKind::kYear: write_number(static_cast<uint32_t>(date.year), piece.width, out); break;
      case PieceKind::kYearTwoDigits: write_number(static_cast<uint32_t>(date.year % 100), 2, out); break;
      case PieceKind::kMonth: write_number(date.month, piece.width, out); break;
      // The month must be 1 to 12, as it indexes the table unchecked.
      case PieceKind::kMonthName: out += month_names_[date.month - 1u]; break;
      case PieceKind::kDay: write_number(date.day, piece.width, out); break;
      case PieceKind::kMinute: write_number(time.minute, piece.width, out); break;
      case PieceKind::kSecond: write_number(time.second, piece.width, out); break;
      case PieceKind::kDayPeriod: out += day_periods_[time.hour >= 12 ? 1 : 0]; break;
      case PieceKind::kHour: {
        uint32_t shown = time.hour;
        // Midnight and noon are the edge cases: hour 0 shows as 12, 0 or 24 in the 12, 11 and 24
        // cycles, and hour 12 as 12, 0 or 12; the 23 cycle shows the hour unchanged.
        if (piece.cycle == HourCycle::kH12) shown = time.hour % 12 == 0 ? 12 : time.hour % 12;
        else if (piece.cycle == HourCycle::kH11) shown = time.hour % 12;
        else if (piece.cycle == HourCycle::kH24) shown = time.hour == 0 ? 24 : time.hour;
        write_number(shown, piece.width, out);
        break;
      }
    }
  }
  return true;
}

std::optional<FastTemporalLayout> FastTemporalLayout::learn(TemporalFormatter& formatter) {
  // `write` puts the ISO year, month and day straight into the text, which holds only for this
  // calendar.
  if (std::string_view(formatter.calendar().getType()) != "gregorian") return std::nullopt;
  FastTemporalLayout layout;
  const icu::NumberFormat* numbers = formatter.icu_format().getNumberFormat();
  if (!numbers) return std::nullopt;
  for (int32_t d = 0; d < 10; ++d) {
    icu::UnicodeString digit;
    numbers->format(d, digit);
    digit.toUTF8String(layout.digits_[static_cast<size_t>(d)]);
  }
  const auto probe = formatted(formatter, kProbeDate, kProbeTime);
  if (!probe) return std::nullopt;
  // Numeric widths: a single-digit value shows its width; a four-digit
  // year shown as two digits is a two-digit year.
  uint32_t cursor = 0;
  for (const TemporalPart& part : probe->parts) {
    // Parts must be in text order without overlap, because each gap before a part becomes a
    // literal.
    if (part.start < cursor) return std::nullopt;
    if (part.start > cursor) layout.pieces_.push_back({PieceKind::kLiteral, 0, HourCycle::kH23, probe->text.substr(cursor, part.start - cursor)});
    cursor = part.end;
    const std::string_view text = text_of(*probe, part);
    auto numeric = [&](PieceKind kind) {
      // Sizes are in UTF-8 bytes, so they are divided by the bytes of one digit: an Arabic-Indic
      // "٠٣" has 4 bytes at 2 each, giving width 2. The `max` prevents a division by zero for an
      // empty digit.
      layout.pieces_.push_back({kind, static_cast<uint8_t>(text.size() / std::max<size_t>(layout.digits_[0].size(), 1)), HourCycle::kH23, {}});
    };
    switch (part.field) {
      case UDAT_YEAR_FIELD:
        if (text.size() == 2 * layout.digits_[0].size()) layout.pieces_.push_back({PieceKind::kYearTwoDigits, 2, HourCycle::kH23, {}});
        else layout.pieces_.push_back({PieceKind::kYear, 1, HourCycle::kH23, {}});
        break;
      case UDAT_MONTH_FIELD:
      case UDAT_STANDALONE_MONTH_FIELD:
        // "2" and "02" are numeric months; other text, such as "Feb", is taken as a name.
        if (text == layout.digits_[2] || text == layout.digits_[0] + layout.digits_[2]) numeric(PieceKind::kMonth);
        else layout.pieces_.push_back({PieceKind::kMonthName, 0, HourCycle::kH23, {}});
        break;
      case UDAT_DATE_FIELD: numeric(PieceKind::kDay); break;
      case UDAT_MINUTE_FIELD: numeric(PieceKind::kMinute); break;
      case UDAT_SECOND_FIELD: numeric(PieceKind::kSecond); break;
      case UDAT_AM_PM_FIELD: layout.pieces_.push_back({PieceKind::kDayPeriod, 0, HourCycle::kH23, {}}); break;
      case UDAT_HOUR_OF_DAY0_FIELD:
      case UDAT_HOUR_OF_DAY1_FIELD:
      case UDAT_HOUR1_FIELD:
      case UDAT_HOUR0_FIELD: {
        numeric(PieceKind::kHour);
        layout.pieces_.back().cycle = part.field == UDAT_HOUR_OF_DAY0_FIELD ? HourCycle::kH23
                                      : part.field == UDAT_HOUR_OF_DAY1_FIELD ? HourCycle::kH24
                                      : part.field == UDAT_HOUR1_FIELD       ? HourCycle::kH12
                                                                             : HourCycle::kH11;
        break;
      }
      default: return std::nullopt;
    }
  }
  if (cursor < probe->text.size()) layout.pieces_.push_back({PieceKind::kLiteral, 0, HourCycle::kH23, probe->text.substr(cursor)});
  // Names: every month, and the day period before and after noon, cut at
  // the same part index as in the probe.
  for (size_t index = 0; index < probe->parts.size(); ++index) {
    const UDateFormatField field = probe->parts[index].field;
    if (field == UDAT_MONTH_FIELD || field == UDAT_STANDALONE_MONTH_FIELD) {
      // Only the month differs from the probe, so the part index should still match, and `part_at`
      // rejects the layout if it doesn't. There is one name table: if a pattern shows two
      // different month forms, the later overwrites the earlier and the checks below refuse the
      // layout.
      for (uint8_t month = 1; month <= 12; ++month) {
        const auto written = formatted(formatter, IsoDate{2001, month, 3}, kProbeTime);
        auto name = written ? part_at(*written, index, field) : std::nullopt;
        if (!name) return std::nullopt;
        layout.month_names_[month - 1u] = std::move(*name);
      }
    } else if (field == UDAT_AM_PM_FIELD) {
      for (uint8_t half = 0; half < 2; ++half) {
        // Hours 4 and 16 give the morning and afternoon names.
        const auto written = formatted(formatter, kProbeDate, WallTime{static_cast<uint8_t>(4 + 12 * half), 5, 6, 0});
        auto name = written ? part_at(*written, index, field) : std::nullopt;
        if (!name) return std::nullopt;
        layout.day_periods_[half] = std::move(*name);
      }
    }
  }
  // ICU is the judge: every check value must come out byte for byte.
  std::vector<std::pair<IsoDate, WallTime>> checks;
  // 2024 is a leap year, so the 29th exists in all twelve months.
  for (uint8_t month = 1; month <= 12; ++month) checks.push_back({IsoDate{2024, month, 29}, WallTime{}});
  // All 24 hours are tried, which catches a wrong hour cycle and day periods that change at other
  // times than noon.
  for (uint8_t hour = 0; hour < 24; ++hour) checks.push_back({IsoDate{1987, 11, 23}, WallTime{hour, 5, 9, 0}});
  // These cover both ends of the year range and two-digit values in every numeric field.
  checks.push_back({IsoDate{1000, 1, 1}, WallTime{12, 0, 0, 0}});
  checks.push_back({IsoDate{9999, 12, 31}, WallTime{23, 59, 59, 0}});
  checks.push_back({IsoDate{2010, 10, 10}, WallTime{10, 10, 10, 0}});
  for (const auto& [date, time] : checks) {
    const auto written = formatted(formatter, date, time);
    std::string ours;
    if (!written || !layout.write(date, time, ours) || ours != written->text) return std::nullopt;
  }
  return layout;
}

}  // namespace zarvo::i18n
