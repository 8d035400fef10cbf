// Line and column of byte offsets in a template text.
//
// The line is 1 plus the line breaks before the offset: "\n", "\r\n" (one
// break) and a lone "\r", as HTML and Python read them; the column is 1
// plus the characters (see utf8_chars.hpp) between the last "\r" or "\n"
// before the offset and the offset, so a position between the two bytes of
// a "\r\n" is the next line's column 1.
//
// Callers ask mostly in document order, so the index keeps a cursor (where
// its last query ended, with its line and column) and answers a query at or
// after it by walking on from there: ASCII a word at a time, a few bytes per
// query. Queries in document order therefore walk the text once in all, and
// building the index costs nothing. The first query behind the cursor builds
// checkpoints (offset, line, column at the first character start at or after
// every multiple of kStride bytes, one pass over the text); from then on a
// query walks from the cursor or from the nearest checkpoint before it,
// whichever is nearer, so at most kStride + 3 bytes whatever the order:
// never from the start of the text or of the line, and a one-line megabyte
// answers as fast as many short lines. The cursor and the lazily built
// checkpoints make queries unsafe to run concurrently, like every other use
// of one parse's pairs.
#pragma once

#include <bit>
#include <cstddef>
#include <cstring>
#include <cstdint>
#include <string_view>
#include <vector>

namespace zarvo::template_parser {

struct LineColumn {
  uint32_t line = 1;
  uint32_t column = 1;

  friend bool operator==(const LineColumn&, const LineColumn&) = default;
};

class LineColumnIndex {
 public:
  static constexpr uint32_t kStride = 64;

  // Indexes `text`, which must outlive the index.
  explicit LineColumnIndex(std::string_view text);

  // Line and column of `offset` (0 to text.size()). An offset inside a
  // multi-byte character counts as the position after that character.
  LineColumn line_column(uint32_t offset) const {
    uint64_t ignored = 0;
    return line_column(offset, ignored);
  }

  // The same, adding the bytes walked to `steps` (for linearity tests).
  [[gnu::always_inline]] LineColumn line_column(uint32_t offset, uint64_t& steps) const {
    // The common query: at most a word of ASCII past the cursor, walked
    // here in one step.
    if (cursor_.offset <= offset && offset - cursor_.offset <= 8 && text_.size() - cursor_.offset >= 8) {
      Position at = cursor_;
      if (ascii_word_step(text_.data() + at.offset, offset - at.offset, at)) {
        ++steps;
        cursor_ = at;
        return {at.line, at.column};
      }
    }
    return walk_on(offset, steps);
  }

  // A walk's state (a character start, or the end, with its line and
  // column) and its word step, shared by the query above and the walks of
  // line_column_index.cpp.
  struct Position {
    uint32_t offset;
    uint32_t line;
    uint32_t column;
  };

  // Advances `at` over the first `length` (0 to 8) bytes at `p` when they
  // are all ASCII, counting their line breaks; returns false, leaving `at`
  // as it was, otherwise. `p` must have 8 readable bytes, and the byte
  // before it when `at.offset` is not 0.
  static bool ascii_word_step(const char* p, uint32_t length, Position& at) {
    constexpr uint64_t kOnes = 0x0101010101010101ULL;
    constexpr uint64_t kHigh = 0x8080808080808080ULL;
    uint64_t v;
    std::memcpy(&v, p, sizeof v);
    if constexpr (std::endian::native == std::endian::big) v = __builtin_bswap64(v);  // byte i at bits 8i
    const uint64_t kept = length == 8 ? ~uint64_t{0} : (uint64_t{1} << (8 * length)) - 1;
    if ((v & kept & kHigh) != 0) return false;
    // No byte below "\r" + 1 (a borrow only marks bytes above a true one,
    // and those beyond `length` are masked): no line break.
    if (((v - kOnes * ('\r' + 1)) & ~v & kHigh & kept) == 0) {
      at.offset += length;
      at.column += length;
      return true;
    }
    step_over_breaks(v & kept, p, length, at);
    return true;
  }

 private:
  // The word step over `length` ASCII bytes `v` (byte i at bits 8i, the rest
  // zero) that may hold line breaks.
  [[gnu::noinline]] static void step_over_breaks(uint64_t v, const char* p, uint32_t length, Position& at);

  LineColumn walk_on(uint32_t offset, uint64_t& steps) const;
  // Where to walk from for a query behind the cursor or far ahead of it.
  const Position& nearest_start(uint32_t offset) const;
  void build_checkpoints() const;

  std::string_view text_;
  mutable Position cursor_{0, 1, 1};  // a character start (or the end) with its line and column
  // Checkpoint k: the first character start >= k * kStride; empty until a
  // query goes behind the cursor.
  mutable std::vector<Position> checkpoints_;
};

}  // namespace zarvo::template_parser
