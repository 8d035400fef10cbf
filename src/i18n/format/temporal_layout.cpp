/*
 * Learns how a locale writes dates and times by formatting known moments and inspecting the parts
 * that come back. The build first loads the digits and the formatter, then formats one probe, cuts
 * its text into fields and separators, and finally formats more probes to gather month names, day
 * periods and hours. One calendar, owned by the formatter, serves both the formatting and the year
 * arithmetic, and each use moves it. Values that describe a probe are therefore read from it right
 * after that probe is formatted. The shown-year offset has to be known before a year can be
 * converted in either direction. The first step that fails ends the build with its error.
 */
#include "i18n/format/temporal_layout.hpp"

#include <unicode/calendar.h>

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "i18n/format/format_checks.hpp"
#include "i18n/format/number_input.hpp"
#include "i18n/format/number_parser_data.hpp"

namespace zarvo::i18n {

namespace {

// The probes: 1987-11-23 13:47:59 for the layout; every day of 2024 at
// 13:47:59 for month names; the 24 hours at HH:05:09 on 2026-08-10, then
// its midnight and noon, for day periods and hours.
constexpr IsoDate kLayoutDate{1987, 11, 23};
constexpr WallTime kLayoutTime{13, 47, 59, 0};

// At most one of the two members is set. Both empty means the part is passed over without an
// error, while a word in `unsupported` makes the whole layout refused and is quoted in the
// message.
struct FieldKind {
  std::optional<TemporalField> field;  // none: skipped (an era)
  std::string_view unsupported;        // set for a field input cannot take
};

// Several formatter fields fold into one input field: the four hour styles are all the hour, and
// the three day period styles are all the day period. The differences between them are recovered
// later from what the probes write, not from the field's kind.
FieldKind kind_of(UDateFormatField field) {
  switch (field) {
    case UDAT_YEAR_FIELD: return {TemporalField::kYear, {}};
    case UDAT_MONTH_FIELD:
    case UDAT_STANDALONE_MONTH_FIELD: return {TemporalField::kMonth, {}};
    case UDAT_DATE_FIELD: return {TemporalField::kDay, {}};
    case UDAT_HOUR1_FIELD:
    case UDAT_HOUR0_FIELD:
    case UDAT_HOUR_OF_DAY1_FIELD:
    case UDAT_HOUR_OF_DAY0_FIELD: return {TemporalField::kHour, {}};
    case UDAT_MINUTE_FIELD: return {TemporalField::kMinute, {}};
    case UDAT_SECOND_FIELD: return {TemporalField::kSecond, {}};
    case UDAT_AM_PM_FIELD:
    case UDAT_AM_PM_MIDNIGHT_NOON_FIELD:
    case UDAT_FLEXIBLE_DAY_PERIOD_FIELD: return {TemporalField::kDayPeriod, {}};
    case UDAT_ERA_FIELD: return {std::nullopt, {}};
    case UDAT_DAY_OF_WEEK_FIELD:
    case UDAT_DOW_LOCAL_FIELD:
    case UDAT_STANDALONE_DAY_FIELD: return {std::nullopt, "weekday"};
    case UDAT_FRACTIONAL_SECOND_FIELD: return {std::nullopt, "fractionalSecond"};
    case UDAT_RELATED_YEAR_FIELD: return {std::nullopt, "relatedYear"};
    case UDAT_YEAR_NAME_FIELD: return {std::nullopt, "yearName"};
    case UDAT_EXTENDED_YEAR_FIELD: return {std::nullopt, "extendedYear"};
    case UDAT_QUARTER_FIELD:
    case UDAT_STANDALONE_QUARTER_FIELD: return {std::nullopt, "quarter"};
    case UDAT_DAY_OF_YEAR_FIELD: return {std::nullopt, "dayOfYear"};
    case UDAT_WEEK_OF_YEAR_FIELD:
    case UDAT_WEEK_OF_MONTH_FIELD:
    case UDAT_YEAR_WOY_FIELD:
    case UDAT_DAY_OF_WEEK_IN_MONTH_FIELD: return {std::nullopt, "week"};
    // Zone fields are tested after the switch, and whatever is left is refused as "unknown", so a
    // field this table does not list stops the build instead of passing as separator text.
    default: break;
  }
  if (is_zone_field(field)) return {std::nullopt, "timeZoneName"};
  return {std::nullopt, "unknown"};
}

std::string marks_removed(std::string_view text) { return without_bidi_marks(text).value_or(std::string(text)); }

// The value of `text` when it is made of the ten digits only.
std::optional<uint32_t> digits_value(std::string_view text, const TemporalDigits& digits) {
  if (text.empty()) return std::nullopt;
  uint32_t value = 0;
  size_t at = 0;
  while (at < text.size()) {
    bool matched = false;
    for (uint32_t d = 0; d < 10 && !matched; ++d) {
      const std::string& digit = digits[d];
      // An empty digit string would match at every position without moving `at`, and the loop
      // might not end.
      if (!digit.empty() && text.compare(at, digit.size(), digit) == 0) {
        value = value * 10 + d;
        at += digit.size();
        matched = true;
      }
    }
    // Checked after each digit, so `value` is at most 100000 before the next step and at most
    // 1000009 after it, which cannot overflow. "123456" passes the limit at its sixth digit and
    // counts as no number.
    if (!matched || value > 100000) return std::nullopt;
  }
  return value;
}

// The text of the first part of `formatted` of `field`'s kind, marks removed.
std::optional<std::string> part_text(const FormattedTemporal& formatted, TemporalField field) {
  for (const auto& part : formatted.parts) {
    if (kind_of(part.field).field == field) return marks_removed(formatted.text.substr(part.start, part.end - part.start));
  }
  return std::nullopt;
}

I18nError unsupported(std::string message) { return make_i18n_error("I18N_TEMPORAL_INPUT_UNSUPPORTED", std::move(message)); }

I18nError parts_failed() { return make_i18n_error("I18N_TEMPORAL_INPUT_DATA", "could not inspect temporal parts"); }

// Tells whether a field is typed as a run of digits, which matters where two fields touch. Only
// the month can go either way, so its answer comes from the caller.
bool is_numeric(TemporalField field, bool numeric_month) {
  if (field == TemporalField::kDayPeriod) return false;
  return field != TemporalField::kMonth || numeric_month;
}

// Walks all 366 days of 2024 instead of the twelve ISO months, because another calendar's months
// begin on other days. The month number comes from the formatter's calendar, which still stands on
// the day just formatted, so nothing may move the calendar between the two steps.
std::optional<I18nError> collect_month_names(TemporalParser& parser, TemporalKind kind, uint64_t& probe_formats) {
  std::vector<MonthNameEntry>& names = parser.layout.month_names;
  const int64_t first = iso_day_number(2024, 1, 1);
  for (int64_t day = first; day < first + 366; ++day) {
    ++probe_formats;
    auto formatted = parser.formatter->format(iso_date_of_day(day), kind == TemporalKind::kDate ? WallTime{} : kLayoutTime);
    if (!std::holds_alternative<FormattedTemporal>(formatted)) return parts_failed();
    auto name = part_text(std::get<FormattedTemporal>(formatted), TemporalField::kMonth);
    if (!name) continue;
    UErrorCode status = U_ZERO_ERROR;
    // The calendar counts months from 0, while the entries count from 1.
    const auto month = static_cast<uint8_t>(parser.formatter->calendar().get(UCAL_MONTH, status) + 1);
    if (U_FAILURE(status)) return parts_failed();
    // The entries stay sorted by the bytes of their names, which this search relies on. Inserting
    // can move the vector's storage, so `it` is taken again from the insertion.
    auto it = std::lower_bound(names.begin(), names.end(), *name,
                               [](const MonthNameEntry& entry, const std::string& key) { return entry.name < key; });
    if (it == names.end() || it->name != *name) it = names.insert(it, MonthNameEntry{*name, {}});
    // One name may stand for several months. If January, June and July were all written "J", the
    // single entry would end up with months 1, 6 and 7, each listed once although some thirty days
    // write it.
    if (std::find(it->months.begin(), it->months.end(), month) == it->months.end()) it->months.push_back(month);
  }
  return std::nullopt;
}

// Builds the day period list and the hour table together. In a layout that writes 13:05:09 with
// hour "1" and "PM", where "AM" was met first, "PM" is at index 1 and has key 2, so the hour entry
// is period 2, shown 1, hour 13. Key 0 means that no day period was written.
std::optional<I18nError> collect_day_periods_and_hours(TemporalParser& parser, uint64_t& probe_formats) {
  TemporalLayout& layout = parser.layout;
  std::vector<WallTime> probes;
  for (uint8_t hour = 0; hour < 24; ++hour) probes.push_back(WallTime{hour, 5, 9, 0});
  // Exact midnight and noon come after the 24 hours because a locale may have special words for
  // them that 00:05:09 and 12:05:09 do not show. Coming last, they add to the lists without
  // changing the keys already given.
  probes.push_back(WallTime{0, 0, 0, 0});
  probes.push_back(WallTime{12, 0, 0, 0});
  for (const WallTime& probe : probes) {
    ++probe_formats;
    auto formatted = parser.formatter->format(kTimeOfDayDate, probe);
    if (!std::holds_alternative<FormattedTemporal>(formatted)) return parts_failed();
    const auto& written = std::get<FormattedTemporal>(formatted);
    uint8_t period = 0;
    if (auto name = part_text(written, TemporalField::kDayPeriod)) {
      auto it = std::find_if(layout.day_periods.begin(), layout.day_periods.end(),
                             [&](const DayPeriodEntry& entry) { return entry.name == *name; });
      if (it == layout.day_periods.end()) {
        // The afternoon flag comes from the first probe that writes the name. A name met again on
        // the other side of noon keeps its first flag.
        layout.day_periods.push_back(DayPeriodEntry{*name, probe.hour >= 12});
        it = layout.day_periods.end() - 1;
      }
      // The key is the index plus one, so entries must not be reordered or removed once hours
      // refer to them.
      period = static_cast<uint8_t>(it - layout.day_periods.begin() + 1);
    }
    auto hour_text = part_text(written, TemporalField::kHour);
    // A probe without a readable hour adds no hour entry, but its day period has already been
    // recorded above.
    if (!hour_text) continue;
    auto shown = digits_value(*hour_text, parser.digits);
    if (!shown || *shown > 99) continue;
    // The first hour probed for a period and shown number is the one kept. Midnight written just
    // like 00:05:09 therefore adds nothing.
    const bool known = std::any_of(layout.hours.begin(), layout.hours.end(), [&](const ShownHour& entry) {
      return entry.period == period && entry.shown == *shown;
    });
    if (!known) layout.add_hour(ShownHour{period, static_cast<uint8_t>(*shown), probe.hour});
  }
  return std::nullopt;
}

// The pattern's fields: each run of one letter outside quotes, with its
// length ("d MMM y" is d 1, M 3, y 1).
std::vector<std::pair<char16_t, int32_t>> pattern_fields(const icu::SimpleDateFormat& format) {
  icu::UnicodeString pattern;
  format.toPattern(pattern);
  std::vector<std::pair<char16_t, int32_t>> fields;
  bool quoted = false;
  for (int32_t i = 0; i < pattern.length(); ++i) {
    const char16_t c = pattern.charAt(i);
    // A doubled quote, which stands for a literal apostrophe, flips the flag twice and leaves it
    // as it was.
    if (c == u'\'') {
      quoted = !quoted;
    } else if (!quoted && ((c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z'))) {
      // The previous character is compared as well, so the same letter after a gap starts a new
      // field: "d-d" gives two fields of length 1, "dd" one of length 2. A field already in the
      // list means `i` is at least 1.
      if (!fields.empty() && fields.back().first == c && pattern.charAt(i - 1) == c) {
        ++fields.back().second;
      } else {
        fields.emplace_back(c, 1);
      }
    }
  }
  return fields;
}

// True when the pattern writes the month as text (three or more M or L),
// even where that text is made of digits for some months (dz writes
// November "༡༡" but December "12").
bool month_written_as_text(const icu::SimpleDateFormat& format) {
  const auto fields = pattern_fields(format);
  return std::any_of(fields.begin(), fields.end(), [](const auto& field) {
    return (field.first == u'M' || field.first == u'L') && field.second >= 3;
  });
}

// True when the pattern writes the year's last two digits only ("yy").
bool year_written_in_two_digits(const icu::SimpleDateFormat& format) {
  const auto fields = pattern_fields(format);
  return std::any_of(fields.begin(), fields.end(),
                     [](const auto& field) { return field.first == u'y' && field.second == 2; });
}

// The ISO day number on which the calendar year `year` (as written) begins.
std::optional<int64_t> year_start_day(TemporalParser& parser, int64_t year) {
  // Moves the shared calendar and needs `shown_year_offset` to be set. In the Buddhist calendar
  // the offset is 543, so the written year 2543 is set as extended year 2000. Clearing first keeps
  // fields of an earlier date or time out of the result.
  icu::Calendar& calendar = parser.formatter->calendar();
  calendar.clear();
  calendar.set(UCAL_EXTENDED_YEAR, static_cast<int32_t>(year - parser.shown_year_offset));
  calendar.set(UCAL_MONTH, 0);
  calendar.set(UCAL_DATE, 1);
  UErrorCode status = U_ZERO_ERROR;
  const double millis = calendar.getTime(status);
  if (U_FAILURE(status)) return std::nullopt;
  // Rounding down keeps moments before 1970 on their own day: half a day before the epoch is day
  // -1, where a plain cast would give 0.
  return static_cast<int64_t>(std::floor(millis / static_cast<double>(kMillisPerDay)));
}

// A pattern of two-digit years read from `start` on: refused when the
// calendar's hundred years from the one holding January 1 of `start` end
// more than a day before the hundred ISO years do (the Islamic calendars',
// some 97 ISO years long), since the pattern then writes two dates of those
// ISO years alike and no reading gives both back. Solar calendars' hundred
// years are as long as ISO's, give or take a day.
std::optional<I18nError> check_two_digit_years(TemporalParser& parser, TemporalKind kind, int64_t base,
                                               int32_t start, std::string_view profile) {
  if (!year_written_in_two_digits(parser.formatter->icu_format())) return std::nullopt;
  const auto first = year_start_day(parser, base);
  const auto last = year_start_day(parser, base + 100);
  if (!first || !last) return parts_failed();
  const int64_t iso_hundred = iso_day_number(int64_t{start} + 100, 1, 1) - iso_day_number(start, 1, 1);
  // For a start of 2000 the ISO span is 36525 days. The Buddhist years 2543 to 2642 cover the same
  // 36525 and pass, while a hundred Islamic years cover about 35437 and are refused. The added 1
  // lets through a calendar with one leap day fewer.
  if (*last - *first + 1 >= iso_hundred) return std::nullopt;
  return make_i18n_error(
      "I18N_DATE_INPUT_TWO_DIGIT_YEAR",
      fmt::format("{} profile {} writes two-digit years, which the {} calendar repeats within the hundred years "
                  "from {}",
                  kind == TemporalKind::kDate ? "date" : "datetime", quoted(profile),
                  parser.formatter->calendar().getType(), start));
}

std::string_view kind_word(TemporalKind kind) {
  switch (kind) {
    case TemporalKind::kDate: return "date parser";
    case TemporalKind::kTime: return "time parser";
    case TemporalKind::kDateTime: return "datetime parser";
  }
  return "date parser";
}

}  // namespace

bool TemporalLayout::has(TemporalField field) const {
  return std::find(fields.begin(), fields.end(), field) != fields.end();
}

// Keeps the hour list and its bit sets in step, so hours should be added through here and not
// pushed directly. Period 2 with shown hour 1 sets bit 2 of `periods_with_hours` and bit 1 of
// `shown_hours_by_period[2]`.
void TemporalLayout::add_hour(const ShownHour& hour) {
  hours.push_back(hour);
  // A 64-bit mask has no bit for 64 or above, and shifting that far is undefined. Such a period is
  // in the list only, and a shown hour of 64 or more sets the bit of its period but none for the
  // hour.
  if (hour.period >= 64) return;
  if (shown_hours_by_period.size() <= hour.period) shown_hours_by_period.resize(hour.period + 1, 0);
  periods_with_hours |= uint64_t{1} << hour.period;
  if (hour.shown < 64) shown_hours_by_period[hour.period] |= uint64_t{1} << hour.shown;
}

// Finds where January 1 of `start` falls in the parser's calendar, leaving the calendar there. For
// 2000 the Persian calendar gives year 1378, month 10, day 11, so the hundred years begin partway
// through a calendar year, and month and day are kept to mark the place. The year is given as
// written, which needs `shown_year_offset` first.
std::optional<TemporalParser::TwoDigitYearBase> two_digit_year_base_of(TemporalParser& parser, int32_t start) {
  icu::Calendar& calendar = parser.formatter->calendar();
  UErrorCode status = U_ZERO_ERROR;
  if (!TemporalFormatter::set_wall_clock(calendar, IsoDate{start, 1, 1}, 0)) return std::nullopt;
  const int64_t base = calendar.get(UCAL_EXTENDED_YEAR, status) + parser.shown_year_offset;
  const int32_t month = calendar.get(UCAL_MONTH, status) + 1;
  const int32_t day = calendar.get(UCAL_DATE, status);
  // One check covers the three reads, since ICU calls do nothing once the status holds a failure.
  if (U_FAILURE(status)) return std::nullopt;
  return TemporalParser::TwoDigitYearBase{start, base, month, day};
}

// Takes ICU's calendar type and gives the name used in the error message. The match is exact, so
// "islamic-civil" and "islamic-umalqura" are not refused here.
std::optional<std::string_view> refused_calendar_name(std::string_view type) {
  if (type == "japanese") return "Japanese";
  if (type == "roc") return "Roc";
  if (type == "chinese") return "Chinese";
  if (type == "dangi") return "Dangi";
  if (type == "hebrew") return "Hebrew";
  if (type == "islamic" || type == "islamic-rgsa") return "HijriSimulatedMecca";
  return std::nullopt;
}

// Produces one more separator than fields: `separators[i]` stands before `fields[i]`, and the last
// one follows the final field. "23/11/1987" gives day, month and year with the separators "", "/",
// "/" and "".
std::variant<TemporalLayout, I18nError> inspect_temporal_layout(const FormattedTemporal& probe,
                                                                const TemporalDigits& digits,
                                                                std::string_view profile) {
  struct Kept {
    TemporalField field;
    uint32_t start;
    uint32_t end;
  };
  std::vector<Kept> kept;
  for (const auto& part : probe.parts) {
    const FieldKind kind = kind_of(part.field);
    if (!kind.unsupported.empty()) {
      return unsupported(fmt::format("temporal profile {} needs the unsupported field {}", quoted(profile),
                                     quoted(kind.unsupported)));
    }
    // A skipped era leaves its text to the separator around it: in "23 Nov 1987 AD" the closing
    // separator becomes " AD", which typed text then has to contain.
    if (kind.field) kept.push_back(Kept{*kind.field, part.start, part.end});
  }
  if (kept.empty()) return unsupported(fmt::format("temporal profile {} resolved no editable fields", quoted(profile)));
  // The walk below cuts the text from left to right, so the parts must be in text order whatever
  // order they were reported in.
  std::stable_sort(kept.begin(), kept.end(), [](const Kept& a, const Kept& b) {
    return a.start != b.start ? a.start < b.start : a.end < b.end;
  });
  TemporalLayout layout;
  uint32_t cursor = 0;
  for (const Kept& part : kept) {
    // Rules out overlapping, empty and out-of-range parts before any cutting. Without it,
    // `part.start - cursor` could wrap around and `substr` could throw.
    if (part.start < cursor || part.end <= part.start || part.end > probe.text.size()) {
      return make_i18n_error("I18N_TEMPORAL_INPUT_DATA",
                             fmt::format("temporal profile {} returned overlapping or invalid parts", quoted(profile)));
    }
    // Typed text loses its marks before it is read, so a separator that kept one could not match
    // it.
    layout.separators.push_back(marks_removed(std::string_view(probe.text).substr(cursor, part.start - cursor)));
    layout.fields.push_back(part.field);
    if (part.field == TemporalField::kMonth) {
      layout.numeric_month =
          digits_value(std::string_view(probe.text).substr(part.start, part.end - part.start), digits).has_value();
    }
    cursor = part.end;
  }
  layout.separators.push_back(marks_removed(std::string_view(probe.text).substr(cursor)));
  // Looks only between fields, as the first and last separators may be empty. Two digit fields
  // that touch, such as "1123", give no sign of where one ends, while a name beside a number can
  // be told apart. A separator made only of marks is empty by now and counts as none.
  for (size_t i = 1; i + 1 < layout.separators.size(); ++i) {
    if (layout.separators[i].empty() && is_numeric(layout.fields[i - 1], layout.numeric_month) &&
        is_numeric(layout.fields[i], layout.numeric_month)) {
      return unsupported(fmt::format("temporal profile {} has no visible separator between fields", quoted(profile)));
    }
  }
  return layout;
}

// The caller owns the parser returned, and an early return with an error frees the one being
// built. `probe_formats` is added to, not reset, and grows by one for each moment formatted: 1 for
// a numeric date, 27 for a time, 393 for a datetime with month names.
std::variant<std::unique_ptr<TemporalParser>, I18nError> build_temporal_parser(const TemporalParserSpec& spec,
                                                                               std::string_view locale_text,
                                                                               std::string_view profile,
                                                                               uint64_t& probe_formats) {
  auto read = read_format_locale(locale_text);
  if (auto* error = std::get_if<I18nError>(&read)) return std::move(*error);
  const icu::Locale locale = std::get<icu::Locale>(std::move(read));
  auto numbers = load_number_parser_data(locale, profile);
  if (auto* error = std::get_if<I18nError>(&numbers)) return std::move(*error);
  auto parser = std::make_unique<TemporalParser>();
  parser->digits = std::get<NumberParserData>(numbers).digits;
  parser->two_digit_year_start = spec.two_digit_year_start;
  auto built = TemporalFormatter::create(locale, spec.kind, spec.length, TimeZoneNameStyle::kNone);
  if (auto* failure = std::get_if<IcuFailure>(&built)) return format_data_error(kind_word(spec.kind), profile, failure->name);
  parser->formatter = std::get<std::unique_ptr<TemporalFormatter>>(std::move(built));

  // A time has no date fields, so its calendar does not matter and the date setup is skipped for
  // it here and below.
  if (spec.kind != TemporalKind::kTime) {
    if (auto refused = refused_calendar_name(parser->formatter->calendar().getType())) {
      return make_i18n_error("I18N_DATE_INPUT_CALENDAR",
                             fmt::format("date profile {} needs explicit era or leap-month fields for calendar {}",
                                         quoted(profile), *refused));
    }
  }

  ++probe_formats;
  auto probe = parser->formatter->format(spec.kind == TemporalKind::kTime ? kTimeOfDayDate : kLayoutDate,
                                         spec.kind == TemporalKind::kDate ? WallTime{} : kLayoutTime);
  if (!std::holds_alternative<FormattedTemporal>(probe)) return parts_failed();
  if (spec.kind != TemporalKind::kTime) {
    UErrorCode status = U_ZERO_ERROR;
    // The calendar still stands on the layout date from the format call above, so both years must
    // be read before it is moved. In the Buddhist calendar they are 2530 and 1987, which makes the
    // offset 543.
    const int32_t shown = parser->formatter->calendar().get(UCAL_YEAR, status);
    const int32_t extended = parser->formatter->calendar().get(UCAL_EXTENDED_YEAR, status);
    if (U_FAILURE(status)) return parts_failed();
    parser->shown_year_offset = shown - extended;
    if (!TemporalFormatter::set_wall_clock(parser->formatter->calendar(), IsoDate{9999, 12, 31}, 0)) return parts_failed();
    const int32_t last = parser->formatter->calendar().get(UCAL_EXTENDED_YEAR, status) + parser->shown_year_offset;
    if (U_FAILURE(status)) return parts_failed();
    // A calendar that runs behind ISO ends below 9999: the Persian one writes 9378 for ISO
    // 9999-12-31. `last_shown_year` is raised to 9999 there, while `calendar_last_year` keeps
    // 9378. The Buddhist calendar has 10542 in both.
    parser->last_shown_year = std::max(last, 9999);
    parser->calendar_last_year = last;
    icu::Calendar& calendar = parser->formatter->calendar();
    if (!TemporalFormatter::set_wall_clock(calendar, IsoDate{1, 1, 1}, 0)) return parts_failed();
    parser->first_shown_year = calendar.get(UCAL_EXTENDED_YEAR, status) + parser->shown_year_offset;
    if (!TemporalFormatter::set_wall_clock(calendar, IsoDate{2000, 1, 1}, 0)) return parts_failed();
    parser->modern_shown_year = calendar.get(UCAL_EXTENDED_YEAR, status) + parser->shown_year_offset;
    // These are the largest values any year of the calendar can have, not those of the current
    // date: 12 and 31 in Gregorian, 13 months in Coptic.
    parser->most_months = static_cast<uint8_t>(calendar.getMaximum(UCAL_MONTH) + 1);
    parser->most_days = static_cast<uint8_t>(calendar.getMaximum(UCAL_DATE));
    if (U_FAILURE(status)) return parts_failed();
    const std::string_view type = parser->formatter->calendar().getType();
    parser->iso_calendar = type == "gregorian" || type == "iso8601";
    // Must come after the offset is set, because both the base and the check convert written years
    // with it.
    if (spec.two_digit_year_start && !parser->iso_calendar) {
      parser->two_digit_year_base = two_digit_year_base_of(*parser, *spec.two_digit_year_start);
      if (parser->two_digit_year_base) {
        const int64_t base = parser->two_digit_year_base->base;
        if (auto refused = check_two_digit_years(*parser, spec.kind, base, *spec.two_digit_year_start, profile)) {
          return std::move(*refused);
        }
      }
    }
  }
  auto layout = inspect_temporal_layout(std::get<FormattedTemporal>(probe), parser->digits, profile);
  if (auto* error = std::get_if<I18nError>(&layout)) return std::move(*error);
  parser->layout = std::get<TemporalLayout>(std::move(layout));
  // The layout probe sees November only, and its name may be made of digits. The pattern decides
  // here, before the names are collected, because a month taken as numeric gets no name list.
  if (parser->layout.numeric_month && month_written_as_text(parser->formatter->icu_format())) {
    parser->layout.numeric_month = false;
  }
  const TemporalLayout& fields = parser->layout;

  // A date needs year, month and day in either mode. A time or datetime has its required fields
  // checked only for strict text, and the other modes accept whatever the layout resolved.
  const bool text = spec.mode == InputMode::kStrictText;
  if (spec.kind == TemporalKind::kTime && text) {
    if (!fields.has(TemporalField::kHour) || !fields.has(TemporalField::kMinute)) {
      return make_i18n_error("I18N_TIME_INPUT_UNSUPPORTED",
                             fmt::format("time profile {} did not resolve hour and minute fields", quoted(profile)));
    }
  }
  const bool date_fields = spec.kind == TemporalKind::kDate || (spec.kind == TemporalKind::kDateTime && text);
  const bool time_fields = spec.kind == TemporalKind::kDateTime && text;
  if ((date_fields && !(fields.has(TemporalField::kYear) && fields.has(TemporalField::kMonth) &&
                        fields.has(TemporalField::kDay))) ||
      (time_fields && !(fields.has(TemporalField::kHour) && fields.has(TemporalField::kMinute)))) {
    return unsupported(fmt::format("temporal profile {} did not resolve the required fields", quoted(profile)));
  }

  // Left until the layout has been accepted, so a refused profile does not cost 366 more formats.
  // Both collectors leave the calendar on their last probe, so later users must set their own date
  // before reading it.
  if (spec.kind != TemporalKind::kTime && !fields.numeric_month) {
    if (auto failure = collect_month_names(*parser, spec.kind, probe_formats)) return std::move(*failure);
  }
  if (spec.kind != TemporalKind::kDate) {
    if (auto failure = collect_day_periods_and_hours(*parser, probe_formats)) return std::move(*failure);
  }
  return parser;
}

}  // namespace zarvo::i18n
