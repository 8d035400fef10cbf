// Literal escaping, quote choice, printability and float text.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "python_literal/escape.hpp"
#include "python_literal/float_text.hpp"
#include "python_literal/printable.hpp"

namespace vesk::python_literal {
namespace {

std::string utf8(uint32_t cp) {
  std::string s;
  if (cp < 0x80) {
    s += static_cast<char>(cp);
  } else if (cp < 0x800) {
    s += static_cast<char>(0xC0 | (cp >> 6));
    s += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    s += static_cast<char>(0xE0 | (cp >> 12));
    s += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    s += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    s += static_cast<char>(0xF0 | (cp >> 18));
    s += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    s += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    s += static_cast<char>(0x80 | (cp & 0x3F));
  }
  return s;
}

std::string escaped(std::string_view text, Quote quote = Quote::Single) {
  std::string out;
  escape_string_body(out, text, quote);
  return out;
}

TEST(PythonCodegenLiteral, TableIsUnicode17) { EXPECT_EQ(printable_unicode_version(), "17.0.0"); }

TEST(PythonCodegenLiteral, CharacterEscapes) {
  struct Case {
    uint32_t cp;
    const char* expected;
  };
  const Case cases[] = {
      {0x00, "\\x00"},   {0x7F, "\\x7f"},       {0x1B, "\\x1b"},         {'\t', "\\t"},
      {'\n', "\\n"},     {'\r', "\\r"},         {'\\', "\\\\"},          {' ', " "},
      {0xA0, "\\xa0"},   {0xAD, "\\xad"},       {0x200B, "\\u200b"},     {0xFEFF, "\\ufeff"},
      {0xE000, "\\ue000"}, {0x0378, "\\u0378"}, {0xF0000, "\\U000f0000"}, {0x2028, "\\u2028"},
      {0xE0001, "\\U000e0001"},
  };
  for (const Case& c : cases) EXPECT_EQ(escaped(utf8(c.cp)), c.expected) << std::hex << c.cp;
  // Printable characters stay as they are, including U+10940, assigned in
  // Unicode 17.0, and a combining mark.
  for (uint32_t cp : {0xE9u, 0x1F600u, 0x10940u, 0x301u, 0x4E2Du}) {
    EXPECT_EQ(escaped(utf8(cp)), utf8(cp)) << std::hex << cp;
    EXPECT_TRUE(is_printable_char(cp)) << std::hex << cp;
  }
  EXPECT_FALSE(is_printable_char(0x110000));
  EXPECT_FALSE(is_printable_char(0xD800));
}

TEST(PythonCodegenLiteral, LoneSurrogateIsEscapedNotInvalid) {
  // The parser keeps "\ud800" as the three bytes ED A0 80.
  EXPECT_EQ(escaped("a\xED\xA0\x80" "b"), "a\\ud800b");
  EXPECT_EQ(escaped("\xED\xBF\xBF"), "\\udfff");
  QuoteChoice choice = choose_quote_and_escaped_length("\xED\xA0\x80", Quote::Single);
  EXPECT_EQ(choice.escaped_length, 6u);
  EXPECT_FALSE(is_valid_utf8("\xED\xA0\x80"));
  EXPECT_TRUE(is_valid_utf8("\xC3\xA9\xF0\x9F\x98\x80"));
  EXPECT_FALSE(is_valid_utf8("\xFF"));
  EXPECT_FALSE(is_valid_utf8("\xC0\x80"));  // overlong
}

TEST(PythonCodegenLiteral, QuoteChoice) {
  struct Case {
    const char* body;
    Quote preferred;
    Quote quote;
    const char* escaped;
  };
  const Case cases[] = {
      {"it's", Quote::Single, Quote::Double, "it's"},
      {"say \"hi\"", Quote::Double, Quote::Single, "say \"hi\""},
      {"'\"", Quote::Single, Quote::Single, "\\'\""},
      {"'\"", Quote::Double, Quote::Double, "'\\\""},
      {"plain", Quote::Double, Quote::Double, "plain"},
      {"plain", Quote::Single, Quote::Single, "plain"},
  };
  for (const Case& c : cases) {
    QuoteChoice choice = choose_quote_and_escaped_length(c.body, c.preferred);
    EXPECT_EQ(choice.quote, c.quote) << c.body;
    EXPECT_TRUE(choice.length_known);
    std::string out;
    escape_string_body(out, c.body, choice.quote);
    EXPECT_EQ(out, c.escaped) << c.body;
    EXPECT_EQ(choice.escaped_length, out.size()) << c.body;
  }
}

TEST(PythonCodegenLiteral, MeasuredLengthMatchesWrittenLength) {
  const std::string bodies[] = {
      "tab\there", "\x01\x7f", "caf\xC3\xA9", "\xC2\xA0", "\xE2\x80\x8B", "\xF3\xB0\x80\x80",
      "\xF0\x9F\x98\x80", "a'b\"c\\", "\xED\xA0\x80", std::string("\0x", 2), "\xFF",
  };
  for (const std::string& body : bodies) {
    for (Quote preferred : {Quote::Single, Quote::Double}) {
      QuoteChoice choice = choose_quote_and_escaped_length(body, preferred);
      std::string out;
      write_escaped_string_body(out, body, preferred);
      EXPECT_EQ(choice.escaped_length, out.size()) << body;
    }
  }
}

TEST(PythonCodegenLiteral, BytesEscapes) {
  auto bytes = [](std::string_view s) { return std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(s.data()), s.size()); };
  std::string out;
  escape_bytes_body(out, bytes("\xFF\t\x7F" "a'\"\\"), Quote::Single);
  EXPECT_EQ(out, "\\xff\\t\\x7fa\\'\"\\\\");
  QuoteChoice choice = choose_bytes_quote_and_escaped_length(bytes("it's"), Quote::Single);
  EXPECT_EQ(choice.quote, Quote::Double);
  EXPECT_EQ(choice.escaped_length, 4u);
  choice = choose_bytes_quote_and_escaped_length(bytes("\xFF'\""), Quote::Double);
  EXPECT_EQ(choice.quote, Quote::Double);
  EXPECT_EQ(choice.escaped_length, 4u + 1 + 2);
}

TEST(PythonCodegenLiteral, FloatRepr) {
  struct Case {
    double value;
    const char* text;
  };
  const Case cases[] = {
      {1.0, "1.0"},
      {0.1, "0.1"},
      {1e16, "1e+16"},
      {1e15, "1000000000000000.0"},
      {0.0001, "0.0001"},
      {0.00001, "1e-05"},
      {1.5e-7, "1.5e-07"},
      {123456789.125, "123456789.125"},
      {0.0, "0.0"},
      {-0.0, "-0.0"},
      {100.0, "100.0"},
      {1.5e300, "1.5e+300"},
      {-2.5e-7, "-2.5e-07"},
      {1500000000000000.5, "1500000000000000.5"},
      {123.456, "123.456"},
      {5e-324, "5e-324"},
      {1.7976931348623157e308, "1.7976931348623157e+308"},
      // Not integral, although within 2**-52 of 1: it keeps its digits.
      {0.9999999999999999, "0.9999999999999999"},
      {-0.9999999999999999, "-0.9999999999999999"},
      {std::numeric_limits<double>::infinity(), "inf"},
      {-std::numeric_limits<double>::infinity(), "-inf"},
      {std::nan(""), "nan"},
  };
  for (const Case& c : cases) EXPECT_EQ(float_to_python_repr(c.value), c.text) << c.text;
}

TEST(PythonCodegenLiteral, PlainDecimal) {
  struct Case {
    double value;
    bool sign;
    const char* text;
  };
  const Case cases[] = {
      {2.0, false, "2"},       {2.5, false, "2.5"},     {1e-7, false, "0.0000001"},
      {1e-5, false, "0.00001"}, {1e20, false, "100000000000000000000"},
      {-0.0, true, "-0"},      {0.0, true, "+0"},       {2.0, true, "+2"},
      {-2.5, true, "-2.5"},    {std::numeric_limits<double>::infinity(), true, "+inf"},
      {-std::numeric_limits<double>::infinity(), false, "-inf"}, {std::nan(""), false, "NaN"},
      {0.0, false, "0"},
  };
  for (const Case& c : cases) EXPECT_EQ(plain_decimal_text(c.value, c.sign), c.text) << c.text;
}

}  // namespace
}  // namespace vesk::python_literal
