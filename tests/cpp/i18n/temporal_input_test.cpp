// Typed dates and times: the preparation's errors and layouts, the
// tokenizer and validators on small fixture layouts, segments, the mended
// hour cycles, day periods, touching name fields and two-digit years, the
// cache, and the round trip of what the formatter writes.
#include <gtest/gtest.h>

#include <algorithm>
#include <iostream>
#include <map>
#include <memory>
#include <string>

#include "result_text.hpp"
#include "i18n/format/temporal_cache.hpp"
#include "i18n/format/temporal_format.hpp"
#include "i18n/format/temporal_input.hpp"
#include "i18n/format/temporal_parse.hpp"
#include "i18n/format/temporal_segments.hpp"
#include "temporal_test_support.hpp"

namespace {

using namespace zarvo::i18n;
using zarvo::i18n::testing::kLengths;
using zarvo::i18n::testing::length_name;
using zarvo::i18n::testing::shown;
using zarvo::i18n::testing::sweep_locale_tags;

constexpr auto kText = InputMode::kStrictText;
constexpr auto kSegments = InputMode::kSegments;

// "short" and "short-1950" differ only in the start of the two-digit year window: without one, a
// year needs four digits. "boxes" and "no-input" exist to be refused by the strict-text calls, and
// "boxes" also serves the segment tests.
const ProfileMap<DateProfile> kInputDates = {
    {"short", {FormatLength::kShort, DateInputProfile{kText, std::nullopt}}},
    {"short-1950", {FormatLength::kShort, DateInputProfile{kText, 1950}}},
    {"medium", {FormatLength::kMedium, DateInputProfile{kText, std::nullopt}}},
    {"boxes", {FormatLength::kMedium, DateInputProfile{kSegments, 1950}}},
    {"no-input", {FormatLength::kShort, std::nullopt}}};
// "short-boxes" is there for locales such as de, whose short time has neither seconds nor a day
// period. That is how the tests reach the errors for a box that the layout has no use for.
const ProfileMap<TimeProfile> kInputTimes = {{"short", {FormatLength::kShort, TimeInputProfile{kText}}},
                                        {"medium", {FormatLength::kMedium, TimeInputProfile{kText}}},
                                        {"boxes", {FormatLength::kMedium, TimeInputProfile{kSegments}}},
                                        {"short-boxes", {FormatLength::kShort, TimeInputProfile{kSegments}}},
                                        {"no-input", {FormatLength::kShort, std::nullopt}}};
// "short" names a zone when it formats, yet the text typed for it below, "2/3/24, 1:05 PM", has
// none and is read as valid. The zone name is not part of the input.
const ProfileMap<DateTimeProfile> kInputDateTimes = {
    {"short", {FormatLength::kShort, TimeZoneNameStyle::kShort, DateTimeInputProfile{kText, 1950}}},
    {"boxes", {FormatLength::kMedium, TimeZoneNameStyle::kNone, DateTimeInputProfile{kSegments, std::nullopt}}},
    {"no-input", {FormatLength::kShort, TimeZoneNameStyle::kNone, std::nullopt}}};

// The results are compared as whole strings, so the order of the keys, the lack of spaces and the
// explicit null error are part of what these tests hold fixed.
std::string valid_date(int y, int m, int d) {
  return "{\"state\":\"valid\",\"value\":{\"year\":" + std::to_string(y) + ",\"month\":" + std::to_string(m) +
         ",\"day\":" + std::to_string(d) + "},\"error\":null}";
}

// The nanosecond is fixed at 0, because the typed times in these tests have no fraction.
std::string valid_time(int h, int m, int s) {
  return "{\"state\":\"valid\",\"value\":{\"hour\":" + std::to_string(h) + ",\"minute\":" + std::to_string(m) +
         ",\"second\":" + std::to_string(s) + ",\"nanosecond\":0},\"error\":null}";
}

using zarvo::i18n::testing::judged;

// Passes no cache, so the parser is prepared afresh for the call. The cache test relies on this to
// get an independent answer to compare with.
std::string date_text(const char* locale, const char* profile, const std::string& input) {
  return shown(parse_date_json_with_profile(kInputDates, locale, profile, input));
}

std::string time_text(const char* locale, const char* profile, const std::string& input) {
  return shown(parse_time_json_with_profile(kInputTimes, locale, profile, input));
}

// Builds the parser directly, so that a test can look at its layout or replace parts of it. The
// probe count is required by the call but not used here.
std::unique_ptr<TemporalParser> parser_for(const char* locale, TemporalKind kind, FormatLength length,
                                           InputMode mode = kText, std::optional<int32_t> start = std::nullopt) {
  uint64_t probes = 0;
  auto built = build_temporal_parser({kind, mode, length, start}, locale, "p", probes);
  // An ASSERT can't be used in a function that returns a value. After the failure is recorded, the
  // std::get below throws because the variant holds the error, so no null parser reaches a test.
  if (auto* error = std::get_if<I18nError>(&built)) ADD_FAILURE() << locale << ": " << error->message;
  return std::get<std::unique_ptr<TemporalParser>>(std::move(built));
}

TEST(TemporalInput, PreparationErrorsInOrder) {
  // The bad locale "1x" stays the same over the first four rows while the profile gets better, so
  // each row shows the next check: the profile exists, it declares an input mode, the mode is the
  // one asked for, and only then the locale. The calendar comes last. A date profile of the wrong
  // mode has the code I18N_DATE_INPUT_MODE, while time and datetime profiles have
  // I18N_TEMPORAL_INPUT_MODE.
  const std::pair<std::string, std::string> cases[] = {
      {date_text("1x", "nope", ""), "I18N_FORMAT_PROFILE_UNKNOWN: unknown date format profile \"nope\""},
      {date_text("1x", "no-input", ""),
       "I18N_DATE_INPUT_MODE: date format profile \"no-input\" does not declare an input mode"},
      {date_text("1x", "boxes", ""),
       "I18N_DATE_INPUT_MODE: date format profile \"boxes\" does not declare strict_text input"},
      {date_text("1x", "short", ""),
       "I18N_FORMAT_LOCALE: invalid format locale \"1x\": The given language subtag is invalid"},
      {time_text("en", "no-input", ""),
       "I18N_TIME_INPUT_MODE: time format profile \"no-input\" does not declare an input mode"},
      {time_text("en", "boxes", ""),
       "I18N_TEMPORAL_INPUT_MODE: time format profile \"boxes\" does not declare strict_text input"},
      {shown(parse_datetime_json_with_profile(kInputDateTimes, "en", "no-input", "")),
       "I18N_DATETIME_INPUT_MODE: datetime format profile \"no-input\" does not declare an input mode"},
      {shown(parse_datetime_segments_json_with_profile(kInputDateTimes, "en", "short", {}, {})),
       "I18N_TEMPORAL_INPUT_MODE: datetime format profile \"short\" does not declare segments input"},
      {date_text("en-u-ca-japanese", "short", ""),
       "I18N_DATE_INPUT_CALENDAR: date profile \"short\" needs explicit era or leap-month fields for calendar "
       "Japanese"},
      {date_text("ar-u-ca-islamic", "short", ""),
       "I18N_DATE_INPUT_CALENDAR: date profile \"short\" needs explicit era or leap-month fields for calendar "
       "HijriSimulatedMecca"},
      {shown(parse_datetime_json_with_profile(kInputDateTimes, "he-u-ca-hebrew", "short", "")),
       "I18N_DATE_INPUT_CALENDAR: date profile \"short\" needs explicit era or leap-month fields for calendar "
       "Hebrew"},
  };
  for (const auto& [got, want] : cases) EXPECT_EQ(got, want);
  // Time input is not judged by its calendar.
  EXPECT_EQ(time_text("en-u-ca-japanese", "medium", "1:05:09\u202fPM"), valid_time(13, 5, 9));
}

TEST(TemporalInput, LayoutsLearnedFromTheFormatter) {
  auto named = parser_for("en", TemporalKind::kDate, FormatLength::kMedium);
  // The order of the fields is the order in which the locale writes them, here month, day, year,
  // and not a fixed one.
  EXPECT_EQ(named->layout.fields,
            (std::vector<TemporalField>{TemporalField::kMonth, TemporalField::kDay, TemporalField::kYear}));
  // There is one separator more than there are fields: one before the first field, one between
  // neighbours and one after the last. For "Nov 23, 1987" the outer two are empty.
  EXPECT_EQ(named->layout.separators, (std::vector<std::string>{"", " ", ", ", ""}));
  EXPECT_FALSE(named->layout.numeric_month);
  EXPECT_EQ(named->layout.month_names.size(), 12u);
  auto numeric = parser_for("en", TemporalKind::kDate, FormatLength::kShort);
  EXPECT_EQ(numeric->layout.separators, (std::vector<std::string>{"", "/", "/", ""}));
  // The two month forms exclude each other here: a numeric month has no names, and a named one has
  // twelve.
  EXPECT_TRUE(numeric->layout.numeric_month);
  EXPECT_TRUE(numeric->layout.month_names.empty());
  // A month written as text is read by name even where some names are
  // digits: dz writes November "༡༡" but December "12".
  auto dz = parser_for("dz", TemporalKind::kDate, FormatLength::kMedium);
  EXPECT_FALSE(dz->layout.numeric_month);
  // The text comes from the formatter and not from a literal, so the test asks that December reads
  // back as the locale writes it, whatever its digits are.
  const std::string december = shown(format_date_with_profile(kInputDates, "dz", "medium", 2024, 12, 31));
  EXPECT_EQ(date_text("dz", "medium", december), valid_date(2024, 12, 31));
  // An era stays in a separator; the marks of ar-SA's separators go.
  auto era = parser_for("en-u-ca-buddhist", TemporalKind::kDate, FormatLength::kMedium);
  // The era follows the year, the last field, so it ends up in the closing separator. Typed text
  // must then contain it.
  EXPECT_EQ(era->layout.separators.back(), " BE");
  auto marked = parser_for("ar-SA", TemporalKind::kDate, FormatLength::kShort);
  // Index 1 is the separator between the first two fields. A direction mark left in it would make
  // this comparison fail, although the two would look alike on screen.
  EXPECT_EQ(marked->layout.separators[1], "/");
  // A time without day periods learns none; with them, the hour table.
  EXPECT_TRUE(parser_for("de", TemporalKind::kTime, FormatLength::kShort)->layout.day_periods.empty());
  // English has one entry each for AM and PM. Traditional Chinese divides the day more finely,
  // hence the six in the next check.
  EXPECT_EQ(parser_for("en", TemporalKind::kTime, FormatLength::kShort)->layout.day_periods.size(), 2u);
  EXPECT_EQ(parser_for("zh-Hant", TemporalKind::kTime, FormatLength::kShort)->layout.day_periods.size(), 6u);
}

// The Part's fixture layouts on an English parser: month name, space, day,
// comma and space, year; and month/day/year.
class FixtureLayouts : public ::testing::Test {
 protected:
  // The parsers are real ones, but their names and separators are replaced, so the cases below
  // don't depend on ICU's month names. Google Test makes a new fixture for each test, so these
  // changes don't leak into another one.
  void SetUp() override {
    names = parser_for("en", TemporalKind::kDate, FormatLength::kLong);
    // The names are picked for their overlaps: "Sept" is the beginning of "September", and "Twin"
    // stands for two months, which is the only way to reach the ambiguous result.
    names->layout.month_names = {{"Nov", {11}}, {"Sept", {9}}, {"September", {9}}, {"Twin", {1, 2}}};
    // Ordered by name, as a shorter name sorts before a longer one that starts with it: "Sept"
    // comes before "September".
    std::sort(names->layout.month_names.begin(), names->layout.month_names.end(),
              [](const auto& a, const auto& b) { return a.name < b.name; });
    numeric = parser_for("en", TemporalKind::kDate, FormatLength::kShort);
    numeric->layout.separators = {"", "/", "/", ""};
  }

