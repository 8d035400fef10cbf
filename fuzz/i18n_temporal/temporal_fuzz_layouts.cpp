/*
 * Keeps one pool of parsers, built on the first call and shared by every later input. The fuzz
 * target picks a parser by byte, reads text with it and hands the validated result to the checks,
 * which abort on an impossible value and let a failure pass.
 */
#include "temporal_fuzz_layouts.hpp"

#include <cstdlib>
#include <memory>
#include <vector>

namespace zarvo::i18n::fuzzing {

TemporalParser& parser_for(uint8_t selector) {
  static const std::vector<std::unique_ptr<TemporalParser>> parsers = [] {
    std::vector<std::unique_ptr<TemporalParser>> built;
    for (const char* locale : {"zh-Hant", "ar-SA", "th", "fa", "en"}) {
      for (TemporalKind kind : {TemporalKind::kDate, TemporalKind::kTime, TemporalKind::kDateTime}) {
        for (FormatLength length : {FormatLength::kShort, FormatLength::kMedium, FormatLength::kLong}) {
          uint64_t probes = 0;
          auto parser = build_temporal_parser({kind, InputMode::kStrictText, length, 1950}, locale, "fuzz", probes);
          // A combination that fails to build is skipped, which shifts the index of every later
          // parser.
          if (auto* ready = std::get_if<std::unique_ptr<TemporalParser>>(&parser)) built.push_back(std::move(*ready));
        }
      }
    }
    // An empty pool would make the modulo below divide by zero.
    if (built.empty()) std::abort();
    return built;
  }();
  // With all 45 built, selector 47 gives index 2, the long zh-Hant date.
  return *parsers[selector % parsers.size()];
}

bool holds_bidi_control(std::string_view text) {
  // U+202A..U+202E (E2 80 AA..AE) and U+2066..U+2069 (E2 81 A6..A9).
  for (size_t i = 0; i + 2 < text.size(); ++i) {
    // Plain char may be signed, so an uncast 0xE2 byte could compare as negative.
    if (static_cast<unsigned char>(text[i]) != 0xE2) continue;
    const auto second = static_cast<unsigned char>(text[i + 1]);
    const auto third = static_cast<unsigned char>(text[i + 2]);
    if ((second == 0x80 && third >= 0xAA && third <= 0xAE) || (second == 0x81 && third >= 0xA6 && third <= 0xA9)) {
      return true;
    }
  }
  return false;
}

void check_date(const FieldRead<IsoDate>& read) {
  if (const auto* date = std::get_if<IsoDate>(&read)) {
    // The month is tested first, so days_in_month only sees 1 to 12.
    if (date->year < 1 || date->year > 9999 || date->month < 1 || date->month > 12 || date->day < 1 ||
        date->day > days_in_month(date->year, date->month)) {
      std::abort();
    }
  }
}

void check_time(const FieldRead<WallTime>& read) {
  if (const auto* time = std::get_if<WallTime>(&read)) {
    if (time->hour > 23 || time->minute > 59 || time->second > 59 || time->nanosecond != 0) std::abort();
  }
}

}  // namespace zarvo::i18n::fuzzing
