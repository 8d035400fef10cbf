// What the formatter writes reads back to the same value, in every sampled
// locale and length (all with ZARVO_FULL_LOCALE_SWEEP), for typed text and
// for the field texts given as segments. Refusals must have a listed
// reason: a year written with fewer than four digits, or a layout that
// shows a field input cannot take.
#include <gtest/gtest.h>

#include <algorithm>
#include <iostream>
#include <map>
#include <memory>
#include <string>

#include "i18n/format/temporal_input.hpp"
#include "i18n/format/temporal_parse.hpp"
#include "i18n/format/temporal_segments.hpp"
#include "temporal_test_support.hpp"

namespace {

using namespace zarvo::i18n;
using zarvo::i18n::testing::kLengths;
using zarvo::i18n::testing::length_name;
using zarvo::i18n::testing::sweep_locale_tags;

// Formats sampled dates and times in many locales, parses the text again and checks that the value
// survives. For each profile, round_trip_dates and round_trip_times build one parser, write a
// value with its formatter, and read the whole text through the tokenizer and validator. Once that
// succeeds they read its shorter prefixes, then the field texts cut out of the formatted parts.
// Results gather in a RoundTripTally passed by reference, and report turns its failures into test
// failures after the loops.
struct RoundTripTally {
  size_t passed = 0;
  std::map<std::string, size_t> reasons;  // listed refusals
  std::vector<std::string> failures;

