// Typed number input: the reason table, scientific notation, the bidi rule,
// the envelope and round trips through formatting.
#include <gtest/gtest.h>

#include <string>

#include "i18n/format/digit_reader.hpp"
#include "i18n/format/number_format.hpp"
#include "i18n/format/number_input.hpp"
#include "result_text.hpp"

namespace {

using namespace zarvo::i18n;

// "plain" keeps the default notation, in which the letter E is a foreign character; "sci" also
// reads an exponent. The same "1E3" is thus invalid under one and 1000 under the other.
const ProfileMap<NumberProfile> kProfiles = {{"plain", {}}, {"sci", {{NumberNotation::kDecimalOrScientific}}}};

// An I18nError stands for a fault of the call, such as an unknown profile or locale. Text that is
// no number is not an error here: it comes back as an ordinary result with a status and a reason.
std::string parsed(const char* locale, std::string_view input, const char* profile = "plain") {
  auto result = parse_number_json_with_profile(kProfiles, locale, profile, input);
  if (auto* error = std::get_if<I18nError>(&result)) return std::string(error->code) + ": " + error->message;
  return std::get<std::string>(result);
}

using zarvo::i18n::testing::valid;

using zarvo::i18n::testing::judged;

// "incomplete" is for text that more typing can still turn into a number, "invalid" for text that
// it can't. "1,23" is incomplete because one more digit makes 1,230, but "1,2345" has too many
// digits after the comma. In en-IN the last group has three digits and those before it two, so
// "1,00,000" is valid and "1,000,000" fails on its middle group.
TEST(NumberInput, ReasonTable) {
  // The exponent moves the point and keeps the digits: "12.50e1" becomes 125.0 and "0E-2" becomes
  // 0.00. The limits apply to the number written out. "1E-999" has exactly 999 fraction digits and
  // passes, while "1E-1000" has one too many. "10E32767" would need 32769 integer digits and is
  // refused, but "0E32767" is just 0. A foreign character goes before a group fault, as "1,2a"
  // shows.
  const std::tuple<const char*, const char*, std::string, std::string> cases[] = {
      {"en", "plain", "1,234.5", valid("1234.5")},
      {"en", "plain", "007", valid("7")},
      {"en", "plain", "-0.50", valid("-0.50")},
      {"en", "plain", "+3", valid("3")},
      {"en", "plain", "", judged("incomplete", "empty")},
      {"en", "plain", " ", judged("invalid", "whitespace")},
      {"en", "plain", "1\xC2\xA0", judged("invalid", "whitespace")},
      {"en", "plain", "-", judged("incomplete", "sign_without_digits")},
      {"en", "plain", "+", judged("incomplete", "sign_without_digits")},
      {"en", "plain", "--1", judged("invalid", "foreign_or_invalid_digit")},
      {"en", "plain", "1.2.3", judged("invalid", "multiple_decimal_separators")},
      {"en", "plain", ".5", judged("invalid", "missing_integer_digits")},
      {"en", "plain", "1.", judged("incomplete", "missing_fraction_digits")},
      {"en", "plain", "1,23", judged("incomplete", "unfinished_group")},
      {"en", "plain", "1,234,", judged("incomplete", "unfinished_group")},
      {"en", "plain", "1,,234", judged("invalid", "empty_group")},
      {"en", "plain", ",234", judged("invalid", "empty_group")},
      {"en", "plain", "1,2345", judged("invalid", "wrong_primary_group")},
      {"en", "plain", "1234,567", judged("invalid", "wrong_leading_group")},
      {"en", "plain", "1.5,0", judged("invalid", "grouping_in_fraction")},
      {"en", "plain", "1E3", judged("invalid", "foreign_or_invalid_digit")},
      {"en-IN", "plain", "1,00,000", valid("100000")},
      {"en-IN", "plain", "1,000,000", judged("invalid", "wrong_secondary_group")},
      {"en-IN", "plain", "123,456", judged("invalid", "wrong_leading_group")},
      {"fr", "plain", "1 234", judged("invalid", "foreign_or_invalid_digit")},  // fr groups with U+202F
      {"fr", "plain", "1\xE2\x80\xAF" "234,5", valid("1234.5")},
      {"ar-u-nu-arab", "plain", "12", judged("invalid", "foreign_or_invalid_digit")},
      {"ar-u-nu-arab", "plain", "\xD9\xA1\xD9\xA2\xD9\xAB\xD9\xA5", valid("12.5")},
      {"en", "plain", "1" + std::string(32768, '0'), judged("invalid", "number_out_of_range")},
      // No format call shows more than 999 fraction digits.
      {"en", "plain", "0." + std::string(999, '5'), valid("0." + std::string(999, '5'))},
      {"en", "plain", "0." + std::string(1000, '5'), judged("invalid", "too_many_fraction_digits")},
      // A group before a grouping separator (or the decimal separator) is
      // final: typed with the other decimal mark, a number is refused at once.
      {"de", "plain", "1234.5", judged("invalid", "wrong_leading_group")},
      {"de", "plain", "1234.56", judged("invalid", "wrong_leading_group")},
      {"de", "plain", "12345.6", judged("invalid", "wrong_leading_group")},
      {"en", "plain", "1234,5", judged("invalid", "wrong_leading_group")},
      {"en", "plain", "12345,", judged("invalid", "wrong_leading_group")},
      {"fr", "plain", "1234\xE2\x80\xAF" "5", judged("invalid", "wrong_leading_group")},
      {"fr", "plain", "1\xE2\x80\xAF", judged("incomplete", "unfinished_group")},
      {"en", "plain", "1,23.4", judged("invalid", "wrong_primary_group")},
      {"en", "plain", "1,23.", judged("invalid", "wrong_primary_group")},
      {"en", "plain", "1,2a", judged("invalid", "foreign_or_invalid_digit")},
      {"en", "plain", "1,2,", judged("invalid", "wrong_secondary_group")},
      {"en-IN", "plain", "1,00,", judged("incomplete", "unfinished_group")},
      {"en-IN", "plain", "1,000,", judged("invalid", "wrong_secondary_group")},
      {"en-IN", "plain", "123,45", judged("invalid", "wrong_leading_group")},
      {"en", "sci", "1E3", valid("1000")},
      {"en", "sci", "12.50e1", valid("125.0")},
      {"en", "sci", "1.2e-3", valid("0.0012")},
      {"en", "sci", "0E3", valid("0")},
      {"en", "sci", "0E-2", valid("0.00")},
      {"en", "sci", "1E", judged("incomplete", "missing_exponent_digits")},
      {"en", "sci", "1E-", judged("incomplete", "missing_exponent_digits")},
      {"en", "sci", "1E3E4", judged("invalid", "multiple_exponents")},
      // The exponent letter closes the mantissa: nothing typed later finishes it.
      {"en", "sci", "1,2E3", judged("invalid", "wrong_primary_group")},
      {"en", "sci", "1.E3", judged("invalid", "missing_fraction_digits")},
      {"en", "sci", "E3", judged("invalid", "missing_integer_digits")},
      {"en", "sci", "-E", judged("invalid", "sign_without_digits")},
      {"en", "sci", "1E-999", valid("0." + std::string(998, '0') + "1")},
      {"en", "sci", "1E-1000", judged("invalid", "too_many_fraction_digits")},
      {"en", "sci", "0E-1000", judged("invalid", "too_many_fraction_digits")},
      {"en", "sci", "1E3x", judged("invalid", "foreign_or_invalid_exponent_digit")},
      {"en", "sci", "1E99999", judged("invalid", "exponent_out_of_range")},
      {"en", "sci", "10E32767", judged("invalid", "number_out_of_range")},
      {"en", "sci", "0E32767", valid("0")},
  };
  for (const auto& [locale, profile, input, expected] : cases) {
    // Only the first 40 bytes are printed, since some inputs are over 32,000 characters long.
    EXPECT_EQ(parsed(locale, input, profile), expected) << locale << " " << input.substr(0, 40);
  }
  // The largest number that passes: a 1 and 32767 zeros, 32768 digits in all. The size of the
  // envelope around an empty value is added, so the whole text need not be spelled out.
  EXPECT_EQ(parsed("en", "1E32767", "sci").size(), valid("").size() + 32768);
  // Profile names are matched with their case, so "Plain" does not find "plain".
  EXPECT_EQ(parsed("en", "1", "Plain"), "I18N_FORMAT_PROFILE_UNKNOWN: unknown number format profile \"Plain\"");
  EXPECT_EQ(parsed("x y", "1"), "I18N_FORMAT_LOCALE: invalid format locale \"x y\": The given language subtag is invalid");
}

// Marks are removed before reading, also from the sign texts; embedding and
// isolate controls are refused first.
TEST(NumberInput, BidiControlsAndMarks) {
  // Some literals are split because a hex escape takes in every hex digit after it: written in one
  // piece, \x8F and a following 2 would be read as one number. Input that holds nothing but a mark
  // is empty once the mark is removed, and so it is incomplete.
  const std::tuple<const char*, std::string, std::string> cases[] = {
      {"fa", "\xE2\x88\x92\xDB\xB1\xDB\xB2", valid("-12")},                  // fa's minus typed without its mark
      {"fa", "\xE2\x80\x8E\xE2\x88\x92\xDB\xB1\xDB\xB2", valid("-12")},      // and with it
      {"en", "1\xE2\x80\x8F" "2\xD8\x9C" "3", valid("123")},                  // pasted marks between digits
      {"en", "\xE2\x80\xAB" "12", judged("invalid", "bidi_control")},         // U+202B
      {"en", "1\xE2\x81\xA6" "2", judged("invalid", "bidi_control")},         // U+2066
      {"en", "\xE2\x80\x8E", judged("incomplete", "empty")},
      {"ps", "-\xDB\xB5", valid("-5")},
  };
  for (const auto& [locale, input, expected] : cases) EXPECT_EQ(parsed(locale, input), expected) << locale << " " << input;
  // Without the control this would be a valid 1E3, so the refusal comes from U+202E alone, also in
  // scientific input.
  EXPECT_EQ(parsed("en", "1\xE2\x80\xAE" "E3", "sci"), judged("invalid", "bidi_control"));
}

// What the formatter writes reads back with the same value and shown
// digits ("+x" as "x"; typed leading zeros are not shown, "007" as "7").
TEST(NumberInput, FormattedNumbersReadBack) {
  // The last value is 10 to the 24th, beyond a 64-bit integer, and "-0" has to keep its sign. The
  // trailing zeros of "0.30000" and "1.50" must come back too.
  const char* values[] = {"0", "-0", "+1", "007", "0.30000", "1.50", "1234567.891", "-1234.5", "1000000000000000000000000"};
  for (const char* locale : {"en", "de", "fr", "ar", "fa", "ps", "hi-u-nu-deva", "en-IN", "bn", "de-CH", "ar-u-nu-latn"}) {
    for (const char* value : values) {
      auto text = format_number_with_profile(kProfiles, locale, "plain", value);
      // Stops the test on a format error, because std::get below would throw.
      ASSERT_TRUE(std::holds_alternative<std::string>(text)) << locale;
      const std::string expected = value[0] == '+' ? value + 1 : std::string_view(value) == "007" ? "7" : value;
      EXPECT_EQ(parsed(locale, std::get<std::string>(text)), valid(expected.c_str()))
          << locale << " " << value << " " << std::get<std::string>(text);
    }
  }
}

// The digit reader's decoding ways (ASCII, a run of code points) read what
// matching the ten strings one by one reads, on well-formed and broken text.
TEST(DigitReader, AgreesWithMatchingEachDigit) {
  using Digits = std::array<std::string, 10>;
  // The two later sets are irregular. In "shuffled" the strings for 0 and 1 are swapped, so a
  // digit's value can't be taken from its character: "0" must read as 1. In "mixed" one digit
  // takes two bytes among nine of one byte, so neither the length nor the distance between digits
  // is constant.
  const Digits ascii = {"0", "1", "2", "3", "4", "5", "6", "7", "8", "9"};
  const Digits arabic = {"\xD9\xA0", "\xD9\xA1", "\xD9\xA2", "\xD9\xA3", "\xD9\xA4",
                         "\xD9\xA5", "\xD9\xA6", "\xD9\xA7", "\xD9\xA8", "\xD9\xA9"};
  const Digits shuffled = {"1", "0", "2", "3", "4", "5", "6", "7", "8", "9"};
  const Digits mixed = {"0", "\xD9\xA1", "2", "3", "4", "5", "6", "7", "8", "9"};
  // The broken texts include a lone first byte, alone and after a whole digit. The bytes C0 B0 are
  // an overlong form that a careless decoder would turn into 0x30, the ASCII zero; since no digit
  // string matches them, the reader must not see a digit there.
  const std::string texts[] = {"", "0", "9", "a", "12x", "\xD9\xA0\xD9\xA9", "\xD9", "\xD9\xA0\xD9", "\xC0\xB0",
                               "\xE0\x80\xB0", "\xED\xA0\x80", "1\xD9\xA1", "\xF0\x9D\x9F\x8E", "\xFF"};
  for (const Digits* digits : {&ascii, &arabic, &shuffled, &mixed}) {
    const DigitReader reader(*digits);
    for (const std::string& text : texts) {
      std::optional<std::pair<uint8_t, size_t>> expected;
      // The slow reference: the first digit whose string begins the text, together with its length
      // in bytes. It stays empty for empty text and for a digit that is cut off.
      for (uint8_t d = 0; d < 10 && !expected; ++d) {
        if (text.compare(0, (*digits)[d].size(), (*digits)[d]) == 0) expected = std::make_pair(d, (*digits)[d].size());
      }
      EXPECT_EQ(reader.leading(text), expected) << (*digits)[1] << " " << text;
      std::string read;
      std::string_view rest = text;
      // True for empty text, which reads as no digits and counts as success. Each round clears it
      // and sets it again only on a match, so it ends true just when the whole text was used up.
      // With the ASCII digits, "12x" reads "12", finds nothing for the x and ends false.
      bool all = true;
      while (!rest.empty() && all) {
        all = false;
        for (uint8_t d = 0; d < 10; ++d) {
          if (rest.substr(0, (*digits)[d].size()) == (*digits)[d]) {
            // Writes the position in the set and not the matched character, so the result is ASCII
            // for each digit set.
            read += static_cast<char>('0' + d);
            rest.remove_prefix((*digits)[d].size());
            all = true;
            break;
          }
        }
      }
      std::string appended;
      EXPECT_EQ(reader.append_ascii(text, appended), all) << text;
      // The output is compared only after a full read; what a failed call leaves in the string is
      // not tested.
      if (all) {
        EXPECT_EQ(appended, read) << text;
      }
    }
  }
}

}  // namespace
