// Line and column of byte offsets in a template text.
//
// The line is 1 plus the line feeds before the offset (a carriage return is
// an ordinary character); the column is 1 plus the characters (see
// utf8_chars.hpp) between the last line feed before the offset and the
// offset.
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

#include <cstddef>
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
  LineColumn line_column(uint32_t offset, uint64_t& steps) const {
    // The common query: a few ASCII bytes past the cursor, walked here.
    if (cursor_.offset <= offset && offset - cursor_.offset <= kShortWalk && offset <= text_.size()) {
      Position at = cursor_;
      for (; at.offset < offset; ++at.offset) {
        const char c = text_[at.offset];
        if ((c & 0x80) != 0) return walk_on(offset, steps);
        at.column = c == '\n' ? 1 : at.column + 1;
        at.line += c == '\n' ? 1 : 0;
      }
      steps += offset - cursor_.offset;
      cursor_ = at;
      return {at.line, at.column};
    }
    return walk_on(offset, steps);
  }

 private:
  static constexpr uint32_t kShortWalk = 16;

  LineColumn walk_on(uint32_t offset, uint64_t& steps) const;
  struct Position {
    uint32_t offset;
    uint32_t line;
    uint32_t column;
  };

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
