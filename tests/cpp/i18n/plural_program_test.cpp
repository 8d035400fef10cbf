// The plural rule program against ICU's own select on the formatted number,
// for every ICU locale, cardinal and ordinal, over the rule samples and a
// table of shown decimals (trailing zeros, exponents, leading zeros), where
// ICU's operands are exact (at most 15 shown digits: its n is a double and
// its i keeps 18 digits). The comparison runs on whatever ICU is linked.
// Longer values take CLDR's operands exactly, checked here on a few rules
// and from Python on random values against the rules as data.
#include <gtest/gtest.h>
#include <unicode/plurrule.h>

#include <cmath>

#include "i18n/fluent/plural_rules.hpp"

namespace {

using namespace zarvo::i18n::fluent;
using zarvo::support::ExactDecimal;

std::vector<std::string> decimal_table() {
  std::vector<std::string> out;
  for (int i = 0; i <= 120; ++i) out.push_back(std::to_string(i));
  for (const char* text :
       {"0.0", "0.5", "1.0", "1.00", "1.5", "2.10", "3.0", "11.3", "101.01", "0.001", "1.000000", "0.10", "1.1",
        "2.0", "5.0", "21.0", "100.0", "1000.5", "1e3", "1.5e2", "1.50e1", "1e6", "1000000", "1000000.0", "2000000",
        "1e15", "1000000000000001", "123456789012345678901234567890", "123456789012345678901234567891.25",
        "1000000000000000000000000", "007.5", "0011", "-1", "-1.0", "-2.5", "+3", "0.01", "0.11", "0.21", "0.1000",
        "10.1", "12.12", "1.000001", "3.14159", "1e-3", "25e-1", "1.234e5", "0.0000000000000000000001"}) {
    out.emplace_back(text);
  }
  return out;
}

// ICU's samples of each keyword, written with 0 to 2 fraction digits.
std::vector<std::string> samples(icu::PluralRules& rules) {
  std::vector<std::string> out;
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<icu::StringEnumeration> keywords(rules.getKeywords(status));
  const icu::UnicodeString* keyword;
  while (keywords && (keyword = keywords->snext(status)) != nullptr) {
    double values[32];
    const int32_t count = rules.getSamples(*keyword, values, 32, status);
    for (int32_t k = 0; k < count; ++k) {
      if (!std::isfinite(values[k]) || std::fabs(values[k]) > 1e12) continue;
      for (int digits = 0; digits <= 2; ++digits) {
        char buffer[64];
        std::snprintf(buffer, sizeof buffer, "%.*f", digits, values[k]);
        out.emplace_back(buffer);
      }
    }
  }
  return out;
}

TEST(PluralProgram, EqualsIcuForEveryLocale) {
  const std::vector<std::string> table = decimal_table();
  int32_t count = 0;
  const icu::Locale* locales = icu::Locale::getAvailableLocales(count);
  size_t compared = 0;
  for (int32_t l = 0; l < count; ++l) {
    auto loaded = PluralRules::load(locales[l]);
    ASSERT_EQ(loaded.index(), 0u);
    const auto& rules = *std::get<0>(loaded);
    for (auto type : {PluralRules::Type::kCardinal, PluralRules::Type::kOrdinal}) {
      const auto& program = rules.program(type);
      ASSERT_TRUE(program.has_value()) << locales[l].getName();
      UErrorCode status = U_ZERO_ERROR;
      std::unique_ptr<icu::PluralRules> icu_rules(icu::PluralRules::forLocale(
          locales[l], type == PluralRules::Type::kCardinal ? UPLURAL_TYPE_CARDINAL : UPLURAL_TYPE_ORDINAL, status));
      std::vector<std::string> values = table;
      for (auto& sample : samples(*icu_rules)) values.push_back(std::move(sample));
      for (const std::string& text : values) {
        const auto decimal = std::get<ExactDecimal>(ExactDecimal::parse(text));
        if (decimal.highest_shown() - decimal.lowest_shown() >= 15) continue;
        ASSERT_EQ(program->select(decimal), rules.select_decimal_icu(decimal, type))
            << locales[l].getName() << (type == PluralRules::Type::kCardinal ? " cardinal " : " ordinal ") << text;
        ++compared;
      }
    }
  }
  EXPECT_GT(compared, 100000u);
}

TEST(PluralProgram, UnknownTextGivesNoProgram) {
  EXPECT_FALSE(PluralProgram::read("one: x in 1..1; other: ").has_value());
  EXPECT_FALSE(PluralProgram::read("one i = 1").has_value());
  EXPECT_FALSE(PluralProgram::read("one: i mod 0 = 1").has_value());
  const auto program = PluralProgram::read("one: i = 1 and v = 0 @integer 1; few: n within 2..4, 7 or f != 0; other: ");
  ASSERT_TRUE(program.has_value());
  const auto category = [&](const char* text) {
    return std::string(program->select(std::get<ExactDecimal>(ExactDecimal::parse(text))));
  };
  EXPECT_EQ(category("1"), "one");
  EXPECT_EQ(category("1.0"), "other");
  EXPECT_EQ(category("3.5"), "few");  // within takes a fraction; f != 0 too
  EXPECT_EQ(category("4.0"), "few");
  EXPECT_EQ(category("5"), "other");
  EXPECT_EQ(category("7"), "few");
}

// Operands past 15 digits are read from the digits: ICU's lowest 18
// integer digits of 10^18 + 1 make it "one" in English, CLDR's i "other".
TEST(PluralProgram, LongValuesTakeEveryDigit) {
  const auto category = [](const char* locale, PluralRules::Type type, const char* text) {
    const auto loaded = PluralRules::load(icu::Locale(locale));
    return std::string(std::get<0>(loaded)->program(type)->select(std::get<ExactDecimal>(ExactDecimal::parse(text))));
  };
  constexpr auto kCardinal = PluralRules::Type::kCardinal;
  constexpr auto kOrdinal = PluralRules::Type::kOrdinal;
  EXPECT_EQ(category("en", kCardinal, "1000000000000000001"), "other");
  EXPECT_EQ(category("en", kOrdinal, "100000000000000001"), "one");
  EXPECT_EQ(category("en", kOrdinal, "123456789012345678901234567892"), "two");
  EXPECT_EQ(category("fr", kCardinal, "1000000000000000000"), "many");
  EXPECT_EQ(category("ru", kCardinal, "9007199254741001"), "one");
  EXPECT_EQ(category("ru", kCardinal, "9007199254741011"), "many");
  EXPECT_EQ(category("ru", kCardinal, "1.0000000000000000000001"), "other");
  EXPECT_EQ(category("lv", kCardinal, "10000000000000000000000000000000000000001"), "one");
  EXPECT_EQ(category("lv", kCardinal, "100000000000000000000000000000000000000.5"), "other");
}

}  // namespace
