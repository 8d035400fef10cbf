// Characters of the grammar's text: one UTF-8 encoded scalar value, or one
// byte where the encoding is malformed.
//
// Python callers always pass well-formed UTF-8; C++ callers may not, and
// then every byte that does not begin a well-formed sequence (a stray
// continuation byte, a truncated or overlong sequence, an encoded surrogate)
// is a character of its own. Stepping by `char_length` from any character
// start therefore never splits a well-formed sequence and never reads past
// the end. The line and column index counts the same characters.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace zarvo::template_parser::detail {

// Length in bytes (1 to 4) of the character starting at `pos` < text.size().
inline size_t char_length(std::string_view text, size_t pos) {
  const auto b0 = static_cast<unsigned char>(text[pos]);
  if (b0 < 0x80) return 1;
  size_t length;
  unsigned char low = 0x80;
  unsigned char high = 0xBF;
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    length = 2;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    length = 3;
    if (b0 == 0xE0) low = 0xA0;
    if (b0 == 0xED) high = 0x9F;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    length = 4;
    if (b0 == 0xF0) low = 0x90;
    if (b0 == 0xF4) high = 0x8F;
  } else {
    return 1;
  }
  if (text.size() - pos < length) return 1;
  const auto b1 = static_cast<unsigned char>(text[pos + 1]);
  if (b1 < low || b1 > high) return 1;
  for (size_t i = 2; i < length; ++i) {
    const auto b = static_cast<unsigned char>(text[pos + i]);
    if (b < 0x80 || b > 0xBF) return 1;
  }
  return length;
}

// Whether every character of `text` is a well-formed sequence.
inline bool is_well_formed_utf8(std::string_view text) {
  for (size_t pos = 0; pos < text.size();) {
    if (static_cast<unsigned char>(text[pos]) < 0x80) {
      ++pos;
      continue;
    }
    const size_t length = char_length(text, pos);
    if (length == 1) return false;
    pos += length;
  }
  return true;
}

// The scalar value of the character at `pos`, or -1 for a malformed byte.
int32_t char_value(std::string_view text, size_t pos, size_t length);

// Whether the scalar value has the XID_Start, respectively XID_Continue,
// property (ICU's character database).
bool is_xid_start(int32_t value);
bool is_xid_continue(int32_t value);

}  // namespace zarvo::template_parser::detail
