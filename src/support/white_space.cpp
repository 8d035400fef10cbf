/*
 * Recognises White_Space in UTF-8 text by matching encoded bytes, without decoding code points.
 * One function measures the character that starts at an offset, another the character that ends at
 * one. The trims and the indentation measure step by those lengths until they get 0, so 0 must
 * mean "no White_Space here", including at the ends of the text. The trims return views into the
 * caller's text and copy nothing.
 */
#include "support/white_space.hpp"

namespace zarvo::support {

namespace {

unsigned char byte_at(std::string_view text, size_t offset) { return static_cast<unsigned char>(text[offset]); }

bool is_ascii_white_space(unsigned char byte) { return byte == 0x20 || (byte >= 0x09 && byte <= 0x0D); }

// Whether the three bytes at `offset` encode a White_Space character of the
// three-byte range (U+1680 and U+2000 upwards).
bool is_three_byte_white_space(std::string_view text, size_t offset) {
  // Reads three bytes unchecked: the caller must first make sure that they lie within the text, as
  // both callers do.
  const unsigned char b0 = byte_at(text, offset);
  const unsigned char b1 = byte_at(text, offset + 1);
  const unsigned char b2 = byte_at(text, offset + 2);
  switch (b0) {
    case 0xE1: return b1 == 0x9A && b2 == 0x80;  // U+1680
    case 0xE2:
      // U+2000 to U+200A end in 80 to 8A, U+2028 and U+2029 in A8 and A9, U+202F in AF.
      if (b1 == 0x80) return (b2 >= 0x80 && b2 <= 0x8A) || b2 == 0xA8 || b2 == 0xA9 || b2 == 0xAF;
      return b1 == 0x81 && b2 == 0x9F;  // U+205F
    case 0xE3: return b1 == 0x80 && b2 == 0x80;  // U+3000
    default: return false;
  }
}

}  // namespace

bool is_unicode_white_space(char32_t c) {
  if (c <= 0x20) return c == 0x20 || (c >= 0x09 && c <= 0x0D);
  switch (c) {
    case 0x85:
    case 0xA0:
    case 0x1680:
    case 0x2028:
    case 0x2029:
    case 0x202F:
    case 0x205F:
    case 0x3000: return true;
    default: return c >= 0x2000 && c <= 0x200A;
  }
}

size_t white_space_length_at(std::string_view text, size_t offset) {
  if (offset >= text.size()) return 0;
  const unsigned char b0 = byte_at(text, offset);
  if (b0 < 0x80) return is_ascii_white_space(b0) ? 1 : 0;
  const size_t left = text.size() - offset;
  if (b0 == 0xC2) {
    return left >= 2 && (byte_at(text, offset + 1) == 0x85 || byte_at(text, offset + 1) == 0xA0) ? 2 : 0;
  }
  return left >= 3 && is_three_byte_white_space(text, offset) ? 3 : 0;
}

size_t white_space_length_before(std::string_view text, size_t end) {
  if (end == 0 || end > text.size()) return 0;
  const unsigned char last = byte_at(text, end - 1);
  if (last < 0x80) return is_ascii_white_space(last) ? 1 : 0;
  // The lead byte has to be tested too: C3 A0 also ends in A0 but is a letter, and E2 80 85
  // (U+2005) ends in 85 but is three bytes long.
  if (end >= 2 && byte_at(text, end - 2) == 0xC2 && (last == 0x85 || last == 0xA0)) return 2;
  return end >= 3 && is_three_byte_white_space(text, end - 3) ? 3 : 0;
}

std::string_view trim_start_white_space(std::string_view text) {
  size_t begin = 0;
  while (const size_t length = white_space_length_at(text, begin)) begin += length;
  return text.substr(begin);
}

std::string_view trim_end_white_space(std::string_view text) {
  size_t end = text.size();
  while (const size_t length = white_space_length_before(text, end)) end -= length;
  return text.substr(0, end);
}

std::string_view trim_white_space(std::string_view text, size_t* leading) {
  const std::string_view rest = trim_start_white_space(text);
  // For a text of nothing but White_Space, this is its whole size.
  if (leading != nullptr) *leading = text.size() - rest.size();
  return trim_end_white_space(rest);
}

WhiteSpaceIndent measure_white_space_indent(std::string_view text) {
  constexpr size_t kTabWidth = 8;
  WhiteSpaceIndent indent;
  while (const size_t length = white_space_length_at(text, indent.length)) {
    if (text[indent.length] == '\t') {
      // From column 3 a tab leads to 3 - 3 + 8 = 8, and from column 8 to 16.
      indent.columns = indent.columns - indent.columns % kTabWidth + kTabWidth;
    } else {
      indent.columns += length;
    }
    indent.length += length;
  }
  return indent;
}

}  // namespace zarvo::support
