// Line and column of byte offsets in a template text, from an index built
// once per text.
//
// The line is 1 plus the line feeds before the offset (a carriage return is
// an ordinary character); the column is 1 plus the characters (see
// utf8_chars.hpp) between the last line feed before the offset and the
// offset. The index keeps a checkpoint (offset, line, column) at the first
// character start at or after every multiple of kStride bytes, so a query
// walks at most kStride + 3 bytes from the nearest checkpoint: never from
// the start of the text or of the line, and a one-line megabyte answers as
// fast as many short lines. Building the index is one pass over the text.
// The index also remembers where its last query ended: callers mostly ask
// in document order, and a query at or after that position (and past its
// checkpoint) walks on from there instead, a few bytes at a time. The memo
// makes queries unsafe to run concurrently, like every other use of one
// parse's pairs.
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
  LineColumn line_column(uint32_t offset) const;

  // The same, adding the bytes walked to `steps` (for linearity tests).
  LineColumn line_column(uint32_t offset, uint64_t& steps) const;

 private:
  struct Checkpoint {
    uint32_t offset;
    uint32_t line;
    uint32_t column;
  };

  // Checkpoint k: the first character start >= k * kStride. A short text
  // (a nested value, a binding) keeps its few in place; a longer one keeps
  // all of them in the list.
  static constexpr size_t kInPlace = 4;
  const Checkpoint& checkpoint(size_t k) const { return more_.empty() ? in_place_[k] : more_[k]; }
  void add_checkpoint(const Checkpoint& checkpoint);

  std::string_view text_;
  size_t count_ = 0;
  Checkpoint in_place_[kInPlace] = {};
  std::vector<Checkpoint> more_;
  mutable Checkpoint last_{0, 1, 1};  // a character start (or the end) with its line and column
};

}  // namespace zarvo::template_parser
