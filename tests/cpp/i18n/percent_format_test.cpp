// The locale's number parser data and percent formatting by profile.
#include <gtest/gtest.h>
#include <unicode/numberformatter.h>
#include <unicode/numsys.h>

#include <memory>
#include <string>

#include "i18n/format/number_parser_data.hpp"
#include "i18n/format/percent_format.hpp"
#include "result_text.hpp"

namespace {

using namespace zarvo::i18n;

using zarvo::i18n::testing::icu_locale;

// Covers locales whose symbols differ from ASCII, tags that choose a numbering system, and
// "roman", which has no positional digits and falls back to latn.
TEST(NumberParserData, SymbolsSignsAndGroups) {
  struct Case {
    const char* locale;
    const char* system;
    const char* decimal;
    const char* grouping;
    // Signs are whole strings because some locales put extra bytes around the sign. In the "ps"
    // row the bytes after the hyphen still belong to the prefix, and the suffix stays empty.
    const char* minus_prefix;
    const char* plus_prefix;
    const char* zero;
    const char* nine;
    // The size of the group next to the decimal separator; the secondary size applies to the
    // groups further left. With 3 and 2, 1234567 is written 12,34,567.
    uint32_t primary;
    uint32_t secondary;
  };
  const Case cases[] = {
      {"en", "latn", ".", ",", "-", "+", "0", "9", 3, 3},
      {"de", "latn", ",", ".", "-", "+", "0", "9", 3, 3},
      {"en-IN", "latn", ".", ",", "-", "+", "0", "9", 3, 2},
      {"fa", "arabext", "\xD9\xAB", "\xD9\xAC", "\xE2\x80\x8E\xE2\x88\x92", "\xE2\x80\x8E+", "\xDB\xB0", "\xDB\xB9", 3, 3},
      {"ps", "arabext", "\xD9\xAB", "\xD9\xAC", "\xE2\x80\x8E-\xE2\x80\x8E", "\xE2\x80\x8E+\xE2\x80\x8E", "\xDB\xB0", "\xDB\xB9", 3, 3},
      {"ar-u-nu-arab", "arab", "\xD9\xAB", "\xD9\xAC", "\xD8\x9C-", "\xD8\x9C+", "\xD9\xA0", "\xD9\xA9", 3, 3},
      {"ar-u-nu-latn", "latn", ".", ",", "\xE2\x80\x8E-", "\xE2\x80\x8E+", "0", "9", 3, 3},
      {"hi-u-nu-deva", "deva", ".", ",", "-", "+", "\xE0\xA5\xA6", "\xE0\xA5\xAF", 3, 2},
      {"en-u-nu-roman", "latn", ".", ",", "-", "+", "0", "9", 3, 3},
  };
  for (const Case& c : cases) {
    auto loaded = load_number_parser_data(icu_locale(c.locale), "p");
    // ASSERT stops here on an error result, because std::get on the wrong alternative would throw.
    ASSERT_TRUE(std::holds_alternative<NumberParserData>(loaded)) << c.locale;
    const auto& data = std::get<NumberParserData>(loaded);
    EXPECT_EQ(data.numbering_system, c.system) << c.locale;
    EXPECT_EQ(data.decimal, c.decimal) << c.locale;
    EXPECT_EQ(data.grouping, c.grouping) << c.locale;
    EXPECT_EQ(data.minus_prefix, c.minus_prefix) << c.locale;
    EXPECT_EQ(data.minus_suffix, "") << c.locale;
    EXPECT_EQ(data.plus_prefix, c.plus_prefix) << c.locale;
    EXPECT_EQ(data.digits[0], c.zero) << c.locale;
    EXPECT_EQ(data.digits[9], c.nine) << c.locale;
    EXPECT_EQ(data.primary_group, c.primary) << c.locale;
    EXPECT_EQ(data.secondary_group, c.secondary) << c.locale;
  }
}

// Folds both outcomes into one string, the formatted text or "CODE: message", so tables can hold
// either. Only the profile "p" exists in the map; another name exercises the unknown-profile
// error.
std::string percent(const char* locale, const char* value, const char* profile = "p") {
  const ProfileMap<PercentProfile> profiles = {{"p", {}}};
  auto result = format_percent_with_profile(profiles, locale, profile, value);
  if (auto* error = std::get_if<I18nError>(&result)) return std::string(error->code) + ": " + error->message;
  return std::get<std::string>(result);
}

// Multiplying by 100 moves the decimal point and keeps the written digits, so 0.5000 gives 50.00%
// and not 50%.
TEST(PercentFormat, ShiftChecksAndSign) {
  const std::pair<const char*, const char*> cases[] = {
      {"0.5", "50%"},       {"0.125", "12.5%"}, {"0.5000", "50.00%"}, {"-0.25", "-25%"}, {"1", "100%"},
      {"0", "0%"},          {"1e-2", "1%"},     {"+0.5", "50%"},      {"12.345", "1,234.5%"},
      {"1.", "I18N_FORMAT_NUMBER_VALUE: invalid exact decimal \"1.\": Failed to parse the input string"},
  };
  for (const auto& [value, expected] : cases) EXPECT_EQ(percent("en", value), expected) << value;
  // Profile, locale and value are all bad here and the profile is reported; the next check shows
  // the locale coming before the value. Reordering the checks would change which error callers
  // see.
  EXPECT_EQ(percent("x y", "bad", "q"), "I18N_FORMAT_PROFILE_UNKNOWN: unknown percent format profile \"q\"");
  EXPECT_EQ(percent("x y", "bad"), "I18N_FORMAT_LOCALE: invalid format locale \"x y\": The given language subtag is invalid");
  // The highest position rises by two and must stay in range; zero never fails.
  EXPECT_EQ(percent("en", ("1" + std::string(32766, '0')).c_str()),
            "I18N_PERCENT_VALUE: percent ratio is too large to multiply by 100");
  // The leading 1 sits at position 32765 and moves to 32767, the highest accepted. The result has
  // 32768 digits, which leaves two in front of the first separator, hence "10,000". One more zero
  // would reach 32768 and fail.
  EXPECT_EQ(percent("en", ("1" + std::string(32765, '0')).c_str()).substr(0, 6), "10,000");
  // Zeros have no highest digit to move, so the length of the input does not matter.
  EXPECT_EQ(percent("en", ("0" + std::string(32766, '0')).c_str()), "0%");
}

// ICU's percent of the value already multiplied, with U+066A for the arab
// and arabext numbering systems.
TEST(PercentFormat, AgreesWithIcu) {
  // Ratios beside their percent values, shifted by hand. The right side keeps its trailing zeros
  // because the expected number of fraction digits is counted from it.
  const std::pair<const char*, const char*> shifted[] = {
      {"0", "0"}, {"-0", "-0"}, {"0.5", "50"}, {"0.125", "12.5"}, {"0.5000", "50.00"}, {"-1234.5678", "-123456.78"},
      {"0.00001", "0.001"}, {"1e3", "100000"}};
  int32_t count = 0;
  const icu::Locale* all = icu::Locale::getAvailableLocales(count);
  std::vector<std::string> tags = {"ar", "ar-u-nu-latn", "en-u-nu-arab", "fa", "fa-u-nu-arabext", "bn", "hi-u-nu-deva"};
  // Takes every 40th locale to keep the run short; the tags listed by name make sure the special
  // numbering systems are covered whatever the sample hits.
  for (int32_t i = 0; i < count; i += 40) {
    UErrorCode status = U_ZERO_ERROR;
    tags.push_back(all[i].toLanguageTag<std::string>(status));
  }
  for (const std::string& tag : tags) {
    UErrorCode status = U_ZERO_ERROR;
    const icu::Locale where = icu_locale(tag.c_str());
    // createInstance hands ownership to the caller.
    std::unique_ptr<icu::NumberingSystem> system(icu::NumberingSystem::createInstance(where, status));
    const std::string name = system->getName();
    for (const auto& [ratio, value] : shifted) {
      const std::string_view text(value);
      const size_t point = text.find('.');
      // Counts the digits after the point: "-123456.78" has 10 characters with the point at 7, so
      // 10 - 7 - 1 = 2.
      const int32_t fraction = point == std::string_view::npos ? 0 : static_cast<int32_t>(text.size() - point - 1);
      std::string expected;
      // ICU's percent unit adds the sign without multiplying, so it receives the shifted value.
      // Equal minimum and maximum fraction digits keep the zeros of 50.00, which ICU's default
      // precision would drop.
      icu::number::NumberFormatter::withLocale(where)
          .unit(icu::NoUnit::percent())
          .precision(icu::number::Precision::minMaxFraction(fraction, fraction))
          .formatDecimal(value, status)
          .toString(status)
          .toUTF8String(expected);
      // ICU calls do nothing once the status holds a failure, so this single check covers the
      // whole chain.
      ASSERT_TRUE(U_SUCCESS(status)) << tag;
      if (name == "arab" || name == "arabext") {
        // Searching again from the same position ends, because the replacement contains no "%".
        for (size_t at = expected.find('%'); at != std::string::npos; at = expected.find('%', at)) {
          expected.replace(at, 1, "\xD9\xAA");
        }
      }
      EXPECT_EQ(percent(tag.c_str(), ratio), expected) << tag << " " << ratio;
    }
  }
}

// The name must match in full and in case, and each sign in the text is replaced, not just the
// first.
TEST(PercentFormat, ArabicSignOnlyForArabAndArabext) {
  EXPECT_EQ(localize_percent_sign("5%%", "arab"), "5\xD9\xAA\xD9\xAA");
  EXPECT_EQ(localize_percent_sign("5%", "arabext"), "5\xD9\xAA");
  for (const char* other : {"arabic", "ara", "latn", "Arab", ""}) EXPECT_EQ(localize_percent_sign("5%", other), "5%") << other;
}

}  // namespace
