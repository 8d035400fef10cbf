// Gregorian dates and times written without ICU, from a layout learned of
// ICU's own output: literal texts, numeric fields with the widths that
// single-digit probes show, the twelve month names, AM and PM, in the
// formatter's digits. A layout is kept only when it writes exactly what ICU
// writes for a table of check values; ICU keeps everything else (other
// calendars, flexible day periods, weekdays, eras, zones, years outside
// 1000–9999 and leap seconds).
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "i18n/format/temporal_values.hpp"

namespace zarvo::i18n {

class TemporalFormatter;

class FastTemporalLayout {
 public:
  // Nothing when the formatter's output cannot be replayed exactly.
  static std::optional<FastTemporalLayout> learn(TemporalFormatter& formatter);

  // False (and `out` untouched) for a value the layout does not cover.
  bool write(const IsoDate& date, const WallTime& time, std::string& out) const;

 private:
  enum class PieceKind : uint8_t { kLiteral, kYear, kYearTwoDigits, kMonth, kMonthName, kDay, kHour, kMinute, kSecond, kDayPeriod };
  enum class HourCycle : uint8_t { kH11, kH12, kH23, kH24 };
  struct Piece {
    PieceKind kind = PieceKind::kLiteral;
    uint8_t width = 1;
    HourCycle cycle = HourCycle::kH23;
    std::string literal;
  };

  void write_number(uint32_t value, uint8_t width, std::string& out) const;

  std::vector<Piece> pieces_;
  std::array<std::string, 10> digits_;
  std::array<std::string, 12> month_names_;
  std::array<std::string, 2> day_periods_;  // AM, PM
};

}  // namespace zarvo::i18n
