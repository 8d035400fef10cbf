// The exact decimal: its grammar, shown ranges, the two shifts, rounding,
// the position bounds and the plural operands.
#include "support/decimal.hpp"

#include <gtest/gtest.h>

#include <charconv>
#include <cstring>
#include <random>
#include <string>

namespace {

using zarvo::support::DecimalError;
using zarvo::support::ExactDecimal;

// A refused text records a failure and yields a default-constructed value, so the calling test
// runs on; its later mismatches for that text then follow from this first failure.
ExactDecimal read(const std::string& text) {
  auto parsed = ExactDecimal::parse(text);
  EXPECT_TRUE(std::holds_alternative<ExactDecimal>(parsed)) << text;
  return std::holds_alternative<ExactDecimal>(parsed) ? std::get<ExactDecimal>(parsed) : ExactDecimal();
}

TEST(ExactDecimal, GrammarAndShownDigits) {
  // The exponent moves the typed digits and keeps them shown. "1.50e1" has the digits 1, 5, 0 with
  // two after the point; one step leaves "15.0". In "0.5e1" the typed integer zero moves to the
  // tens and stays, giving "05", and "0E3" puts its zero at position 3 and fills down to the
  // units, giving "0000".
  const std::pair<const char*, const char*> accepted[] = {
      {"0", "0"},         {"-0", "-0"},       {"+1", "+1"},        {"007", "007"},     {"1.50", "1.50"},
      {".5", "0.5"},      {"-.25", "-0.25"},  {"1e3", "1000"},     {"1E-3", "0.001"},  {"1.50e1", "15.0"},
      {"0E3", "0000"},    {"0.5e1", "05"},    {"0E-2", "0.00"},    {"12.50e1", "125.0"}, {"1.2e-3", "0.0012"},
      {"1e0", "1"},       {"000.000", "000.000"},
  };
  for (const auto& [text, plain] : accepted) EXPECT_EQ(read(text).to_plain_text(), plain) << text;
  // A leading plus is accepted on the number but not on the exponent, so "1e+3" is refused while
  // "+1" and "1E-3" are read. A point needs a digit after it but none before it: "5." fails, ".5"
  // does not.
  for (const char* text : {"", "-", "+", ".", "5.", "1e", "e1", "1e+3", "1.2.3", " 1", "1 ", "1_000", "--1", "1e3.0",
                           "0x1", "1,5", "1e-", "١"}) {
    auto parsed = ExactDecimal::parse(text);
    ASSERT_TRUE(std::holds_alternative<DecimalError>(parsed)) << text;
    EXPECT_EQ(std::get<DecimalError>(parsed), DecimalError::kSyntax) << text;
  }
  EXPECT_EQ(zarvo::support::decimal_error_text(DecimalError::kSyntax), "Failed to parse the input string");
  EXPECT_EQ(zarvo::support::decimal_error_text(DecimalError::kMagnitude), "Magnitude or number of digits exceeded");
}

TEST(ExactDecimal, PositionBounds) {
  // The single zero sits at position 32,767, so 32,768 zeros are shown down to position 0.
  // Comparing inside EXPECT_TRUE keeps both long strings out of a failure message.
  EXPECT_TRUE(read("0E32767").to_plain_text() == std::string(32768, '0'));
  EXPECT_EQ(read("1E32767").highest_shown(), 32767);
  EXPECT_EQ(read("1E-32768").lowest_shown(), -32768);
  // Positions count here, not values: "10E32767" would put its 1 at position 32,768, and
  // "0E-32769" is refused although it is zero. Exponents far beyond the range still report a
  // magnitude error, not a syntax error.
  for (const char* text : {"10E32767", "1E32768", "1E-32769", "0E-32769", "1e999999999", "1e-999999999"}) {
    auto parsed = ExactDecimal::parse(text);
    ASSERT_TRUE(std::holds_alternative<DecimalError>(parsed)) << text;
    EXPECT_EQ(std::get<DecimalError>(parsed), DecimalError::kMagnitude) << text;
  }
  // More digits than positions are refused before they are copied.
  auto many = ExactDecimal::parse(std::string(70000, '1'));
  ASSERT_TRUE(std::holds_alternative<DecimalError>(many));
  // Leading zeros are no digits of the bound: typed past the highest
  // position they are dropped, within it they stay shown.
  struct Case {
    std::string text;
    // Position 0 is the units digit, so "00012" has its highest shown digit at 4.
    int32_t highest;
    std::string plain;
  };
  // The all-zero texts stand on both sides of the bound: 32,768 zeros fill positions 32,767 to 0
  // and all stay, while 40,000 zeros collapse to a single "0". With 100,000 zeros before 32,768
  // sevens, dropping the zeros leaves a number that fits exactly.
  const Case zeros[] = {
      {std::string(65536, '0') + "12", 1, "12"},
      {std::string(65536, '0') + "12.5", 1, "12.5"},
      {std::string(40000, '0'), 0, "0"},
      {std::string(100000, '0') + std::string(32768, '7'), 32767, std::string(32768, '7')},
      {"00012", 4, "00012"},
      {std::string(32768, '0'), 32767, std::string(32768, '0')},
  };
  for (const Case& c : zeros) {
    const ExactDecimal value = read(c.text);
    // The message gives the length, since the longest text here has 132,768 characters.
    EXPECT_EQ(value.highest_shown(), c.highest) << c.text.size();
    EXPECT_EQ(value.to_plain_text(), c.plain) << c.text.size();
  }
  // Dropping the zeros does not help here: the 32,769 sevens alone need one position too many.
  EXPECT_TRUE(std::holds_alternative<DecimalError>(ExactDecimal::parse(std::string(100, '0') + std::string(32769, '7'))));
  // A later shift past the range clears the value and raises the flag.
  ExactDecimal value = read("1E32767");
  value.shift_by_exponent(1);
  EXPECT_TRUE(value.out_of_range());
  EXPECT_TRUE(value.is_zero());
  ExactDecimal zero = read("0E32767");
  // Both ends of the shown range move together, from 32,767 and 0 down to 0 and -32,767. Both are
  // within the bounds, so the flag stays down.
  zero.shift_by_exponent(-32767);
  EXPECT_FALSE(zero.out_of_range());
  EXPECT_EQ(zero.highest_shown(), 0);
  EXPECT_EQ(zero.lowest_shown(), -32767);
}

// The size check typed number input relies on instead of parsing its plain
// text again: it refuses exactly what the parser refuses.
TEST(ExactDecimal, PlainDigitsFitAgreesWithParse) {
  // The sizes straddle both limits: 32,768 integer digits end at position 32,767, and 32,768
  // fraction digits end at position -32,768. One more on either side must be refused by both
  // checks.
  for (const size_t integer : {size_t{1}, size_t{32767}, size_t{32768}, size_t{32769}, size_t{40000}}) {
    for (const size_t fraction : {size_t{0}, size_t{1}, size_t{32767}, size_t{32768}, size_t{32769}}) {
      // The integer digits must not be zeros: the parser drops leading zeros typed past the bound,
      // so a text of 40,000 zeros would parse although a plain count of its digits would not fit.
      std::string text(integer, '7');
      if (fraction > 0) text += "." + std::string(fraction, '3');
      const bool parsed = std::holds_alternative<ExactDecimal>(ExactDecimal::parse(text));
      EXPECT_EQ(ExactDecimal::plain_digits_fit(integer, fraction), parsed) << integer << " " << fraction;
    }
  }
}

TEST(ExactDecimal, PercentShift) {
  // Unlike the exponent shift, this one drops leading integer zeros: "0.5" becomes "50" and "007"
  // becomes "700", and a plain "0" stays "0". Typed fraction digits are kept less the two that
  // cross the point, so "0.5000" becomes "50.00".
  const std::pair<const char*, const char*> cases[] = {
      {"0.5", "50"}, {"0.125", "12.5"}, {"0.5000", "50.00"}, {"1", "100"}, {"0", "0"}, {"-0.25", "-25"},
      {"1e-2", "1"}, {"0.001", "0.1"},  {"007", "700"},      {"0.00", "0"},
  };
  for (const auto& [text, shifted] : cases) {
    ExactDecimal value = read(text);
    value.shift_for_percent();
    EXPECT_FALSE(value.out_of_range()) << text;
    EXPECT_EQ(value.to_plain_text(), shifted) << text;
  }
  ExactDecimal too_big = read("1" + std::string(32766, '0'));  // highest position 32,766
  // Two places up from 32,766 is 32,768, one past the limit. The value below starts one position
  // lower and lands exactly on 32,767.
  too_big.shift_for_percent();
  EXPECT_TRUE(too_big.out_of_range());
  ExactDecimal fits = read("1" + std::string(32765, '0'));
  fits.shift_for_percent();
  EXPECT_FALSE(fits.out_of_range());
  EXPECT_EQ(fits.highest_shown(), 32767);
}

TEST(ExactDecimal, RoundingTiesAwayFromZero) {
  // Rounding also sets the number of shown digits: "5" is padded to "5.00" and "1.5000" is cut to
  // "1.50". A carry can run through the whole number, as in "999.995" to "1000.00", and ties go by
  // magnitude, so "-0.005" becomes "-0.01".
  const std::tuple<const char*, uint32_t, const char*> cases[] = {
      {"2.345", 2, "2.35"}, {"-2.345", 2, "-2.35"}, {"5", 2, "5.00"},     {"1.5000", 2, "1.50"},
      {"1234.5", 0, "1235"}, {"999.995", 2, "1000.00"}, {"0.004", 2, "0.00"}, {"-0.005", 2, "-0.01"},
      {"0.994", 1, "1.0"},   {"+0.5", 0, "+1"},       {"2.344", 2, "2.34"}, {"0", 3, "0.000"},
  };
  for (const auto& [text, digits, rounded] : cases) {
    ExactDecimal value = read(text);
    value.round_to_fraction_digits(digits);
    EXPECT_EQ(value.to_plain_text(), rounded) << text << " at " << digits;
  }
}

TEST(ExactDecimal, PluralOperands) {
  // The trailing zero is what makes this value useful: without it, the expected 3 and 2 would be
  // equal, and so would 50 and 5.
  const auto ops = read("1.050").plural_operands();
  EXPECT_EQ(ops.i, 1u);
  EXPECT_EQ(ops.v, 3u);
  EXPECT_EQ(ops.w, 2u);
  EXPECT_EQ(ops.f, 50u);
  EXPECT_EQ(ops.t, 5u);
  EXPECT_DOUBLE_EQ(ops.n, 1.05);
  // The sign does not reach the operands: -12 gives the same results as 12.
  const auto whole = read("-12").plural_operands();
  EXPECT_EQ(whole.i, 12u);
  EXPECT_EQ(whole.v, 0u);
  EXPECT_DOUBLE_EQ(whole.n, 12);
}

// Rounding against a plain digit-string model of half-up rounding, on
// random values (the Python side checks the same against `decimal`).
// The nearest double, on both sides of the short-significand path: the
// text read by the standard library is the reference.
TEST(ExactDecimal, NearestDouble) {
  std::vector<std::string> texts = {"0", "-0", "-0.000", "1", "-1.50", "0.1", "0.3", "1234.5", "1e22", "1e23",
                                    "123456789012345e-22", "123456789012345e-23", "999999999999999e22",
                                    "9999999999999999", "1234567890123456789", "0.000000000000000000001",
                                    "4.35", "1.7976931348623157e308", "5e-324", "007.250"};
  std::mt19937_64 random(11);
  for (int k = 0; k < 2000; ++k) {
    // The significand stays below 10^15, which a double holds exactly, and the exponent runs from
    // -30 to 30. The fixed seed gives the same texts on each run.
    std::string text = std::to_string(random() % 1000000000000000ULL);
    text += "e" + std::to_string(static_cast<int>(random() % 61) - 30);
    texts.push_back(text);
  }
  for (const std::string& text : texts) {
    double expected = 0;
    // from_chars takes no leading plus sign, so a text such as "+1" cannot join the list: expected
    // would stay 0. Its result is not checked.
    std::from_chars(text.data(), text.data() + text.size(), expected);
    const double got = read(text).to_double();
    // Comparing bytes tells -0 from 0, which == would treat as equal.
    EXPECT_EQ(std::memcmp(&got, &expected, sizeof got), 0) << text;
  }
}

TEST(ExactDecimal, RoundingMatchesDigitModel) {
  std::mt19937 random(12345);
  for (int round = 0; round < 2000; ++round) {
    std::string integer = std::to_string(random() % 100000);
    std::string fraction;
    const int fraction_length = static_cast<int>(random() % 7);
    for (int k = 0; k < fraction_length; ++k) fraction += static_cast<char>('0' + random() % 10);
    const uint32_t keep = random() % 5;
    const std::string text = fraction.empty() ? integer : integer + "." + fraction;
    // Model: scale to an integer of `keep` fraction digits, add 5 at the
    // first dropped digit, truncate.
    std::string padded = fraction + std::string(keep + 1, '0');
    unsigned long long scaled = std::stoull(integer + padded.substr(0, keep));
    // For "12.345" with keep 2, scaled starts as 1234 and the first dropped digit is 5, so it
    // becomes 1235 and the text "12.35". The keep + 1 zeros added to the fraction make
    // padded[keep] exist even when there is no fraction.
    if (padded[keep] >= '5') ++scaled;
    std::string digits = std::to_string(scaled);
    // Small values lose their leading zeros in the integer: "0.04" with keep 1 scales to 0, and
    // one zero is put back to give "00", which becomes "0.0" below.
    if (digits.size() <= keep) digits = std::string(keep + 1 - digits.size(), '0') + digits;
    std::string expected = keep == 0 ? digits : digits.substr(0, digits.size() - keep) + "." + digits.substr(digits.size() - keep);
    ExactDecimal value = read(text);
    value.round_to_fraction_digits(keep);
    ASSERT_EQ(value.to_plain_text(), expected) << text << " at " << keep;
  }
}

}  // namespace
