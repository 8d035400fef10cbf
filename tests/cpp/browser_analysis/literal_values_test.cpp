// Literal values and identifier names: numeric literal checks and their
// plain-decimal names, string and template cooking, regular-expression
// flags, identifier escapes and characters.
#include <gtest/gtest.h>

#include <string>

#include "template_parser/browser/identifier_names.hpp"
#include "template_parser/browser/literal_values.hpp"

namespace browser = zarvo::template_parser::browser;

// Tests the functions that turn the spelling of a literal or a name into its value, with accepted
// inputs beside refused ones. String and template bodies are passed without their delimiters. The
// cooking functions and decode_identifier report validity in the return value and write the result
// to a string owned by the caller. The tests reuse that string from call to call, so each
// successful call has to replace what it held; after a refusal its contents are not looked at.
TEST(NumericLiterals, ValidityAndNames) {
  // Names are written without an exponent, so 1e21 gets all its zeros. Ordinary numbers pass
  // through a double: the 18 hex digits F stand for 2^72 - 1, which rounds to 2^72 and is named by
  // its shortest round-trip digits, 4722366482869645, padded with zeros. With the n suffix the
  // value is exact, as in the last row, 2^67 - 1.
  const std::pair<const char*, const char*> named[] = {
      {"0", "0"}, {"0x10", "16"}, {"1.50", "1.5"}, {"1e21", "1000000000000000000000"}, {".5", "0.5"},
      {"5.", "5"}, {"1_000", "1000"}, {"0.1_2", "0.12"}, {"0b1_01", "5"}, {"0O17", "15"}, {"1e-7", "0.0000001"},
      {"0.1e1", "1"}, {"123456789012345678901234567890", "123456789012345680000000000000"},
      {"0xFFFFFFFFFFFFFFFFFF", "4722366482869645000000"}, {"1e400", "Infinity"}, {"10n", "10"}, {"0x1fn", "31"},
      {"0n", "0"}, {"0b1111111111111111111111111111111111111111111111111111111111111111111n", "147573952589676412927"},
  };
  for (const auto& [text, name] : named) {
    EXPECT_TRUE(browser::is_valid_numeric_literal(text)) << text;
    EXPECT_EQ(browser::numeric_literal_name(text), name) << text;
  }
  for (const char* refused : {"0_1", "010", "08", "1__0", "1_", "1._5", "1_.5", "1e_1", "0x", "0x_1", "01n",
                              "1.5n", "1e3n", ".5n", "0b2", "1e", "."}) {
    EXPECT_FALSE(browser::is_valid_numeric_literal(refused)) << refused;
  }
}

TEST(StringLiterals, Cooking) {
  // A high surrogate followed by a low one joins into one character: D83D and DE00 give U+1F600 in
  // four bytes. A surrogate on its own, or a pair in the wrong order, is not an error here but is
  // kept as three bytes, which is what has_lone_surrogate detects below.
  const std::pair<const char*, std::string> cooked[] = {
      {"a\\nb", "a\nb"}, {"\\x41\\u0042\\u{43}", "ABC"}, {"\\0", std::string(1, '\0')}, {"\\q\\'", "q'"},
      {"a\\\nb", "ab"}, {"\\uD83D\\uDE00", "\xF0\x9F\x98\x80"}, {"\\uD800x", "\xED\xA0\x80x"},
      {"\\uDC00\\uD800", "\xED\xB0\x80\xED\xA0\x80"}, {"\\u{10FFFF}", "\xF4\x8F\xBF\xBF"},
  };
  std::string out;
  for (const auto& [body, value] : cooked) {
    EXPECT_TRUE(browser::cook_string_body(body, out)) << body;
    EXPECT_EQ(out, value) << body;
  }
  for (const char* refused : {"\\01", "\\1", "\\8", "\\x4", "\\u12", "\\u{}", "\\u{110000}", "\\"}) {
    EXPECT_FALSE(browser::cook_string_body(refused, out)) << refused;
  }
  EXPECT_TRUE(browser::has_lone_surrogate("\xED\xA0\x80"));
  EXPECT_FALSE(browser::has_lone_surrogate("\xF0\x9F\x98\x80"));
}

TEST(TemplateChunks, CookingNormalisesLineEnds) {
  std::string out;
  // CR LF and a single CR both become LF, while a backslash before CR LF removes all three bytes,
  // so c and d end up side by side.
  EXPECT_TRUE(browser::cook_template_chunk("a\r\nb\rc\\\r\nd", out));
  EXPECT_EQ(out, "a\nb\ncd");
  for (const char* refused : {"\\01", "\\1", "\\xg", "\\u{"}) {
    EXPECT_FALSE(browser::cook_template_chunk(refused, out)) << refused;
  }
}

TEST(RegexFlags, EachKnownFlagOnce) {
  for (const char* flags : {"", "g", "dgimsuy", "yg"}) {
    EXPECT_TRUE(browser::are_valid_regex_flags(flags)) << flags;
  }
  // "gig" repeats a flag with another between, so comparing neighbours would not be enough to find
  // it.
  for (const char* flags : {"gg", "x", "G", "gig"}) {
    EXPECT_FALSE(browser::are_valid_regex_flags(flags)) << flags;
  }
}

TEST(Identifiers, EscapesCharactersAndReservedWords) {
  std::string out;
  EXPECT_TRUE(browser::decode_identifier("a\\u0062\\u{63}", out).escaped);
  EXPECT_EQ(out, "abc");
  EXPECT_TRUE(browser::decode_identifier("$_\xC3\xA9\xE2\x80\x8C" "x", out).valid);
  for (const char* refused : {"1a", "a\xE2\x82\xAC", "\\u0031", "\\u{D800}", "a\\x41", "\\u004", "\xE2\x80\x8C"}) {
    EXPECT_FALSE(browser::decode_identifier(refused, out).valid) << refused;
  }
  for (const char* word : {"await", "yield", "let", "static", "enum", "implements", "null", "this"}) {
    EXPECT_TRUE(browser::is_reserved_in_module(word)) << word;
  }
  // `eval` and `arguments` are ordinary names at this level; binding them is a matter for the
  // EvalOrArgumentsBinding check.
  for (const char* word : {"async", "of", "get", "undefined", "arguments", "eval"}) {
    EXPECT_FALSE(browser::is_reserved_in_module(word)) << word;
  }
}