  // Holds at most 20 entries so that one broken rule cannot flood the log. The 21st failure
  // overwrites the 20th with the marker, leaving 19 real messages, and later ones write the same
  // marker again.
  void fail(std::string what) {
    if (failures.size() < 20) failures.push_back(std::move(what));
    else failures.back() = "… and more";
  }
};

// Gives 52 dates: the first and last day of 24 months, then four extras. 2023 and 2024 differ in
// February, which ends on the 28th and the 29th, and the years 1000 and 9999 are the ends of the
// four-digit range.
std::vector<IsoDate> sweep_dates() {
  std::vector<IsoDate> dates;
  for (int32_t year : {2023, 2024}) {
    for (uint8_t month = 1; month <= 12; ++month) {
      dates.push_back({year, month, 1});
      dates.push_back({year, month, days_in_month(year, month)});
    }
  }
  for (IsoDate extra : {IsoDate{1987, 11, 23}, IsoDate{1000, 1, 1}, IsoDate{1999, 12, 31}, IsoDate{9999, 12, 31}}) {
    dates.push_back(extra);
  }
  return dates;
}

// Returns null when no parser can be built, after recording why, so callers just return. Only the
// one unsupported-input code counts as a listed refusal; an error with another code is a failure.
std::unique_ptr<TemporalParser> prepare_counted(const std::string& tag, TemporalKind kind, FormatLength length, RoundTripTally& tally) {
  uint64_t probes = 0;
  auto built = build_temporal_parser({kind, InputMode::kStrictText, length, std::nullopt}, tag, "p", probes);
  if (auto* error = std::get_if<I18nError>(&built)) {
    if (error->code == "I18N_TEMPORAL_INPUT_UNSUPPORTED") ++tally.reasons["layout shows a field input cannot take"];
    else tally.fail(tag + " " + length_name(length) + ": " + error->message);
    return nullptr;
  }
  return std::get<std::unique_ptr<TemporalParser>>(std::move(built));
}

// Pairs the formatted parts with layout.fields by position, so both must list the fields in the
// same order. The result is a view into formatted.text, which must outlive it, and is empty when
// the field is not found.
std::string_view part_of(const FormattedTemporal& formatted, TemporalField field, const TemporalLayout& layout) {
  size_t index = 0;
  for (const auto& part : formatted.parts) {
    // An era is skipped without advancing index, because it has no place in the count of layout
    // fields. With parts day, month, era, year, the year is still matched at index 2.
    if (part.field == UDAT_ERA_FIELD) continue;
    if (index < layout.fields.size() && layout.fields[index] == field) {
      return std::string_view(formatted.text).substr(part.start, part.end - part.start);
    }
    ++index;
  }
  return {};
}

// Every prefix of a text read back, typed one code point at a time, is
// still "incomplete" (or already valid), never "invalid".
template <typename Read>
void type_prefixes(const std::string& text, const Read& read, const std::string& what, RoundTripTally& tally) {
  for (size_t end = 0; end < text.size(); ++end) {
    // A byte of the form 10xxxxxx continues a UTF-8 character, so cutting before it would leave
    // half a character. The first pass, with end at 0, tests the empty text; the full text is left
    // out, since the caller has already read it.
    if ((static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) continue;
    const auto result = read(std::string_view(text).substr(0, end));
    if (const auto* failure = std::get_if<FieldFailure>(&result); failure && failure->state == ParseState::kInvalid) {
      tally.fail(what + " prefix \"" + text.substr(0, end) + "\" of \"" + text + "\": " + std::string(failure->reason));
      return;
    }
  }
}

void round_trip_dates(const std::string& tag, FormatLength length, RoundTripTally& tally) {
  auto parser = prepare_counted(tag, TemporalKind::kDate, length, tally);
  if (!parser) return;
  for (const IsoDate& date : sweep_dates()) {
    // Set anew for each date, before anything is read. Where a year is written with two digits,
    // the century chosen from this start must be the date's own: 87 has to come back as 1987 from
    // 1987, and 99 as 9999 from 9900, the clamped value.
    parser->two_digit_year_start = std::clamp(date.year, 1, 9900);
    // std::get throws if the formatter returned an error, so such an error is not tallied as a
    // refusal.
    auto formatted = std::get<FormattedTemporal>(parser->formatter->format(date, {}));
    auto fields = tokenize_temporal_input(formatted.text, parser->layout, parser->digits);
    // A tokenizer failure is carried into the validator's result type, so the checks below handle
    // both stages alike.
    FieldRead<IsoDate> read = std::holds_alternative<FieldFailure>(fields)
                                  ? FieldRead<IsoDate>(std::get<FieldFailure>(fields))
                                  : validate_date_fields(std::get<FieldValues>(fields), parser->two_digit_year_start, *parser);
    const auto year_text = part_of(formatted, TemporalField::kYear, parser->layout);
    auto* failure = std::get_if<FieldFailure>(&read);
    // The refusal is accepted only when the year text is not of size 2. A year such as 378 has
    // size 3 and is tallied, while 24 has size 2 and falls through to the failure below.
    if (failure && failure->reason == "year_requires_four_digits" && year_text.size() != 2) {
      ++tally.reasons["year written with fewer than four digits"];
      continue;
    }
    if (failure || std::get<IsoDate>(read) != date) {
      tally.fail(tag + " " + length_name(length) + " " + formatted.text + ": " +
                 std::string(failure ? failure->reason : "another date"));
      continue;
    }
    // Counts the full text only; the prefix and segment checks that follow can still add failures
    // for the same date.
    ++tally.passed;
    type_prefixes(formatted.text, [&](std::string_view typed) { return read_typed_date(typed, *parser); },
                  tag + " " + length_name(length), tally);
    // The same field texts, now without the separators around them, go in one by one. They must
    // give the same date, and no refusal is excused here because the typed text has already been
    // accepted.
    auto segments = parse_date_segments(parser->layout, parser->digits, year_text,
                                        part_of(formatted, TemporalField::kMonth, parser->layout),
                                        part_of(formatted, TemporalField::kDay, parser->layout));
    FieldRead<IsoDate> from_segments =
        std::holds_alternative<FieldFailure>(segments)
            ? FieldRead<IsoDate>(std::get<FieldFailure>(segments))
            : validate_date_fields(std::get<FieldValues>(segments), parser->two_digit_year_start, *parser);
    if (!std::holds_alternative<IsoDate>(from_segments) || std::get<IsoDate>(from_segments) != date) {
      tally.fail(tag + " segments of " + formatted.text);
    }
  }
}

// Tries 72 times per profile, three in each hour, so midnight, noon and both halves of the day are
// covered in whatever hour cycle the layout uses.
void round_trip_times(const std::string& tag, TemporalKind kind, FormatLength length, RoundTripTally& tally) {
  auto parser = prepare_counted(tag, kind, length, tally);
  if (!parser) return;
  const bool seconds = parser->layout.has(TemporalField::kSecond);
  for (uint8_t hour = 0; hour < 24; ++hour) {
    for (WallTime time : {WallTime{hour, 0, 0, 0}, WallTime{hour, 5, 9, 0}, WallTime{hour, 59, 59, 0}}) {
      // A time alone is formatted on the shared kTimeOfDayDate; a date and time uses a leap day,
      // so the date fields have a value that exists only in some years.
      const IsoDate date = kind == TemporalKind::kTime ? kTimeOfDayDate : IsoDate{2024, 2, 29};
      parser->two_digit_year_start = 2000;
      auto formatted = std::get<FormattedTemporal>(parser->formatter->format(date, time));
      auto fields = tokenize_temporal_input(formatted.text, parser->layout, parser->digits);
      const auto* failure = std::get_if<FieldFailure>(&fields);
      std::optional<WallTime> read;
      if (!failure) {
        if (kind == TemporalKind::kDateTime) {
          auto day = validate_date_fields(std::get<FieldValues>(fields), parser->two_digit_year_start, *parser);
          if (auto* date_failure = std::get_if<FieldFailure>(&day)) failure = date_failure;
          else if (std::get<IsoDate>(day) != date) failure = &std::get<FieldFailure>(fields = FieldFailure{});
        }
        auto clock = validate_time_fields(std::get<FieldValues>(fields), parser->layout);
        if (!failure && std::holds_alternative<WallTime>(clock)) read = std::get<WallTime>(clock);
      }
      WallTime expected = time;
      // A layout without seconds cannot give them back, so 13:05:09 is expected to return as
      // 13:05:00.
      if (!seconds) expected.second = 0;
      if (!read || *read != expected) {
        tally.fail(tag + " " + length_name(length) + " " + formatted.text);
        continue;
      }
      ++tally.passed;
      const std::string what = tag + " " + length_name(length);
      if (kind == TemporalKind::kTime) {
        type_prefixes(formatted.text, [&](std::string_view typed) { return read_typed_time(typed, *parser); }, what, tally);
      } else {
        type_prefixes(formatted.text, [&](std::string_view typed) { return read_typed_datetime(typed, *parser); }, what,
                      tally);
      }
      // part_of gives an empty view for a field that is not there, which looks the same as an
      // empty text. The layout therefore decides below whether the seconds and day period are
      // passed at all or left as nullopt.
      const auto second_text = part_of(formatted, TemporalField::kSecond, parser->layout);
      const auto period_text = part_of(formatted, TemporalField::kDayPeriod, parser->layout);
      auto segments = parse_time_segments(
          parser->layout, parser->digits, part_of(formatted, TemporalField::kHour, parser->layout),
          part_of(formatted, TemporalField::kMinute, parser->layout),
          seconds ? std::optional<std::string_view>(second_text) : std::nullopt,
          parser->layout.has(TemporalField::kDayPeriod) ? std::optional<std::string_view>(period_text) : std::nullopt);
      // For a date and time, only the clock fields are checked as segments.
      auto clock = std::holds_alternative<FieldValues>(segments)
                       ? validate_time_fields(std::get<FieldValues>(segments), parser->layout)
                       : FieldRead<WallTime>(std::get<FieldFailure>(segments));
      if (!std::holds_alternative<WallTime>(clock) || std::get<WallTime>(clock) != expected) {
        tally.fail(tag + " segments of " + formatted.text);
      }
    }
  }
}

// Passes and refusals are only printed; the stored failures alone make the test fail. ADD_FAILURE
// does not end the test, so all of them are shown and the next report still runs.
void report(const char* what, const RoundTripTally& tally) {
  std::cout << what << ": " << tally.passed << " read back";
  for (const auto& [reason, count] : tally.reasons) std::cout << "; " << count << " refused, " << reason;
  std::cout << "; " << tally.failures.size() << " failures\n";
  for (const auto& failure : tally.failures) ADD_FAILURE() << failure;
}

TEST(TemporalRoundTrip, EveryLocaleAndLength) {
  RoundTripTally dates, times, datetimes;
  for (const std::string& tag : sweep_locale_tags()) {
    for (FormatLength length : kLengths) {
      round_trip_dates(tag, length, dates);
      round_trip_times(tag, TemporalKind::kTime, length, times);
    }
    // Stands outside the length loop, so dates with times are tried in one length per locale.
    round_trip_times(tag, TemporalKind::kDateTime, FormatLength::kMedium, datetimes);
  }
  report("dates", dates);
  report("times", times);
  report("datetimes", datetimes);
}

TEST(TemporalRoundTrip, HourCyclesAndCalendars) {
  RoundTripTally cycles, calendars;
  for (const char* base : {"en", "ja", "de", "zh-Hant"}) {
    for (const char* cycle : {"h11", "h12", "h23", "h24"}) {
      for (FormatLength length : kLengths) {
        // The hc key of the locale tag sets the hour cycle. Midnight is hour 0 in h11 and h23, 12
        // in h12 and 24 in h24, so the same 72 times exercise different hour ranges.
        round_trip_times(std::string(base) + "-u-hc-" + cycle, TemporalKind::kTime, length, cycles);
      }
    }
  }
  for (const char* calendar :
       {"buddhist", "persian", "islamic-civil", "islamic-umalqura", "indian", "coptic", "ethiopic", "iso8601"}) {
    for (FormatLength length : kLengths) {
      // The ca key changes the calendar while the dates stay ISO. January of the year 1000 falls
      // in the Coptic year 716, so a year with fewer than four digits can arise here.
      round_trip_dates(std::string("en-u-ca-") + calendar, length, calendars);
    }
  }
  report("hour cycles", cycles);
  report("calendars", calendars);
}

}  // namespace