  // Works in the two steps of the parser: the text is cut into fields by the layout, then the
  // fields are checked as a date. A failure of the first step is written out at once, so the
  // second one sees complete fields only.
  std::string read(TemporalParser& parser, const std::string& input, std::optional<int32_t> start = std::nullopt) {
    auto fields = tokenize_temporal_input(input, parser.layout, parser.digits);
    if (auto* failure = std::get_if<FieldFailure>(&fields)) return write_date_parse_json(*failure);
    return write_date_parse_json(validate_date_fields(std::get<FieldValues>(fields), start, parser));
  }

  // The fixture owns both parsers. The case table holds plain pointers to them, which are good for
  // as long as the test runs.
  std::unique_ptr<TemporalParser> names;
  std::unique_ptr<TemporalParser> numeric;
};

// Names match by exact case and the longest one wins. "No" begins a name and is unfinished, while
// "Nox" begins none and is unknown. "November" is read as "Nov" followed by "ember", so the error
// is about the separator and not the month. "September" is not cut short at "Sept".
TEST_F(FixtureLayouts, TextCases) {
  // Incomplete means that more typing could still mend the input, invalid that it could not. A
  // year of two or three digits is incomplete, five digits make an invalid date, and six are too
  // long. Two digits go into the hundred years from the start: 87 becomes 1987 from 1950, but 2087
  // from 1990, as that window ends in 2089.
  const std::tuple<TemporalParser*, std::string, std::optional<int32_t>, std::string> cases[] = {
      {names.get(), "", {}, judged("incomplete", "missing_month_name")},
      {numeric.get(), "", {}, judged("incomplete", "missing_date_field")},
      {names.get(), "Nov", {}, judged("incomplete", "unfinished_date_separator")},
      {names.get(), "Nov 2", {}, judged("incomplete", "unfinished_date_separator")},
      {names.get(), "No", {}, judged("incomplete", "unfinished_month_name")},
      {names.get(), "Nox", {}, judged("invalid", "unknown_month_name")},
      {names.get(), "nov 23, 1987", {}, judged("invalid", "unknown_month_name")},
      {names.get(), "November 23, 1987", {}, judged("invalid", "wrong_date_separator")},
      {names.get(), "September 23, 1987", {}, valid_date(1987, 9, 23)},
      {names.get(), "Twin 2, 1987", {}, judged("ambiguous", "ambiguous_month_name")},
      {names.get(), "Nov 23, 1987", {}, valid_date(1987, 11, 23)},
      {numeric.get(), "11/23/87", {}, judged("incomplete", "year_requires_four_digits")},
      {numeric.get(), "11/23/87", 1950, valid_date(1987, 11, 23)},
      {numeric.get(), "11/23/87", 1990, valid_date(2087, 11, 23)},
      {numeric.get(), "11/23/198", {}, judged("incomplete", "year_requires_four_digits")},
      {numeric.get(), "11/23/12345", {}, judged("invalid", "invalid_date")},
      {numeric.get(), "11/23/123456", {}, judged("invalid", "date_field_too_long")},
      {numeric.get(), "111/23/1987", {}, judged("invalid", "date_field_too_long")},
      {numeric.get(), "2/30/2024", {}, judged("invalid", "invalid_date")},
      {numeric.get(), "0/1/2024", {}, judged("invalid", "invalid_date")},
      {numeric.get(), "1/1/0000", {}, judged("invalid", "date_out_of_range")},
      {numeric.get(), "1/1/2024 ", {}, judged("invalid", "trailing_temporal_input")},
      {numeric.get(), "1/1-2024", {}, judged("invalid", "wrong_date_separator")},
      {numeric.get(), "1/x/2024", {}, judged("invalid", "foreign_or_invalid_digit")},
      {numeric.get(), "1\u200F/1/\u200E2024", {}, valid_date(2024, 1, 1)},
      {numeric.get(), "1/1/2024\u202E", {}, judged("invalid", "bidi_control")},
      {numeric.get(), "\u2066" "1/1/2024", {}, judged("invalid", "bidi_control")},
  };
  // The left-to-right and right-to-left marks, U+200E and U+200F, are skipped wherever they stand
  // in the rows above. The override U+202E and the isolate U+2066 are refused even at the very end
  // or beginning of a date that would otherwise be valid.
  for (const auto& [parser, input, start, want] : cases) EXPECT_EQ(read(*parser, input, start), want) << input;
}

// With a day period the typed hour is first checked against the locale's cycle and then converted:
// 12 AM becomes 0, 12 PM stays 12 and 1 PM becomes 13. Under h11 the same check takes 0 and
// refuses 12. Under h24, 24 means midnight and 0 is refused.
TEST(TemporalInput, TimesAndDatetimes) {
  // The error tells which check failed: hour_out_of_range comes from clocks with a day period, and
  // time_field_out_of_range from 24-hour clocks and from minutes and seconds. The space before PM
  // is the narrow U+202F that the formatter writes, so an ordinary space counts as a wrong
  // separator.
  const std::tuple<const char*, const char*, std::string, std::string> cases[] = {
      {"en", "short", "12:05\u202fAM", valid_time(0, 5, 0)},
      {"en", "short", "12:05\u202fPM", valid_time(12, 5, 0)},
      {"en", "short", "0:05\u202fAM", judged("invalid", "hour_out_of_range")},
      {"en", "short", "13:05\u202fPM", judged("invalid", "hour_out_of_range")},
      {"en", "short", "1:05 PM", judged("invalid", "wrong_time_separator")},
      {"en", "short", "1:05", judged("incomplete", "unfinished_time_separator")},
      {"en", "short", "1:05\u202fpm", judged("invalid", "unknown_day_period")},
      {"en", "short", "1:05\u202f", judged("incomplete", "missing_day_period")},
      {"en", "short", "1:60\u202fPM", judged("invalid", "time_field_out_of_range")},
      {"de", "short", "24:00", judged("invalid", "time_field_out_of_range")},
      {"de", "short", "23:59", valid_time(23, 59, 0)},
      // A leap second reads back as formatting writes it; 61 is no second.
      {"de", "medium", "13:47:60", valid_time(13, 47, 60)},
      {"de", "medium", "13:47:61", judged("invalid", "time_field_out_of_range")},
      // Hour cycles read back their own output.
      {"en-u-hc-h11", "short", "0:05\u202fAM", valid_time(0, 5, 0)},
      {"en-u-hc-h11", "short", "12:05\u202fAM", judged("invalid", "hour_out_of_range")},
      {"ja-u-hc-h11", "short", "午前0:05", valid_time(0, 5, 0)},
      {"en-u-hc-h24", "short", "24:05", valid_time(0, 5, 0)},
      {"en-u-hc-h24", "short", "0:05", judged("invalid", "time_field_out_of_range")},
      // Flexible day periods, touching the hour.
      {"zh-Hant", "short", "上午9:05", valid_time(9, 5, 0)},
      {"zh-Hant", "short", "晚上7:05", valid_time(19, 5, 0)},
      {"zh-Hant", "short", "中午12:05", valid_time(12, 5, 0)},
      {"zh-Hant-TW", "short", "凌晨1:05", valid_time(1, 5, 0)},
      {"yue", "short", "下午1:05", valid_time(13, 5, 0)},
      {"ja-u-hc-h12", "short", "午後1:05", valid_time(13, 5, 0)},
  };
  // Chinese periods need more than adding twelve for the later half of the day: 晚上7 is 19, 中午12
  // stays 12 and 凌晨1 stays 1.
  for (const auto& [locale, profile, input, want] : cases) EXPECT_EQ(time_text(locale, profile, input), want) << locale << " " << input;
  // The digits the locale writes read back, and the other script's are
  // foreign: Arabic-Indic ones where a locale writes them (ASCII ones are
  // foreign there), ASCII ones where it writes those ("ar" writes either,
  // by the ICU's CLDR data; "ar-u-nu-arab" always Arabic-Indic ones).
  for (const char* locale : {"ar", "ar-u-nu-arab", "ar-u-nu-latn"}) {
    // 13:05 contains a digit one on a 12-hour clock (1:05) as well as on a 24-hour clock (13:05),
    // so the swap below finds one to replace in either form.
    const std::string written = shown(format_time_with_profile(kInputTimes, locale, "short", {13, 5, 0, 0}));
    EXPECT_EQ(time_text(locale, "short", written), valid_time(13, 5, 0)) << locale << " " << written;
    std::string foreign = written;
    if (const size_t arabic_one = foreign.find("\u0661"); arabic_one != std::string::npos) {
      // The Arabic-Indic one takes two bytes in UTF-8 and the ASCII one a single byte, so the
      // length to replace comes from the literal. A fixed length of 1 would leave half a character
      // behind.
      foreign.replace(arabic_one, std::string_view("\u0661").size(), "1");
    } else {
      const size_t ascii_one = foreign.find('1');
      // Must stop here if no ASCII one was found, because replace throws when given npos as its
      // position.
      ASSERT_NE(ascii_one, std::string::npos) << locale << " " << written;
      foreign.replace(ascii_one, 1, "\u0661");
    }
    // A single digit was swapped and the others are still the locale's own, so one foreign digit
    // is enough to refuse the input.
    EXPECT_EQ(time_text(locale, "short", foreign), judged("invalid", "foreign_or_invalid_digit")) << locale;
  }
  // The date's problem wins over the time's.
  EXPECT_EQ(shown(parse_datetime_json_with_profile(kInputDateTimes, "en", "short", "2/30/24, 25:00\u202fPM")),
            judged("invalid", "invalid_date"));
  // Date and time come back as one flat value with a single state. The profile's window from 1950
  // turns 24 into 2024.
  EXPECT_EQ(shown(parse_datetime_json_with_profile(kInputDateTimes, "en", "short", "2/3/24, 1:05\u202fPM")),
            "{\"state\":\"valid\",\"value\":{\"year\":2024,\"month\":2,\"day\":3,\"hour\":13,\"minute\":5,"
            "\"second\":0,\"nanosecond\":0},\"error\":null}");
}

// Two-digit years are windowed in the calendar's own years: Thai short
// dates are Buddhist, and BE 2530 is 1987.
TEST(TemporalInput, TwoDigitYearsInTheLocalesCalendar) {
  // The start of 1950 is moved into the calendar's own count, where years are 543 higher, so the
  // window runs from 2493 to 2592. The typed 30 can only be 2530 there, which is 1987.
  EXPECT_EQ(date_text("th", "short-1950", "23/11/30"), valid_date(1987, 11, 23));
  // 92 is the last year of that window, 2592, which is 2049. Had the window been applied to
  // Gregorian years, 92 would have meant 1992.
  EXPECT_EQ(date_text("th", "short-1950", "23/11/92"), valid_date(1949 + 100, 11, 23));
  // 49 and 50 lie on either side of the seam: the window includes its start, 1950, and ends 99
  // years later, in 2049.
  EXPECT_EQ(date_text("en", "short-1950", "11/23/49"), valid_date(2049, 11, 23));
  EXPECT_EQ(date_text("en", "short-1950", "11/23/50"), valid_date(1950, 11, 23));
  // Typed years are the calendar's: a Persian locale reads Persian dates.
  EXPECT_EQ(date_text("fa", "medium", "۱ فروردین ۱۴۰۳"), valid_date(2024, 3, 20));
}

TEST(TemporalInput, Segments) {
  // The boxes are given as year, month, day for any locale, although English writes the month
  // first. The profile's window from 1950 is what makes the year box "87" valid.
  auto date = [](const char* locale, DateSegments segments) {
    return shown(parse_date_segments_json_with_profile(kInputDates, locale, "boxes", segments));
  };
  // The profile is a parameter here because a layout with seconds and a day period is needed as
  // well as one without them.
  auto time = [](const char* profile, TimeSegments segments, const char* locale = "en") {
    return shown(parse_time_segments_json_with_profile(kInputTimes, locale, profile, segments));
  };
  // The month box takes a number as well as a name, even where the locale writes names: "11" and
  // "Nov" both give November. Text left over after a name has an error of its own, so "Nov." is
  // trailing input and not an unknown month. A box that the layout lacks, such as a second or a
  // day period in the short German time, must be absent or empty. In a datetime the unknown month
  // is reported ahead of the hour 25.
  const std::pair<std::string, std::string> cases[] = {
      {date("en", {"1987", "11", "23"}), valid_date(1987, 11, 23)},
      {date("en", {"1987", "Nov", "23"}), valid_date(1987, 11, 23)},
      {date("en", {"1987", "Nov.", "23"}), judged("invalid", "trailing_month_input")},
      {date("en", {"1987", "", "23"}), judged("incomplete", "missing_month_name")},
      {date("en", {"1987", " 11", "23"}), judged("invalid", "unknown_month_name")},
      {date("en", {"87", "11", "23"}), valid_date(1987, 11, 23)},
      {date("en", {"198", "11", "23"}), judged("incomplete", "year_requires_four_digits")},
      {date("en", {"1987", "1\u200E1", "23"}), valid_date(1987, 11, 23)},
      {date("en", {"1987", "11", "2\u202A3"}), judged("invalid", "bidi_control")},
      {date("en", {"1987", "11", "23x"}), judged("invalid", "foreign_or_invalid_digit")},
      {time("boxes", {"1", "05", std::nullopt, "PM"}), judged("incomplete", "missing_second")},
      {time("boxes", {"1", "05", "", "PM"}), judged("incomplete", "missing_date_field")},
      {time("boxes", {"1", "05", "09", std::nullopt}), judged("incomplete", "missing_day_period")},
      {time("boxes", {"1", "05", "09", ""}), judged("incomplete", "missing_day_period")},
      {time("boxes", {"1", "05", "09", "PMx"}), judged("invalid", "trailing_day_period_input")},
      {time("boxes", {"13", "05", "09", "PM"}), judged("invalid", "hour_out_of_range")},
      {time("boxes", {"1", "05", "09", "PM"}), valid_time(13, 5, 9)},
      {time("short-boxes", {"13", "05", std::nullopt, "PM"}, "de"), judged("invalid", "unexpected_day_period")},
      {time("short-boxes", {"13", "05", "5", std::nullopt}, "de"), judged("invalid", "unexpected_second")},
      {time("short-boxes", {"13", "05", "", ""}, "de"), valid_time(13, 5, 0)},
      {time("short-boxes", {"13", "05", std::nullopt, std::nullopt}, "de"), valid_time(13, 5, 0)},
      {shown(parse_datetime_segments_json_with_profile(kInputDateTimes, "en", "boxes", {"1987", "Nox", "23"},
                                                       {"25", "05", "09", "PM"})),
       judged("invalid", "unknown_month_name")},
  };
  for (const auto& [got, want] : cases) EXPECT_EQ(got, want);
}

// A second call with the same catalog, locale and profile formats no probe,
// and answers as the first did (also for failures, which are not kept).
TEST(TemporalInput, CacheFormatsNoProbeOnTheSecondCall) {
  TemporalCache cache;
  auto first = parse_date_json_with_profile(kInputDates, "en", "medium", "Nov 23, 1987", &cache);
  const uint64_t probes = cache.probe_formats;
  // Pins the exact number of probes that one preparation formats, so a change in the amount of
  // that work shows up here and the number has to be updated on purpose.
  EXPECT_EQ(probes, 367u);
  auto second = parse_date_json_with_profile(kInputDates, "en", "medium", "Nov 23, 1987", &cache);
  // Compared with the count after the first call: had the parser been prepared again, the counter
  // would have gone up.
  EXPECT_EQ(cache.probe_formats, probes);
  EXPECT_EQ(shown(first), shown(second));
  // The second round is the one that matters: it would show a failure that had been stored and
  // came back changed. The expected text comes from date_text, which uses no cache.
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(shown(parse_date_json_with_profile(kInputDates, "en-u-ca-japanese", "medium", "", &cache)),
              date_text("en-u-ca-japanese", "medium", ""));
  }
}

}  // namespace
