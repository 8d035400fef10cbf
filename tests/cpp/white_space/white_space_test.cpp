#include "support/utf8_encode.hpp"
#include "support/white_space.hpp"

#include <gtest/gtest.h>
#include <unicode/uchar.h>

#include <string>

namespace {

using zarvo::support::is_unicode_white_space;
using zarvo::support::trim_end_white_space;
using zarvo::support::trim_start_white_space;
using zarvo::support::trim_white_space;
using zarvo::support::white_space_length_at;
using zarvo::support::white_space_length_before;

std::string utf8(char32_t c) {
  std::string out;
  zarvo::support::append_utf8(out, c);
  return out;
}

// Every scalar value: the code point test and both byte scanners agree with
// ICU's White_Space property.
TEST(WhiteSpace, EveryCodePointMatchesTheProperty) {
  for (char32_t c = 0; c <= 0x10FFFF; ++c) {
    if (c >= 0xD800 && c <= 0xDFFF) continue;
    const bool expected = u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_WHITE_SPACE) != 0;
    ASSERT_EQ(is_unicode_white_space(c), expected) << std::hex << static_cast<uint32_t>(c);
    const std::string text = "x" + utf8(c) + "x";
    const size_t length = expected ? text.size() - 2 : 0;
    ASSERT_EQ(white_space_length_at(text, 1), length) << std::hex << static_cast<uint32_t>(c);
    ASSERT_EQ(white_space_length_before(text, text.size() - 1), length) << std::hex << static_cast<uint32_t>(c);
  }
}

TEST(WhiteSpace, Trimming) {
  struct Case {
    std::string text;
    std::string trimmed;
    size_t leading;
  };
  const Case cases[] = {
      {"", "", 0},
      {" \t\r\n", "", 4},
      {"\xC2\xA0 a b\xE3\x80\x80", "a b", 3},
      {"\xE2\x80\xA8x\xE2\x80\x8B", "x\xE2\x80\x8B", 3},  // U+200B is not White_Space
      {"\x80 a \xC2", "\x80 a \xC2", 0},                   // malformed bytes stop the trim
      {" \xA0", "\xA0", 1},                                 // a lone continuation byte is no space
      {"a\x85", "a\x85", 0},                                // U+0085 only as C2 85
      {"a\xC2\x85", "a", 0},
  };
  for (const Case& c : cases) {
    size_t leading = 99;
    EXPECT_EQ(trim_white_space(c.text, &leading), c.trimmed) << c.text;
    EXPECT_EQ(leading, c.leading) << c.text;
  }
  EXPECT_EQ(trim_start_white_space(" a "), "a ");
  EXPECT_EQ(trim_end_white_space(" a "), " a");
}

// Indentation columns: tab stops of 8, ASCII White_Space 1, any other its
// UTF-8 length; the run ends at the first other character.
TEST(WhiteSpace, IndentColumns) {
  struct Case {
    std::string text;
    size_t columns;
    size_t length;
  };
  const Case cases[] = {
      {"", 0, 0},
      {"x  ", 0, 0},
      {"    x", 4, 4},
      {"\tx", 8, 1},
      {"   \t \tx", 16, 6},
      {"\f  x", 3, 3},
      {"\v\tx", 8, 2},
      {"\xC2\xA0x", 2, 2},
      {" \xC2\xA0\t\xE3\x80\x80x", 11, 7},
      {"\xE2\x80\x8Bx", 0, 0},  // U+200B is not White_Space
  };
  for (const Case& c : cases) {
    const zarvo::support::WhiteSpaceIndent indent = zarvo::support::measure_white_space_indent(c.text);
    EXPECT_EQ(indent.columns, c.columns) << c.text;
    EXPECT_EQ(indent.length, c.length) << c.text;
  }
}

}  // namespace
