// Currency, list, unit and relative-time formatting by profile: the checks
// in order with their messages, the Part-fixed texts, and CLDR data against
// ICU's own answer at run time (so the tables hold on any ICU version).
#include <gtest/gtest.h>
#include <unicode/listformatter.h>
#include <unicode/numberformatter.h>
#include <unicode/numsys.h>
#include <unicode/reldatefmt.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "result_text.hpp"
#include "i18n/format/currency_format.hpp"
#include "i18n/format/list_unit_format.hpp"
#include "i18n/format/percent_format.hpp"
#include "i18n/format/number_shape.hpp"
#include "i18n/format/relative_time_format.hpp"
#include "locale_sweep.hpp"
#include "support/text_excerpt.hpp"

namespace {

using namespace zarvo::i18n;

using zarvo::i18n::testing::text_of;

using zarvo::i18n::testing::utf8;

using zarvo::i18n::testing::icu_locale;

std::vector<std::string> sampled_locales(int step) { return zarvo::i18n::testing::sweep_locales(step); }

// Holds one profile, named in lowercase. Profile names are matched exactly, so "Default" in the
// first row of ChecksInOrder is refused as unknown.
ProfileMap<EmptyProfile> currencies() { return {{"default", {}}}; }

std::string currency(const char* locale, const char* value, const char* code) {
  return text_of(format_currency_with_profile(currencies(), locale, "default", value, code));
}

// Most rows are wrong in several ways at once, and the one message that comes back shows which
// check ran first. The first row has a bad profile, code, locale and value, and reports the
// profile. Putting the profile right brings out the code, and putting the code right brings out
// the locale, although "bad" is still no number. Moving a check inside the formatter therefore
// changes these texts.
TEST(CurrencyFormat, ChecksInOrder) {
  const std::tuple<const char*, const char*, const char*, const char*, const char*> cases[] = {
      {"x y", "Default", "bad", "usd", "I18N_FORMAT_PROFILE_UNKNOWN: unknown currency format profile \"Default\""},
      {"x y", "default", "bad", "usd",
       "I18N_CURRENCY_CODE: currency code must be exactly three uppercase ASCII letters; got \"usd\""},
      {"x y", "default", "bad", "US", "I18N_CURRENCY_CODE: currency code must be exactly three uppercase ASCII letters; got \"US\""},
      {"x y", "default", "bad", "USDX", "I18N_CURRENCY_CODE: currency code must be exactly three uppercase ASCII letters; got \"USDX\""},
      {"x y", "default", "bad", "US\xC3\x84", "I18N_CURRENCY_CODE: currency code must be exactly three uppercase ASCII letters; got \"US\xC3\x84\""},
      {"x y", "default", "bad", "USD", "I18N_FORMAT_LOCALE: invalid format locale \"x y\": The given language subtag is invalid"},
      {"en", "default", "1.", "USD", "I18N_FORMAT_NUMBER_VALUE: invalid exact decimal \"1.\": Failed to parse the input string"},
  };
  for (const auto& [locale, profile, value, code, expected] : cases) {
    EXPECT_EQ(text_of(format_currency_with_profile(currencies(), locale, profile, value, code)), expected) << code;
  }
  // A rounding increment is refused; only a replaced table has one.
  const auto nickel = [](std::string_view) { return CurrencyFraction{2, 5}; };
  // The last argument stands in for the lookup of a currency's fraction rule. The 5 of
  // CurrencyFraction{2, 5} is the increment named in the message, and the amount "1" is valid, so
  // only the increment can cause the refusal.
  EXPECT_EQ(text_of(format_currency_with_profile(currencies(), "en", "default", "1", "CHF", nickel)),
            "I18N_CURRENCY_ROUNDING_UNRATIFIED: currency \"CHF\" requires rounding increment 5, which is not checked yet");
  // A carry past the highest position is refused, never shown as zero.
  const std::string nines = std::string(32768, '9') + ".995";
  // With two decimals for USD, .995 rounds up to 1.00 and the carry runs through all 32768 nines,
  // which needs a 32769th integer digit. The message quotes the value through excerpt(), so the
  // expected text is built with the same function instead of the whole string.
  EXPECT_EQ(currency("en", nines.c_str(), "USD"),
            "I18N_FORMAT_NUMBER_VALUE: invalid exact decimal \"" + zarvo::support::excerpt(nines) +
                "\": Magnitude or number of digits exceeded");
}

// The amounts are chosen to tell this rounding from half-even, which would turn 2.345 into 2.34,
// 2.5 yen into 2 and 0.125 into 0.12. The negative row shows that ties move away from zero and not
// upward: -2.345 becomes -2.35. The last row shows that an exponent is accepted as input.
TEST(CurrencyFormat, RoundsTiesAwayFromZero) {
  // The yen and euro strings are split in two because a hex escape takes in every hex digit that
  // follows it. Joined to its amount, the escape for the last byte would swallow the leading 3 or
  // 1.
  const std::tuple<const char*, const char*, const char*> cases[] = {
      {"2.345", "USD", "$2.35"},   {"-2.345", "USD", "-$2.35"}, {"5", "USD", "$5.00"},
      {"1.5000", "USD", "$1.50"},  {"2.5", "JPY", "\xC2\xA5" "3"},  {"1234.5", "JPY", "\xC2\xA5" "1,235"},
      {"0.125", "USD", "$0.13"},   {"1e3", "EUR", "\xE2\x82\xAC" "1,000.00"},
  };
  for (const auto& [value, code, expected] : cases) EXPECT_EQ(currency("en", value, code), expected) << value << code;
  // Three digits for BHD, two for a code CLDR does not list: the amounts
  // against ICU's text of the rounded value (its symbols are its data).
  for (const auto& [value, code, rounded] : {std::tuple{"1.0005", "BHD", "1.001"}, std::tuple{"1.5", "XYZ", "1.50"}}) {
    UErrorCode status = U_ZERO_ERROR;
    // ICU takes the currency code as UTF-16. Copying char by char is a correct conversion only
    // because the codes are three ASCII letters.
    const std::u16string units(code, code + 3);
    // ICU is given the amount already rounded, so its own default of half-even cannot affect the
    // expected text. For BHD, 1.0005 is a tie at the fourth decimal and must come out as 1.001.
    const std::string expected = utf8(icu::number::NumberFormatter::withLocale(icu_locale("en"))
                                          .unit(icu::CurrencyUnit(units.c_str(), status))
                                          .formatDecimal(rounded, status)
                                          .toString(status));
    EXPECT_EQ(currency("en", value, code), expected) << code;
    // Confirms that ICU's text really holds the rounded digits. Without this, the comparison above
    // could agree on a text that says nothing about the number of decimals.
    EXPECT_NE(expected.find(rounded), std::string::npos) << expected;
  }
}

// ICU's currency formatter rounding half up (away from zero) itself.
TEST(CurrencyFormat, AgreesWithIcu) {
  // Each value strains a different step. "-0" must keep its sign, and "0.0049999" lies just under
  // the tie at two decimals but becomes 0.005 at the three of BHD. "999.995" carries into a new
  // grouped digit at two decimals, "1e-30" rounds to zero, and the last value has more digits than
  // a double can hold.
  const char* values[] = {"0", "-0", "1.5", "2.345", "-1234567.891", "0.0049999", "999.995", "1e-30", "123456789012345678901234567890.5"};
  for (const std::string& tag : sampled_locales(40)) {
    for (const char* code : {"USD", "EUR", "JPY", "BHD", "CLF", "CHF", "XYZ"}) {
      UErrorCode status = U_ZERO_ERROR;
      const std::u16string units(code, code + 3);
      const auto oracle = icu::number::NumberFormatter::withLocale(icu_locale(tag.c_str()))
                              .unit(icu::CurrencyUnit(units.c_str(), status))
                              .roundingMode(UNUM_ROUND_HALFUP);
      for (const char* value : values) {
        const std::string expected = utf8(oracle.formatDecimal(value, status).toString(status));
        // One status serves all values of a currency, and ICU calls do nothing once it holds a
        // failure. Stopping here keeps one ICU error from showing up as a series of wrong texts.
        ASSERT_TRUE(U_SUCCESS(status)) << tag;
        EXPECT_EQ(currency(tag.c_str(), value, code), expected) << tag << " " << code << " " << value;
      }
    }
  }
}

// Formats the list twice, without and with a shape cache, and returns the uncached text. The cache
// is static, so it carries over between all calls in the test program. A cache entry that ignored
// the locale, kind or length would therefore show up as a difference in some later call.
std::string list(const char* locale, ListKind kind, ListLength length, std::vector<std::string> values) {
  const ProfileMap<ListProfile> profiles = {{"p", {kind, length}}};
  // The views point into `values`. It is taken by value and so outlives both format calls.
  const std::vector<std::string_view> views(values.begin(), values.end());
  // The catalog's cached formatters give the same text.
  static NumberShapeCache shapes;
  const std::string text = text_of(format_list_with_profile(profiles, locale, "p", views));
  EXPECT_EQ(text_of(format_list_with_profile(profiles, locale, "p", views, &shapes)), text) << locale;
  return text;
}

// An empty list gives an empty text and a single value comes back as it is. "<b>&" shows that
// nothing is escaped on the way, so a caller that writes markup has to escape for itself.
TEST(ListFormat, JoinsValuesUnchanged) {
  EXPECT_EQ(list("en", ListKind::kAnd, ListLength::kWide, {}), "");
  EXPECT_EQ(list("en", ListKind::kAnd, ListLength::kWide, {"<b>&"}), "<b>&");
  EXPECT_EQ(list("en", ListKind::kAnd, ListLength::kWide, {"a", "b"}), "a and b");
  EXPECT_EQ(list("en", ListKind::kAnd, ListLength::kWide, {"a", "b", "c", "d"}), "a, b, c, and d");
  EXPECT_EQ(list("en", ListKind::kOr, ListLength::kNarrow, {"a", "b", "c"}), "a, b, or c");
  // Spanish "y" turns into "e" before a word that starts with an i sound, so the joining word
  // depends on the value after it and not just on the locale.
  EXPECT_EQ(list("es", ListKind::kAnd, ListLength::kWide, {"a", "Iv\xC3\xA1n"}), "a e Iv\xC3\xA1n");  // conditional pattern
  const ProfileMap<ListProfile> profiles = {{"p", {}}};
  const std::vector<std::string_view> none;
  // The locale is invalid here too, so this also fixes that the profile is looked up before the
  // locale is read.
  EXPECT_EQ(text_of(format_list_with_profile(profiles, "x y", "q", none)),
            "I18N_FORMAT_PROFILE_UNKNOWN: unknown list format profile \"q\"");
  // An empty list is no shortcut past the locale check: it would join to "", yet the bad locale is
  // still reported.
  EXPECT_EQ(text_of(format_list_with_profile(profiles, "x y", "p", none)),
            "I18N_FORMAT_LOCALE: invalid format locale \"x y\": The given language subtag is invalid");
}

TEST(ListFormat, AgreesWithIcu) {
  const std::vector<std::string> words = {"un", "deux", "trois", "quatre", "cinq"};
  for (const std::string& tag : sampled_locales(40)) {
    for (ListKind kind : {ListKind::kAnd, ListKind::kOr}) {
      const std::pair<ListLength, UListFormatterWidth> widths[] = {
          {ListLength::kWide, ULISTFMT_WIDTH_WIDE}, {ListLength::kShort, ULISTFMT_WIDTH_SHORT},
          {ListLength::kNarrow, ULISTFMT_WIDTH_NARROW}};
      for (const auto& [length, width] : widths) {
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<icu::ListFormatter> oracle(icu::ListFormatter::createInstance(
            icu_locale(tag.c_str()), kind == ListKind::kAnd ? ULISTFMT_TYPE_AND : ULISTFMT_TYPE_OR, width, status));
        ASSERT_TRUE(U_SUCCESS(status)) << tag;
        std::vector<icu::UnicodeString> items;
        // `items` holds the first `count` words on each pass and grows only after the comparison.
        // The six passes cover the empty list, a single value, the two-value pattern, and from
        // three values on the start and end patterns, with the middle pattern added from four.
        for (size_t count = 0; count <= words.size(); ++count) {
          icu::UnicodeString expected;
          // format() appends to its output argument, which is why `expected` is a new string on
          // each pass.
          oracle->format(items.data(), static_cast<int32_t>(items.size()), expected, status);
          EXPECT_EQ(list(tag.c_str(), kind, length, {words.begin(), words.begin() + static_cast<long>(count)}),
                    utf8(expected))
              << tag << " " << count;
          // The last pass has count equal to words.size(), where words[count] would read past the
          // end.
          if (count < words.size()) items.push_back(icu::UnicodeString::fromUTF8(words[count]));
        }
      }
    }
  }
}

// Works like list(): the amount is formatted without and with a cache that stays alive across
// calls, and both texts must match. Error texts pass through the same comparison, so a warm cache
// may not hide a failed check either.
std::string unit(const char* locale, UnitWidth width, const char* value, const char* id) {
  const ProfileMap<UnitProfile> profiles = {{"p", {width}}};
  static NumberShapeCache shapes;
  const std::string text = text_of(format_unit_with_profile(profiles, locale, "p", value, id));
  EXPECT_EQ(text_of(format_unit_with_profile(profiles, locale, "p", value, id, &shapes)), text) << locale << " " << id;
  return text;
}

// The plural form follows the digits as written. In English "1" is singular, but "1.0" shows a
// fraction digit and takes "meters". Trailing zeros and the sign of "-0" are kept for the same
// reason: the amount is shown, never rounded. The "Meter" row also has a bad locale, which places
// the ID check before the locale check.
TEST(UnitFormat, ChecksAndShownDigits) {
  const std::tuple<const char*, UnitWidth, const char*, const char*, const char*> cases[] = {
      {"en", UnitWidth::kLong, "1", "meter", "1 meter"},
      {"en", UnitWidth::kLong, "1.0", "meter", "1.0 meters"},
      {"en", UnitWidth::kLong, "1234.50", "kilometer", "1,234.50 kilometers"},
      {"en", UnitWidth::kShort, "5", "mile-per-hour", "5 mph"},
      {"en", UnitWidth::kNarrow, "-0", "meter", "-0m"},
      // A long amount takes the pattern of its digits' category, not ICU's
      // (whose operands are doubles); Arabic's one-meter word keeps the digits
      // (Arabic-Indic ones asked for: plain "ar" writes ASCII ones from ICU 76 on).
      {"en", UnitWidth::kLong, "1000000000000000001", "meter", "1,000,000,000,000,000,001 meters"},
      {"ar-u-nu-arab", UnitWidth::kLong, "-1.00000000000000000001", "meter",
       "\u061c-\u0661\u066b\u0660\u0660\u0660\u0660\u0660\u0660\u0660\u0660\u0660\u0660\u0660\u0660"
       "\u0660\u0660\u0660\u0660\u0660\u0660\u0660\u0661 \u0645\u062a\u0631"},
      {"x y", UnitWidth::kLong, "1", "Meter",
       "I18N_UNIT_ID: unit ID \"Meter\" must use lowercase ASCII letters, digits, and '-'"},
      {"en", UnitWidth::kLong, "1", "", "I18N_UNIT_ID: unit ID \"\" must use lowercase ASCII letters, digits, and '-'"},
      {"en", UnitWidth::kLong, "1", "square_meter",
       "I18N_UNIT_ID: unit ID \"square_meter\" must use lowercase ASCII letters, digits, and '-'"},
      {"x y", UnitWidth::kLong, "1", "meter", "I18N_FORMAT_LOCALE: invalid format locale \"x y\": The given language subtag is invalid"},
      {"en", UnitWidth::kLong, "e1", "meter", "I18N_FORMAT_NUMBER_VALUE: invalid exact decimal \"e1\": Failed to parse the input string"},
  };
  for (const auto& [locale, width, value, id, expected] : cases) EXPECT_EQ(unit(locale, width, value, id), expected) << id;
  // An ID ICU reads no unit from has its own code, and so has one it reads
  // but holds no names for ("portion", "100-kilometer" in ICU 72; a later
  // ICU may name them).
  for (const std::string unknown : {"foo", "fortnight", "meter-per-foo"}) {
    EXPECT_EQ(unit("en", UnitWidth::kLong, "1", unknown.c_str()),
              "I18N_UNIT_UNKNOWN: unit ID \"" + unknown + "\" names no unit in CLDR's data");
  }
  for (const std::string nameless : {"portion", "100-kilometer"}) {
    const std::string text = unit("en", UnitWidth::kLong, "1", nameless.c_str());
    // Both outcomes are accepted, since the installed ICU decides whether a name exists. Only an
    // error text is compared in full, so any other error code still fails the test.
    if (text.starts_with("I18N_")) {
      EXPECT_EQ(text, "I18N_UNIT_UNKNOWN: unit ID \"" + nameless + "\" names no unit in CLDR's data");
    }
  }
  // A compound of two known units has to format without an error code. Its wording is ICU data and
  // is left open.
  EXPECT_EQ(unit("en", UnitWidth::kLong, "2", "meter-per-furlong").find("I18N_"), std::string::npos);
  const ProfileMap<UnitProfile> profiles;
  // "Bad" is also an invalid unit ID, so the profile check has to come before the ID check.
  EXPECT_EQ(text_of(format_unit_with_profile(profiles, "en", "p", "1", "Bad")),
            "I18N_FORMAT_PROFILE_UNKNOWN: unknown unit format profile \"p\"");
}

// The percent sign ICU's percent formatter writes for `tag`, U+066A beside
// Arabic-Indic digits.
std::string percent_sign_of(const std::string& tag) {
  UErrorCode status = U_ZERO_ERROR;
  const icu::Locale locale = icu_locale(tag.c_str());
  std::unique_ptr<icu::NumberingSystem> system(icu::NumberingSystem::createInstance(locale, status));
  const std::string name = system ? system->getName() : "";
  const std::string percent =
      utf8(icu::number::NumberFormatter::withLocale(locale).unit(icu::NoUnit::percent()).formatInt(5, status).toString(status));
  return name == "arab" || name == "arabext" || percent.find("\xD9\xAA") != std::string::npos ? "\xD9\xAA" : "%";
}

// ICU's units, but a percent written with the sign of ICU's percent
// ("ur-IN" has "%" in its units, "ar-u-nu-latn" U+066A in the long one).
TEST(UnitFormat, AgreesWithIcu) {
  const char* ids[] = {"meter", "kilogram", "liter", "hour", "mile-per-hour", "celsius", "percent", "byte"};
  const std::pair<UnitWidth, UNumberUnitWidth> widths[] = {{UnitWidth::kLong, UNUM_UNIT_WIDTH_FULL_NAME},
                                                           {UnitWidth::kShort, UNUM_UNIT_WIDTH_SHORT},
                                                           {UnitWidth::kNarrow, UNUM_UNIT_WIDTH_NARROW}};
  for (const std::string& tag : sampled_locales(40)) {
    for (const char* id : ids) {
      for (const auto& [width, icu_width] : widths) {
        UErrorCode status = U_ZERO_ERROR;
        const auto oracle = icu::number::NumberFormatter::withLocale(icu_locale(tag.c_str()))
                                .unit(icu::MeasureUnit::forIdentifier(id, status))
                                .unitWidth(icu_width);
        // 1, 2 and 5 fall into different plural categories in languages such as Polish or Arabic,
        // 1.5 tests a fraction, and -1234.25 adds a sign and grouping.
        for (const char* value : {"1", "2", "5", "1.5", "-1234.25"}) {
          std::string expected = utf8(oracle.formatDecimal(value, status).toString(status));
          // Only the expected text is changed, and only for percent. Every other unit is compared
          // with ICU's output as it stands.
          if (std::string_view(id) == "percent") expected = with_percent_sign(expected, percent_sign_of(tag));
          ASSERT_TRUE(U_SUCCESS(status)) << tag << " " << id;
          EXPECT_EQ(unit(tag.c_str(), width, value, id), expected) << tag << " " << id << " " << value;
        }
      }
    }
  }
}

std::string days(const char* locale, const char* value, const char* unit_id = "day") {
  const ProfileMap<RelativeTimeProfile> profiles = {{"d", {}}};
  return text_of(format_relative_time_with_profile(profiles, locale, "d", value, unit_id));
}

// The sign alone picks the direction, even for zero: "0" gives "in 0 days" and "-0" gives "0 days
// ago". The sign itself is never printed. The long amount lies above 2^53, where a double could
// not keep the .25, so the digits have to come from the text. Rows with both a bad unit and a bad
// locale show that the unit is checked first.
TEST(RelativeTimeFormat, ChecksAndShownDigits) {
  const std::tuple<const char*, const char*, const char*, const char*> cases[] = {
      {"en", "1", "day", "in 1 day"},
      {"en", "-1", "day", "1 day ago"},
      {"en", "0", "day", "in 0 days"},
      {"en", "-0", "day", "0 days ago"},
      {"en", "1.5", "day", "in 1.5 days"},
      {"en", "1.0", "day", "in 1.0 days"},
      {"en", "+2", "day", "in 2 days"},
      {"en", "12345678901234567.25", "day", "in 12,345,678,901,234,567.25 days"},
      {"x y", "1", "days", "I18N_RELATIVE_TIME_UNIT: relative-time profile \"d\" requires unit 'day'; got \"days\""},
      {"x y", "1", "Day", "I18N_RELATIVE_TIME_UNIT: relative-time profile \"d\" requires unit 'day'; got \"Day\""},
      {"x y", "1", "day", "I18N_FORMAT_LOCALE: invalid format locale \"x y\": The given language subtag is invalid"},
      {"en", "--1", "day", "I18N_FORMAT_NUMBER_VALUE: invalid exact decimal \"--1\": Failed to parse the input string"},
  };
  for (const auto& [locale, value, unit_id, expected] : cases) EXPECT_EQ(days(locale, value, unit_id), expected) << value;
  const ProfileMap<RelativeTimeProfile> none;
  // "week" would be refused as a unit as well, so the profile lookup has to come first.
  EXPECT_EQ(text_of(format_relative_time_with_profile(none, "en", "d", "1", "week")),
            "I18N_FORMAT_PROFILE_UNKNOWN: unknown relative_time format profile \"d\"");
}

// ICU's numeric day formatter over the integers it reads exactly. Its
// number comes from ICU's older decimal format, which ignores a locale's
// minimum grouping (pl writes 1000 ungrouped) and writes algorithmic
// numbering systems (roman) in words; the number here is the decimal
// formatter's, as for every other amount, so where the two numbers differ
// the expected text takes the decimal formatter's.
TEST(RelativeTimeFormat, AgreesWithIcuOnIntegers) {
  for (const std::string& tag : sampled_locales(40)) {
    UErrorCode status = U_ZERO_ERROR;
    const icu::Locale where = icu_locale(tag.c_str());
    const icu::RelativeDateTimeFormatter oracle(where, nullptr, UDAT_STYLE_LONG, UDISPCTX_CAPITALIZATION_NONE, status);
    // This must write numbers as the oracle does, because its text is searched for inside the
    // oracle's output. With a null number format, the oracle makes its own default one for the
    // same locale.
    std::unique_ptr<icu::NumberFormat> older(icu::NumberFormat::createInstance(where, status));
    const auto decimal = icu::number::NumberFormatter::withLocale(where);
    // One status covers both ICU objects created above, and `older` is dereferenced in the loop
    // below, so a failure has to stop the test here.
    ASSERT_TRUE(U_SUCCESS(status)) << tag;
    const bool every = zarvo::i18n::testing::full_locale_sweep();
    for (int value = -1000; value <= 1000; value += (every || (value >= -25 && value <= 25)) ? 1 : 37) {
      icu::UnicodeString expected;
      // formatNumeric() always writes a number, where format() may answer with a word such as
      // "tomorrow" for 1.
      oracle.formatNumeric(static_cast<double>(value), UDAT_REL_UNIT_DAY, expected, status);
      icu::UnicodeString old_number;
      // The direction is put into words, so the oracle's text holds the number without its sign.
      // For -5 the text to look for is that of 5.
      older->format(std::abs(value), old_number);
      const icu::UnicodeString number = decimal.formatInt(std::abs(value), status).toString(status);
      if (old_number != number) expected.findAndReplace(old_number, number);
      EXPECT_EQ(days(tag.c_str(), std::to_string(value).c_str()), utf8(expected)) << tag << " " << value;
    }
  }
}

}  // namespace
