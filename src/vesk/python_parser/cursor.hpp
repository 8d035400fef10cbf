// A byte cursor over UTF-8 source text, with UTF-8 helpers and bulk scans.
//
// The lexer looks at bytes, not characters: every token starts with an ASCII
// byte except names and stray non-ASCII characters, so characters are
// decoded only there. The scans below find the next of two or three
// delimiter bytes eight bytes at a time (a word-wide zero-byte test), which
// is what comments and string bodies spend their time on.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "support/utf8_encode.hpp"

namespace vesk::python_parser {

struct DecodedChar {
  char32_t code_point = 0;
  uint8_t length = 1;
  // False for a byte that does not start a well-formed UTF-8 sequence; the
  // length is then 1.
  bool valid = false;
};

// Decodes the character that starts at `offset` (which must be inside
// `text`). Overlong forms, surrogates and truncated sequences are invalid.
inline DecodedChar decode_utf8(std::string_view text, size_t offset) {
  const auto byte = [&](size_t i) -> uint8_t {
    return offset + i < text.size() ? static_cast<uint8_t>(text[offset + i]) : 0;
  };
  const uint8_t lead = byte(0);
  if (lead < 0x80) {
    return {lead, 1, true};
  }
  const auto cont = [&](size_t i) { return (byte(i) & 0xC0) == 0x80; };
  if (lead >= 0xC2 && lead <= 0xDF && cont(1)) {
    return {static_cast<char32_t>(((lead & 0x1F) << 6) | (byte(1) & 0x3F)), 2, true};
  }
  if (lead >= 0xE0 && lead <= 0xEF && cont(1) && cont(2)) {
    const char32_t c = ((lead & 0x0F) << 12) | ((byte(1) & 0x3F) << 6) | (byte(2) & 0x3F);
    if (c >= 0x800 && (c < 0xD800 || c > 0xDFFF)) {
      return {c, 3, true};
    }
  } else if (lead >= 0xF0 && lead <= 0xF4 && cont(1) && cont(2) && cont(3)) {
    const char32_t c = ((lead & 0x07) << 18) | ((byte(1) & 0x3F) << 12) | ((byte(2) & 0x3F) << 6) | (byte(3) & 0x3F);
    if (c >= 0x10000 && c <= 0x10FFFF) {
      return {c, 4, true};
    }
  }
  return {0xFFFD, 1, false};
}

using zarvo::support::append_utf8;

namespace scan_detail {

inline constexpr uint64_t kOnes = 0x0101010101010101ULL;
inline constexpr uint64_t kHighs = 0x8080808080808080ULL;

// Non-zero when some byte of `word` is zero.
constexpr uint64_t has_zero_byte(uint64_t word) { return (word - kOnes) & ~word & kHighs; }
constexpr uint64_t broadcast(unsigned char byte) { return kOnes * byte; }

}  // namespace scan_detail

// The first position in [begin, end) holding `a`, `b` or `c`, or `end`.
inline const char* find_first_of3(const char* begin, const char* end, char a, char b, char c) {
  using namespace scan_detail;
  const uint64_t pa = broadcast(static_cast<unsigned char>(a));
  const uint64_t pb = broadcast(static_cast<unsigned char>(b));
  const uint64_t pc = broadcast(static_cast<unsigned char>(c));
  const char* p = begin;
  while (end - p >= 8) {
    uint64_t word;
    std::memcpy(&word, p, 8);
    if ((has_zero_byte(word ^ pa) | has_zero_byte(word ^ pb) | has_zero_byte(word ^ pc)) != 0) {
      break;
    }
    p += 8;
  }
  for (; p < end; ++p) {
    if (*p == a || *p == b || *p == c) {
      return p;
    }
  }
  return end;
}

// The first position in [begin, end) holding `a`, or `end`.
inline const char* find_byte(const char* begin, const char* end, char a) {
  const void* found = std::memchr(begin, a, static_cast<size_t>(end - begin));
  return found != nullptr ? static_cast<const char*>(found) : end;
}

// A position inside the source text. Reads past the end yield NUL; callers
// that must tell a NUL byte from the end test `at_end` first.
class Cursor {
 public:
  Cursor() = default;
  Cursor(std::string_view text, uint32_t offset)
      : begin_(text.data()), pos_(text.data() + offset), end_(text.data() + text.size()) {}

  uint32_t offset() const { return static_cast<uint32_t>(pos_ - begin_); }
  void set_offset(uint32_t offset) { pos_ = begin_ + offset; }
  uint32_t text_length() const { return static_cast<uint32_t>(end_ - begin_); }

  bool at_end() const { return pos_ >= end_; }
  size_t remaining() const { return static_cast<size_t>(end_ - pos_); }
  const char* position() const { return pos_; }
  const char* end() const { return end_; }
  void move_to(const char* position) { pos_ = position; }

  // The byte `ahead` positions on, or NUL past the end.
  char peek(size_t ahead = 0) const { return ahead < remaining() ? pos_[ahead] : '\0'; }
  unsigned char peek_byte(size_t ahead = 0) const { return static_cast<unsigned char>(peek(ahead)); }

  void advance(size_t count = 1) { pos_ += count; }
  void skip_to_end() { pos_ = end_; }

  // Takes `c` when it is next.
  bool eat(char c) {
    if (!at_end() && *pos_ == c) {
      ++pos_;
      return true;
    }
    return false;
  }

  // Takes a line break (`\n`, `\r` or `\r\n`) when one is next.
  bool eat_line_break() {
    if (eat('\n')) {
      return true;
    }
    if (eat('\r')) {
      eat('\n');
      return true;
    }
    return false;
  }

  DecodedChar decode() const {
    return decode_utf8(std::string_view(begin_, static_cast<size_t>(end_ - begin_)), offset());
  }

 private:
  const char* begin_ = nullptr;
  const char* pos_ = nullptr;
  const char* end_ = nullptr;
};

}  // namespace vesk::python_parser
