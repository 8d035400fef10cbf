// Typed percent input: the learned patterns, the reason table, the bidi
// rule, doubled signs, and what percent formatting writes read back.
#include <gtest/gtest.h>
#include <unicode/numberformatter.h>

#include <string>
#include <vector>

#include "result_text.hpp"
#include "i18n/format/percent_format.hpp"
#include "i18n/format/percent_input.hpp"

namespace {

using namespace zarvo::i18n;

// Under "need" a number without its percent sign is unfinished; under "bare" the sign may be left
// out but is still accepted when typed.
const ProfileMap<PercentProfile> kPercentProfiles = {{"need", {{AffixPolicy::kRequired}}}, {"bare", {{AffixPolicy::kOmit}}}};

// Returns the JSON result, or "CODE: message" when the profile or locale is bad. Rejected input is
// not an error in that sense: it comes back as a judgement inside the JSON.
std::string parsed_percent(const char* locale, const std::string& input, const char* profile = "need") {
  auto result = parse_percent_json_with_profile(kPercentProfiles, locale, profile, input);
  if (auto* error = std::get_if<I18nError>(&result)) return std::string(error->code) + ": " + error->message;
  return std::get<std::string>(result);
}

using zarvo::i18n::testing::valid;

using zarvo::i18n::testing::judged;

// "Incomplete" means further typing could still finish the text, "invalid" that it could not.
// Reading divides by 100 by moving the point two places and keeps the digits typed, so 50% gives
// 0.50 and 0% gives 0.00. The 999-digit row shows the shift at the limit: 999 digits on either
// side of the point become 997 before it and 1001 after it. The limit of 999 fraction digits
// therefore applies to the typed text, not to the result.
TEST(PercentInput, ReasonTable) {
  const std::tuple<const char*, const char*, std::string, std::string> cases[] = {
      {"en", "need", "12.5%", valid("0.125")},
      {"en", "need", "-12.5%", valid("-0.125")},
      {"en", "need", "+12.5%", valid("0.125")},
      {"en", "need", "50%", valid("0.50")},
      {"en", "need", "007%", valid("0.07")},
      {"en", "need", "0%", valid("0.00")},
      {"en", "need", "-0%", valid("-0.00")},
      {"en", "need", "100%", valid("1.00")},
      {"en", "need", "1,234.5%", valid("12.345")},
      {"en", "need", "12.5", judged("incomplete", "missing_percent_affix")},
      {"en", "need", "12.5 %", judged("invalid", "whitespace")},
      {"en", "need", "%12.5", judged("invalid", "wrong_percent_affix")},
      // The percent sign closes the number: nothing typed later finishes it.
      {"en", "need", "1,2%", judged("invalid", "wrong_primary_group")},
      {"en", "need", "%", judged("invalid", "missing_integer_digits")},
      {"en", "need", "-%", judged("invalid", "missing_integer_digits")},
      {"en", "need", "1,2", judged("incomplete", "missing_percent_affix")},
      {"en", "need", "-", judged("incomplete", "missing_percent_affix")},
      {"en", "need", "12a", judged("invalid", "foreign_or_invalid_digit")},
      {"en", "need", "12.5 ", judged("invalid", "whitespace")},
      {"de", "need", "12,5\xC2\xA0", judged("incomplete", "missing_percent_affix")},
      {"de", "bare", "12,5\xC2\xA0", judged("incomplete", "missing_percent_affix")},
      // "eu" writes the sign first: a sign typed alone is a beginning.
      {"eu", "need", "%", judged("incomplete", "unfinished_percent_affix")},
      {"eu", "bare", "%", judged("incomplete", "unfinished_percent_affix")},
      {"eu", "need", "5", judged("invalid", "missing_percent_affix")},
      {"en", "need", std::string(999, '5') + "." + std::string(999, '5') + "%",
       valid("5" + std::string(996, '5') + "." + std::string(1001, '5'))},
      {"en", "need", "0." + std::string(1000, '5') + "%", judged("invalid", "too_many_fraction_digits")},
      {"en", "need", "\xE2\x80\x8E" "12.5\xE2\x80\x8F%", valid("0.125")},
      {"en", "need", "12.5%\xE2\x80\xAB", judged("invalid", "bidi_control")},
      // A sign taken by the pattern leaves none for the body.
      {"en", "need", "--12.5%", judged("invalid", "foreign_or_invalid_digit")},
      {"en", "need", "+-12.5%", judged("invalid", "foreign_or_invalid_digit")},
      {"en", "bare", "12.5", valid("0.125")},
      {"en", "bare", "12.5%", valid("0.125")},
      {"en", "bare", "%12.5", judged("invalid", "wrong_percent_affix")},
      {"en", "bare", "\xE2\x80\xAB" "12.5", judged("invalid", "bidi_control")},
      {"de", "need", "12,5\xC2\xA0%", valid("0.125")},
      {"de", "need", "12,5 %", judged("invalid", "wrong_percent_affix")},
      {"de", "need", "12,5%", judged("invalid", "wrong_percent_affix")},
      {"ar-u-nu-arab", "need", "\xD9\xA1\xD9\xA2\xD9\xAA", valid("0.12")},
      // Both signs read where ICU writes both: "ur-IN" has "%" in its units
      // and percents, beside digits whose percent has U+066A; "ar-u-nu-latn"
      // U+066A in a long unit. Where ICU writes one, the other is misplaced.
      {"ar-u-nu-arab", "need", "\xD9\xA1\xD9\xA2%", judged("invalid", "wrong_percent_affix")},
      {"ar-u-nu-latn", "need", "12\xD9\xAA", valid("0.12")},
      {"en", "need", "12\xD9\xAA", judged("invalid", "wrong_percent_affix")},
      {"ur-IN", "need", "\xDB\xB5%", valid("0.05")},
      {"ur-IN", "need", "\xDB\xB5\xD9\xAA", valid("0.05")},
      {"ur-IN", "need", "\xDB\xB5", judged("incomplete", "missing_percent_affix")},
      // Past 999 fraction digits, before dividing by 100 moves the lowest
      // shown position out of range.
      {"en", "need", "0." + std::string(32766, '0') + "1%", judged("invalid", "too_many_fraction_digits")},
  };
  for (const auto& [locale, profile, input, expected] : cases) {
    // The input is cut to 40 bytes in the message because some rows are thousands of bytes long.
    EXPECT_EQ(parsed_percent(locale, input, profile), expected) << locale << " " << input.substr(0, 40);
  }
  // Profile names are case-sensitive, so "Need" does not find "need".
  EXPECT_EQ(parsed_percent("en", "1", "Need"), "I18N_FORMAT_PROFILE_UNKNOWN: unknown percent format profile \"Need\"");
  EXPECT_EQ(parsed_percent("x y", "1"), "I18N_FORMAT_LOCALE: invalid format locale \"x y\": The given language subtag is invalid");
}

// The patterns in the order they are tried, and the body's group sizes as
// the percent probes show them (3-3 in bn, whose decimals group 3-2).
TEST(PercentInput, LearnedPatterns) {
  UErrorCode status = U_ZERO_ERROR;
  auto en = build_percent_parser(icu::Locale::forLanguageTag("en", status), "p");
  ASSERT_TRUE(std::holds_alternative<PercentParserData>(en));
  // A reference into the result above, which has to outlive it.
  const auto& patterns = std::get<PercentParserData>(en).patterns;
  // The negative flag prints as 1 or 0. The unsigned pattern, with its empty prefix, also fits
  // signed text such as "-12.5%", so it comes after the two signed ones.
  EXPECT_EQ(patterns[0].prefix + "|" + patterns[0].suffix + "|" + std::to_string(patterns[0].negative), "-|%|1");
  EXPECT_EQ(patterns[1].prefix + "|" + patterns[1].suffix + "|" + std::to_string(patterns[1].negative), "+|%|0");
  EXPECT_EQ(patterns[2].prefix + "|" + patterns[2].suffix + "|" + std::to_string(patterns[2].negative), "|%|0");
  auto bn = build_percent_parser(icu::Locale::forLanguageTag("bn", status), "p");
  ASSERT_TRUE(std::holds_alternative<PercentParserData>(bn));
  const auto& numbers = std::get<PercentParserData>(bn).numbers;
  UErrorCode icu_status = U_ZERO_ERROR;
  // Formats 1234567 with ICU directly, giving an answer that does not depend on the parser builder
  // under test.
  const std::string percent = [&] {
    std::string out;
    icu::number::NumberFormatter::withLocale(icu::Locale::forLanguageTag("bn", icu_status))
        .unit(icu::NoUnit::percent())
        .formatDecimal("1234567", icu_status)
        .toString(icu_status)
        .toUTF8String(out);
    return out;
  }();
  // ICU's own percent text decides which sizes the body must have.
  const bool three_three = percent.find("\xE0\xA7\xA7,\xE0\xA7\xA8\xE0\xA7\xA9\xE0\xA7\xAA,") != std::string::npos;
  // Grouping by threes gives 1,234,567 and 3-2 grouping gives 12,34,567, so the Bengali digits for
  // "1,234," occur only in the first. Taking the expectation from ICU keeps the test valid when
  // its locale data changes.
  EXPECT_EQ(numbers.secondary_group, three_three ? 3u : 2u) << percent;
  EXPECT_EQ(numbers.primary_group, 3u);
}

// What percent formatting writes reads back as the ratio, in every sampled
// locale, the percent sign required or left out.
TEST(PercentInput, FormattedPercentsReadBack) {
  // The second value is what comes back, and it differs from the first only for zero: 0 is written
  // as 0% and read as 0.00, since reading moves the point two places. 0.5000 is written as 50.00%
  // and so returns with its four fraction digits. Negative zero keeps its sign.
  const std::pair<const char*, const char*> ratios[] = {
      {"0.125", "0.125"}, {"-0.25", "-0.25"}, {"12345.6789", "12345.6789"}, {"0.5000", "0.5000"}, {"0", "0.00"}, {"-0", "-0.00"}};
  int32_t count = 0;
  const icu::Locale* all = icu::Locale::getAvailableLocales(count);
  // Locales named here are tested whatever the sampling below picks; it takes every 25th of ICU's
  // list.
  std::vector<std::string> tags = {"bn", "bn-IN", "ml", "mr", "te", "or", "ccp", "fa", "ps", "ar", "he", "tr", "de-CH", "sv"};
  for (int32_t i = 0; i < count; i += 25) {
    UErrorCode status = U_ZERO_ERROR;
    tags.push_back(all[i].toLanguageTag<std::string>(status));
  }
  for (const std::string& tag : tags) {
    for (const auto& [ratio, expected] : ratios) {
      // The same profile writes and reads, and it requires the sign, so text written without one
      // would come back as incomplete.
      auto text = format_percent_with_profile(kPercentProfiles, tag, "need", ratio);
      ASSERT_TRUE(std::holds_alternative<std::string>(text)) << tag;
      EXPECT_EQ(parsed_percent(tag.c_str(), std::get<std::string>(text)), valid(expected))
          << tag << " " << ratio << " " << std::get<std::string>(text);
    }
  }
}

}  // namespace

