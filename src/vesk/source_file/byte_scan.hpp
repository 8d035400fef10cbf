// Word-at-a-time scans over UTF-8 bytes.
//
// The line index and the line queries look for "\n" / "\r", test texts for
// non-ASCII bytes and count characters. These helpers do that eight bytes at
// a time with exact per-byte masks (no carries between bytes), falling back
// to a byte loop for the tail, so every answer is the one a plain byte loop
// would give.
#pragma once

#include <cstddef>
#include <string_view>

namespace vesk::source_file::detail {

// Offset of the first "\n" or "\r" at or after `from`, or text.size().
size_t find_line_break(std::string_view text, size_t from);

// Offset of the last "\n" or "\r" strictly before `before`, or npos.
size_t rfind_line_break(std::string_view text, size_t before);

// Whether every byte of `text` is below 0x80.
bool is_ascii(std::string_view text);

// Number of bytes of `text` that are not UTF-8 continuation bytes
// (0x80..0xBF): the character count of well-formed UTF-8.
size_t count_chars(std::string_view text);

// Whether `offset` lies within `text` (the length included) and not inside
// a multi-byte character.
inline bool is_char_boundary(std::string_view text, size_t offset) {
  if (offset == text.size()) return true;
  if (offset > text.size()) return false;
  return (static_cast<unsigned char>(text[offset]) & 0xC0) != 0x80;
}

}  // namespace vesk::source_file::detail
