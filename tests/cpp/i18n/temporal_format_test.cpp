// Dates, times and datetimes by profile: the check order and range texts,
// zones, hour cycles, leap seconds, proleptic dates, and ICU's own output
// for the same pattern and instant over every ICU locale.
#include <gtest/gtest.h>
#include <unicode/gregocal.h>
#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>

#include <iostream>
#include <limits>
#include <memory>
#include <string>

#include "i18n/format/temporal_cache.hpp"
#include "i18n/format/temporal_format.hpp"
#include "i18n/format/temporal_parse.hpp"
#include "i18n/format/temporal_formatter.hpp"
#include "temporal_test_support.hpp"

namespace {

using namespace zarvo::i18n;
using zarvo::i18n::testing::kLengths;
using zarvo::i18n::testing::shown;
using zarvo::i18n::testing::sweep_locale_tags;

// The third member, left empty here, is the input profile. These profiles can therefore only
// format, and the cache test below builds its own map to parse with. The tests use "nope" as the
// unknown name, so a profile of that name must not be added.
const ProfileMap<DateProfile> kDates = {{"short", {FormatLength::kShort, {}}}, {"long", {FormatLength::kLong, {}}}};
const ProfileMap<TimeProfile> kTimes = {{"short", {FormatLength::kShort, {}}}, {"medium", {FormatLength::kMedium, {}}}};
// "plain" names no zone, which lets a test pass nonsense zone data through it. "zone" and
// "zone-long" differ in length as well as in zone style, so their expected texts differ in the
// date part too: 7/10/24 against July 10, 2024.
const ProfileMap<DateTimeProfile> kDateTimes = {
    {"plain", {FormatLength::kMedium, TimeZoneNameStyle::kNone, {}}},
    {"zone", {FormatLength::kShort, TimeZoneNameStyle::kShort, {}}},
    {"zone-long", {FormatLength::kLong, TimeZoneNameStyle::kLong, {}}}};

// No cache is passed, so the result can't depend on an earlier call. The text or the error comes
// back as one string, which lets a table hold successes and failures side by side.
std::string date(const char* locale, const char* profile, int32_t y, uint8_t m, uint8_t d) {
  return shown(format_date_with_profile(kDates, locale, profile, y, m, d));
}

std::string time(const char* locale, const char* profile, WallTime value) {
  return shown(format_time_with_profile(kTimes, locale, profile, value));
}

// The date is fixed at 10 July 2024, in Berlin's summer time. A test that needs another zone name
// changes the instant in the zone argument, not the date.
std::string datetime(const char* profile, WallTime value, ZonedInstant zone, const char* locale = "en") {
  return shown(format_datetime_with_profile(kDateTimes, locale, profile, 2024, 7, 10, value, zone));
}

// Several rows break two rules at once, and the error that is reported shows the order: the
// profile name, then the locale, then the value. Locale "1x" with month 0 gives the locale error,
// while the same locale with profile "nope" gives the profile error.
TEST(TemporalFormat, ChecksInOrderWithRangeTexts) {
  // The upper bound of the day depends on the month and year: 1900 is divisible by 100 but not by
  // 400, so February ends at 28. Seconds run to 60, not 59, to admit a leap second, so 61 is the
  // first one refused.
  const std::pair<std::string, std::string> cases[] = {
      {date("en", "short", 1900, 2, 29), "I18N_DATE_VALUE: The day = 29 argument is out of range 1..=28"},
      {date("en", "short", 10000, 1, 1), "I18N_DATE_VALUE: The year = 10000 argument is out of range 1..=9999"},
      {date("en", "short", 2000, 0, 1), "I18N_DATE_VALUE: The month = 0 argument is out of range 1..=12"},
      {date("en", "nope", 2000, 0, 1), "I18N_FORMAT_PROFILE_UNKNOWN: unknown date format profile \"nope\""},
      {date("1x", "nope", 2000, 1, 1), "I18N_FORMAT_PROFILE_UNKNOWN: unknown date format profile \"nope\""},
      {date("1x", "short", 2000, 0, 1),
       "I18N_FORMAT_LOCALE: invalid format locale \"1x\": The given language subtag is invalid"},
      {time("en", "short", {24, 0, 0, 0}), "I18N_TIME_VALUE: The Hour = 24 argument is out of range 0..=23"},
      {time("en", "short", {1, 60, 0, 0}), "I18N_TIME_VALUE: The Minute = 60 argument is out of range 0..=59"},
      {time("en", "short", {1, 1, 61, 0}), "I18N_TIME_VALUE: The Second = 61 argument is out of range 0..=60"},
      {time("en", "short", {1, 1, 1, 1'000'000'000}),
       "I18N_TIME_VALUE: The Nanosecond = 1000000000 argument is out of range 0..=999999999"},
      // Values before the zone: an invalid hour with an unknown zone.
      {datetime("zone", {25, 0, 0, 0}, {"Mars/Base", 0, 0}),
       "I18N_DATETIME_VALUE: The Hour = 25 argument is out of range 0..=23"},
  };
  for (const auto& [got, want] : cases) EXPECT_EQ(got, want);
  // The counterpart of the 1900 row: 2000 is divisible by 400, so 29 February exists.
  EXPECT_EQ(date("en", "short", 2000, 2, 29), "2/29/00");
  // Year 0 (1 BC) has no text that reads back; a full year before 1000 is
  // written in four digits.
  EXPECT_EQ(date("en", "long", 0, 1, 1), "I18N_DATE_VALUE: The year = 0 argument is out of range 1..=9999");
  EXPECT_EQ(date("en", "long", 1, 1, 1), "January 1, 0001");
}

// Ids that differ only where no formatter reads share one formatter and one
// input layout; the texts seen are bounded, and so are the entries.
TEST(TemporalFormat, IdsThatFormatAlikeShareOneEntry) {
  // The 64 is the limit that the call_keys() checks below compare with, and the loop sends 200
  // different ids, well past it.
  TemporalCache cache(8, 64);
  const ZonedInstant zone{"Europe/Berlin", 7200, 1720596600};
  // Made with plain "de" and without the cache, so a wrongly shared entry would show up as a
  // different text. The zone data agree with the wall clock: the instant is 07:30 UTC, and 7200
  // seconds more give 9:30.
  const std::string expected = shown(
      format_datetime_with_profile(kDateTimes, "de", "zone-long", 2024, 7, 10, {9, 30, 0, 0}, zone));
  // A map of its own, because kDates declares no input mode. The window starts at 1950 and so
  // covers 1950 to 2049, which reads the typed "24" as 2024.
  const ProfileMap<DateProfile> typed = {{"short", {FormatLength::kShort, DateInputProfile{InputMode::kStrictText, 1950}}}};
  const std::string read = shown(parse_date_json_with_profile(typed, "de", "short", "10.07.24"));
  const char* const kinds[] = {"de-u-kn-true-x-a", "de-u-ca-x", "de-u-nu-j", "de-u-hc-h9", "de-u-fw-w"};
  for (int i = 0; i < 200; ++i) {
    // The number makes each id unique: i = 0 gives "de-u-kn-true-x-a1000" and i = 6 gives
    // "de-u-ca-x1006". No id repeats, so a hit on the exact text can't explain the single entry
    // counted below.
    const std::string locale = kinds[i % std::size(kinds)] + std::to_string(1000 + i);
    ASSERT_EQ(shown(format_datetime_with_profile(kDateTimes, locale, "zone-long", 2024, 7, 10, {9, 30, 0, 0}, zone,
                                                 &cache)),
              expected);
    ASSERT_EQ(shown(parse_date_json_with_profile(typed, locale, "short", "10.07.24", &cache)), read);
  }
  // Exactly one, not merely few: the 200 ids must come down to the same formatter and the same
  // parser, or the sizes grow with the number of ids.
  EXPECT_EQ(cache.formatters().size(), 1u);
  EXPECT_EQ(cache.parsers().size(), 1u);
  EXPECT_LE(cache.formatters().call_keys(), 64u);
  EXPECT_LE(cache.parsers().call_keys(), 64u);
  // A key a formatter reads is an entry of its own.
  EXPECT_EQ(shown(format_datetime_with_profile(kDateTimes, "de-u-hc-h12", "zone-long", 2024, 7, 10, {9, 30, 0, 0},
                                               zone, &cache)),
            shown(format_datetime_with_profile(kDateTimes, "de-u-hc-h12", "zone-long", 2024, 7, 10, {9, 30, 0, 0},
                                               zone)));
  // The h12 id adds one entry to the one that the 200 ids share.
  EXPECT_EQ(cache.formatters().size(), 2u);
  // So does each value of one, an alias too.
  for (const char* locale : {"de-u-ca-islamicc", "de-u-ca-japanese", "de-u-hc-h11"}) {
    EXPECT_EQ(shown(format_datetime_with_profile(kDateTimes, locale, "zone-long", 2024, 7, 10, {9, 30, 0, 0}, zone,
                                                 &cache)),
              shown(format_datetime_with_profile(kDateTimes, locale, "zone-long", 2024, 7, 10, {9, 30, 0, 0}, zone)))
        << locale;
  }
  // Two entries from before plus one for each of the three locales in the loop. The h11 id counts
  // separately from the earlier h12 one, since the value of the key matters and not just its
  // presence.
  EXPECT_EQ(cache.formatters().size(), 5u);
}

TEST(TemporalFormat, ZonesAndOffsets) {
  // ICU itself would take some of these ids. Its createTimeZone builds a custom zone from
  // "GMT+05:00" and returns "Etc/Unknown" for names it doesn't know, so a check that only asks ICU
  // for a zone object would let them through.
  const std::pair<std::string, std::string> refused[] = {
      {"Mars/Base", "I18N_TIME_ZONE_DATA: ICU does not recognize IANA time-zone ID \"Mars/Base\""},
      {"GMT+05:00", "I18N_TIME_ZONE_DATA: ICU does not recognize IANA time-zone ID \"GMT+05:00\""},
      {"Etc/Unknown", "I18N_TIME_ZONE_DATA: ICU does not recognize IANA time-zone ID \"Etc/Unknown\""},
      {"", "I18N_TIME_ZONE_DATA: ICU does not recognize IANA time-zone ID \"\""},
  };
  // Offset 0 is within range, so the zone id is the only thing left to refuse.
  for (const auto& [zone, want] : refused) EXPECT_EQ(datetime("zone", {9, 30, 0, 0}, {zone, 0, 0}), want);
  const std::string offset_error =
      "I18N_TIME_ZONE_OFFSET: invalid UTC offset: The time zone offset was invalid. Must be within ±18:00:00.";
  // 18 hours are 64800 seconds, so the first two values miss the limit by one second on either
  // side. The smallest int32_t has no positive counterpart, and a range check that negates the
  // offset or takes its absolute value would overflow on it.
  for (int32_t offset : {64801, -64801, std::numeric_limits<int32_t>::min()}) {
    EXPECT_EQ(datetime("zone", {9, 30, 0, 0}, {"UTC", offset, 0}), offset_error) << offset;
  }
  // Both limits are inclusive. Only the absence of an error code is checked, not the text.
  for (int32_t offset : {64800, -64800}) {
    EXPECT_EQ(datetime("zone", {9, 30, 0, 0}, {"UTC", offset, 0}).find("I18N_"), std::string::npos);
  }
  // No zone named: the zone, offset and instant are never looked at.
  EXPECT_EQ(datetime("plain", {9, 30, 0, 0}, {"not a zone", 999999, -5}), "Jul 10, 2024, 9:30:00\u202fAM");
  // The wall clock as given; the instant only names the zone (no check).
  EXPECT_EQ(datetime("zone", {9, 30, 0, 0}, {"Europe/Berlin", 0, 1720596600}), "7/10/24, 9:30\u202fAM GMT+2");
  // The instant is now 1 January 2024, 00:00 UTC, when Berlin is on winter time. The name becomes
  // GMT+1 although the printed date is still in July, and the given offset of 0 plays no part in
  // either name.
  EXPECT_EQ(datetime("zone", {9, 30, 0, 0}, {"Europe/Berlin", 0, 1704067200}), "7/10/24, 9:30\u202fAM GMT+1");
  // A fixed zone given another offset is named by that offset.
  EXPECT_EQ(datetime("zone", {9, 30, 0, 0}, {"Etc/GMT-5", 3600, 0}), "7/10/24, 9:30\u202fAM GMT+1");
  // Ids of the Etc/GMT family have their sign reversed, so Etc/GMT-5 lies five hours ahead of UTC.
  // The offset of -9000 seconds is two and a half hours behind and replaces that name; the long
  // style writes it with padded hours and minutes.
  EXPECT_EQ(datetime("zone-long", {9, 30, 0, 0}, {"Etc/GMT-5", -9000, 0}),
            "July 10, 2024 at 9:30:00\u202fAM GMT-02:30");
}

// Consistent triples at 2024 instants equal ICU's own zoned output of the
// same pattern.
TEST(TemporalFormat, ZonedOutputEqualsIcu) {
  // The two New York instants are the moments at which the clocks change: 10 March, 07:00 UTC, is
  // already 03:00 summer time, and 3 November, 06:00 UTC, is the second 01:00 of that day. Berlin
  // is taken once in winter and once in summer, and Kolkata brings a half-hour offset.
  const std::tuple<const char*, int64_t> zones[] = {
      {"Europe/Berlin", 1710000000}, {"Europe/Berlin", 1720596600}, {"America/New_York", 1710054000},
      {"America/New_York", 1730613600}, {"Asia/Kolkata", 1718000000}, {"Etc/GMT-5", 1718000000}};
  for (const char* locale : {"en", "de", "ja", "ar-SA", "fa", "zh-Hant", "th", "hi"}) {
    for (auto style : {TimeZoneNameStyle::kShort, TimeZoneNameStyle::kLong}) {
      // One cache serves the six zone cases of a locale and style, so later cases run against
      // entries left by earlier ones.
      TemporalCache cache;
      UErrorCode status = U_ZERO_ERROR;
      const icu::Locale icu_locale = icu::Locale::forLanguageTag(locale, status);
      // This formatter only supplies the ICU format and the pattern for the oracle. The text under
      // test comes from the profile call below, which goes through the cache.
      auto built = TemporalFormatter::create(icu_locale, TemporalKind::kDateTime, FormatLength::kMedium, style);
      ASSERT_TRUE(std::holds_alternative<std::unique_ptr<TemporalFormatter>>(built));
      auto& formatter = *std::get<std::unique_ptr<TemporalFormatter>>(built);
      for (const auto& [id, epoch] : zones) {
        std::unique_ptr<icu::TimeZone> zone(icu::TimeZone::createTimeZone(id));
        int32_t raw = 0, dst = 0;
        // The false says that the time passed in is UTC and not local. ICU returns the standard
        // offset and the daylight saving part separately, in milliseconds, so both must be added
        // and divided by 1000.
        zone->getOffset(epoch * 1000.0, false, raw, dst, status);
        // For Kolkata, 1718000000 + 19800 = 1718019800, which is day 19884 and 42200 seconds, or
        // 11:43:20 on 10 June. Plain division and remainder are enough because the instants are
        // positive; a negative one would be rounded towards zero and give the wrong day.
        const int64_t local = epoch + (raw + dst) / 1000;
        const IsoDate day = iso_date_of_day(local / 86400);
        const int64_t seconds = local % 86400;
        const WallTime wall{static_cast<uint8_t>(seconds / 3600), static_cast<uint8_t>(seconds / 60 % 60),
                            static_cast<uint8_t>(seconds % 60), 0};
        const ProfileMap<DateTimeProfile> profiles = {{"p", {FormatLength::kMedium, style, {}}}};
        // Cached: zones resolved once, the wall clock written without ICU.
        const std::string ours = shown(format_datetime_with_profile(
            profiles, locale, "p", day.year, day.month, day.day, wall, {id, (raw + dst) / 1000, epoch}, &cache));
        // A clone, because the next two calls change the pattern and the zone, and the formatter's
        // own ICU object must keep its settings for the remaining zones.
        std::unique_ptr<icu::SimpleDateFormat> oracle(formatter.icu_format().clone());
        oracle->applyPattern(formatter.zoned_pattern());
        oracle->setTimeZone(*zone);
        // ICU appends to the string it is given, and so does toUTF8String, so both buffers are
        // declared inside the loop and start out empty for each zone.
        icu::UnicodeString text;
        oracle->format(epoch * 1000.0, text);
        std::string icu_text;
        text.toUTF8String(icu_text);
        EXPECT_EQ(ours, icu_text) << locale << " " << id;
      }
    }
  }
}

TEST(TemporalFormat, HourCyclesAndPatterns) {
  // Five past midnight is the time that separates the hour cycles: h12 writes 12, h11 writes 0
  // with a day period, h23 writes 00 and h24 writes 24. The nine seconds don't appear in the short
  // pattern.
  const std::tuple<const char*, WallTime, std::string> cases[] = {
      {"en", {0, 5, 9, 0}, "12:05\u202fAM"},
      {"en-u-hc-h23", {0, 5, 9, 0}, "00:05"},
      {"en-u-hc-h24", {0, 5, 9, 0}, "24:05"},
      {"en-u-hc-h11", {0, 5, 9, 0}, "0:05\u202fAM"},
      {"ja-u-hc-h11", {0, 5, 9, 0}, "午前0:05"},
      {"ja-u-hc-h12", {0, 5, 9, 0}, "午前12:05"},
      {"zh-Hant", {21, 5, 9, 0}, "晚上9:05"},
      // A leap second keeps its 60, in the locale's digits.
      {"en", {23, 59, 60, 0}, "11:59:60\u202fPM"},
      {"fa", {23, 59, 60, 0}, "۲۳:۵۹:۶۰"},
  };
  for (const auto& [locale, value, want] : cases) {
    // The short pattern has no seconds, so the rows with second 60 need the medium one for the 60
    // to show.
    EXPECT_EQ(time(locale, value.second == 60 ? "medium" : "short", value), want) << locale;
  }
  // Long time patterns carry a zone in every locale; ours never does.
  for (const std::string& tag : sweep_locale_tags()) {
    UErrorCode status = U_ZERO_ERROR;
    const icu::Locale locale = icu::Locale::forLanguageTag(tag, status);
    auto built = TemporalFormatter::create(locale, TemporalKind::kTime, FormatLength::kLong, TimeZoneNameStyle::kNone);
    ASSERT_TRUE(std::holds_alternative<std::unique_ptr<TemporalFormatter>>(built)) << tag;
    // A time alone has no date, but the formatter takes one, so kTimeOfDayDate fills the place.
    // The parts are checked by field and not by text, which finds a zone in whatever language or
    // script it is written.
    auto formatted = std::get<std::unique_ptr<TemporalFormatter>>(built)->format(kTimeOfDayDate, {13, 47, 59, 0});
    for (const auto& part : std::get<FormattedTemporal>(formatted).parts) EXPECT_FALSE(is_zone_field(part.field)) << tag;
  }
}

// Dates before the Gregorian reform stay proleptic: the calendar's Julian
// day is the ISO day number's, in every calendar of the Gregorian family.
TEST(TemporalFormat, DatesBeforeTheReformAreProleptic) {
  // In ICU's default Gregorian calendar 4 October 1582 is followed by 15 October, so this day
  // exists only if that switch is turned off.
  EXPECT_EQ(date("en", "long", 1582, 10, 5), "October 5, 1582");
  for (const char* tag : {"en", "th", "en-u-ca-iso8601", "en-u-ca-japanese", "zh-TW-u-ca-roc", "fa", "ar-SA"}) {
    UErrorCode status = U_ZERO_ERROR;
    auto built = TemporalFormatter::create(icu::Locale::forLanguageTag(tag, status), TemporalKind::kDate,
                                           FormatLength::kShort, TimeZoneNameStyle::kNone);
    auto& formatter = *std::get<std::unique_ptr<TemporalFormatter>>(built);
    // The formatter is called directly because the profile functions refuse years below 1. Year
    // 1000 is a telling one: it is a leap year in the Julian calendar but not in the proleptic
    // Gregorian one, so its February must end on the 28th.
    for (int32_t year : {-9999, -1, 0, 1, 1000, 1582, 1583}) {
      for (uint8_t month : {1, 2, 10, 12}) {
        const IsoDate value{year, month, days_in_month(year, month)};
        // This call has to come first: formatting sets the calendar to the date, and the next line
        // reads the day from it.
        ASSERT_TRUE(std::holds_alternative<FormattedTemporal>(formatter.format(value, {})));
        const int64_t julian = formatter.calendar().get(UCAL_JULIAN_DAY, status);
        // 2440588 is the Julian day of 1 January 1970, which iso_day_number counts as 0. The sum
        // turns one count into the other.
        EXPECT_EQ(julian, iso_day_number(value.year, value.month, value.day) + 2440588) << tag << " " << year;
      }
    }
  }
}

TEST(TemporalValues, DayNumbersRoundTrip) {
  EXPECT_EQ(iso_day_number(1970, 1, 1), 0);
  // 1 January 2000 is day 10957, and 31 days of January and 29 of February make 11017, so the leap
  // day is counted.
  EXPECT_EQ(iso_day_number(2000, 3, 1), 11017);
  EXPECT_EQ(iso_day_number(1969, 12, 31), -1);
  const int64_t first = iso_day_number(-9999, 1, 1);
  const int64_t last = iso_day_number(9999, 12, 31);
  // The expected date is moved on by hand with days_in_month, so iso_date_of_day is compared with
  // a plain count of days and not just with its own inverse. The walk covers 19999 years, year 0
  // included.
  IsoDate expected{-9999, 1, 1};
  for (int64_t day = first; day <= last; ++day) {
    const IsoDate got = iso_date_of_day(day);
    // An ASSERT and not an EXPECT, since a slip on one day would repeat on the days after it, and
    // the loop runs for more than seven million of them.
    ASSERT_EQ(got, expected) << day;
    if (expected.day < days_in_month(expected.year, expected.month)) {
      ++expected.day;
    } else if (expected.month < 12) {
      // The cast is needed because month + 1 is an int, and braces don't allow it to be narrowed
      // to uint8_t.
      expected = {expected.year, static_cast<uint8_t>(expected.month + 1), 1};
    } else {
      expected = {expected.year + 1, 1, 1};
    }
  }
}

// Every ICU locale, every length: our text, from ICU or from the learned
// layout, equals ICU's formatting of the same pattern at the same instant
// (GMT).
TEST(TemporalFormat, EqualsIcuInEveryLocale) {
  // The first entries of the two lists have a second role: times are compared on the first date
  // only, and dates at the first time, midnight, only. Moving them changes what the skips in the
  // loop let through.
  const IsoDate dates[] = {{1583, 1, 1},  {1987, 11, 23}, {2024, 2, 29}, {2024, 12, 31},
                           {2005, 6, 7},  {1600, 3, 4},   {9999, 12, 31}};
  const WallTime times[] = {{0, 0, 0, 0}, {12, 5, 9, 0}, {7, 8, 9, 0}, {23, 59, 59, 0}};
  size_t compared = 0, layouts = 0, fast_layouts = 0;
  for (const std::string& tag : sweep_locale_tags()) {
    UErrorCode status = U_ZERO_ERROR;
    const icu::Locale locale = icu::Locale::forLanguageTag(tag, status);
    for (FormatLength length : kLengths) {
      for (TemporalKind kind : {TemporalKind::kDate, TemporalKind::kTime, TemporalKind::kDateTime}) {
        auto built = TemporalFormatter::create(locale, kind, length, TimeZoneNameStyle::kNone);
        ASSERT_TRUE(std::holds_alternative<std::unique_ptr<TemporalFormatter>>(built)) << tag;
        auto& formatter = *std::get<std::unique_ptr<TemporalFormatter>>(built);
        std::unique_ptr<icu::SimpleDateFormat> oracle(formatter.icu_format().clone());
        // The instant below is computed as if the wall clock were UTC, so the oracle must run in
        // GMT to print the same clock. ICU owns the zone returned by getGMT, so it isn't deleted
        // here, unlike the one from createTimeZone above.
        oracle->setTimeZone(*icu::TimeZone::getGMT());
        // The same pattern written from the learned layout where it can be.
        formatter.learn_fast_layout();
        // A pattern whose layout can't be learned is no failure. It only lowers the count printed
        // at the end, and its texts are compared all the same.
        fast_layouts += formatter.has_fast_layout();
        ++layouts;
        for (const IsoDate& day : dates) {
          for (const WallTime& clock : times) {
            // The two skips leave 7 comparisons for dates, 4 for times and 28 for datetimes, 39
            // for each locale and length.
            if (kind == TemporalKind::kDate && clock != WallTime{}) continue;
            if (kind == TemporalKind::kTime && day != dates[0]) continue;
            // Milliseconds since 1970: 29 February 2024 at 12:05:09 is day 19782 and 43509
            // seconds, which gives 1709208309000. The day number is made a double before it is
            // multiplied.
            const double instant = static_cast<double>(iso_day_number(day.year, day.month, day.day)) * 86400000.0 +
                                   ((clock.hour * 60 + clock.minute) * 60 + clock.second) * 1000.0;
            icu::UnicodeString text;
            oracle->format(instant, text);
            std::string want;
            text.toUTF8String(want);
            auto got = formatter.format(day, clock);
            ASSERT_EQ(std::get<FormattedTemporal>(got).text, want) << tag;
            // format returns the text with its parts and format_text returns the bare string. Both
            // must give ICU's text, so a change to either one is caught here.
            ASSERT_EQ(std::get<std::string>(formatter.format_text(day, clock)), want) << tag << " without ICU";
            ++compared;
          }
        }
      }
    }
  }
  // Guards against a sweep that passes because it compared almost nothing. At 39 comparisons a
  // round, 2000 are passed after 52 pairs of locale and length.
  EXPECT_GT(compared, 2000u);
  std::cout << compared << " values compared; " << fast_layouts << " of " << layouts
            << " patterns written without ICU\n";
}

}  // namespace