#include "i18n/artifact/browser_parser_artifact.hpp"
#include "support/sha256.hpp"

namespace {

// Passes "R" as the formats revision, which the artifact repeats as given. A build error is folded
// into the returned string like the results above.
std::string parser_artifact(const FormatRegistrySpec& registry, const char* locale) {
  auto built = build_browser_parser_artifact(registry, "R", locale);
  if (auto* error = std::get_if<I18nError>(&built)) return std::string(error->code) + ": " + error->message;
  return std::get<std::string>(built);
}

// Compares the whole text byte for byte, so key order, spacing and the revision hash are all part
// of the contract.
TEST(BrowserParserArtifact, LayoutAndRevision) {
  FormatRegistrySpec registry;
  // An empty spec takes the defaults, which for a number profile means the plain "decimal"
  // notation.
  registry.number["a"] = {};
  registry.number["b"] = {{NumberNotation::kDecimalOrScientific}};
  registry.percent["p"] = {{AffixPolicy::kOmit}};
  const std::string text = parser_artifact(registry, "EN");
  // The expected JSON for English number data, with sorted keys and no spaces. It serves three
  // times: as profile "a", as the base for "b", and as the numbers inside the percent profile.
  const std::string a =
      R"({"decimal":".","digits":["0","1","2","3","4","5","6","7","8","9"],"grouping":",","minus_prefix":"-",)"
      R"("minus_suffix":"","notation":"decimal","plus_prefix":"+","plus_suffix":"","primary_group":3,"secondary_group":3})";
  std::string b = a;
  // The search includes the start of the following key because "decimal" also occurs earlier as a
  // key. Nine is the length of the quoted word, so only the notation value is replaced.
  b.replace(b.find("\"decimal\",\"plus"), 9, "\"decimal_or_scientific\"");
  const std::string number = "{\"a\":" + a + ",\"b\":" + b + "}";
  const std::string percent =
      R"({"p":{"affix":"omit","numbers":)" + a +
      R"(,"patterns":[{"negative":true,"prefix":"-","suffix":"%"},{"negative":false,"prefix":"+","suffix":"%"},)"
      R"({"negative":false,"prefix":"","suffix":"%"}]}})";
  // The hash covers a compact JSON array: the number 1, the locale as given, the formats revision,
  // then the number and percent objects exactly as they appear in the artifact. A change in any of
  // them gives another revision, and the hash does not include itself.
  const std::string revision = zarvo::support::sha256_hex("[1,\"EN\",\"R\"," + number + "," + percent + "]");
  EXPECT_EQ(text, "{\"formats_revision\":\"R\",\"locale\":\"EN\",\"number\":" + number + ",\"percent\":" + percent +
                      ",\"revision\":\"" + revision + "\",\"schema_version\":1}");
  EXPECT_EQ(parser_artifact(registry, "EN"), text);  // byte-identical again
  EXPECT_NE(parser_artifact(registry, "en"), text);  // the locale is echoed, not canonicalised
  // An empty registry still writes both objects, so a reader finds the keys even when no profile
  // is defined.
  EXPECT_NE(parser_artifact(FormatRegistrySpec{}, "en").find("\"number\":{},\"percent\":{},"), std::string::npos);
  // The locale is checked while building, and the failure comes back as an error in place of an
  // artifact.
  EXPECT_EQ(parser_artifact(registry, "x y"),
            "I18N_FORMAT_LOCALE: invalid format locale \"x y\": The given language subtag is invalid");
}

}  // namespace
