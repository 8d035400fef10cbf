// The line table of one source text.
//
// `LineIndex` records the byte offset at which each line starts (line breaks
// are "\n", "\r" and the pair "\r\n", which counts once) and whether the text
// is pure ASCII. It turns a byte offset into a 1-based line (bisection over
// the starts) and a 1-based column counted in characters (a subtraction for
// ASCII text, a count of non-continuation bytes otherwise). The table is
// shared: copies of a `LineIndex` point at the same immutable record, freed
// with the last copy. The index keeps no copy of the text; queries take the
// same text again.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string_view>
#include <vector>

#include "text_size/text_size.hpp"

namespace vesk::source_file {

enum class LineIndexKind : uint8_t {
  Ascii = 0,  // every byte of the text is below 0x80
  Utf8 = 1,   // at least one byte is 0x80 or above
};

struct LineColumn {
  size_t line = 1;    // 1-based
  size_t column = 1;  // 1-based, in characters

  friend bool operator==(const LineColumn&, const LineColumn&) = default;
};

class LineIndex {
 public:
  // Builds the index of `text`. A text of 2^32 bytes or more is an internal
  // failure.
  static LineIndex from_source_text(std::string_view text);

  // Line and column of `offset` in `text` (the text the index was built
  // from). An offset past the end of the text, or (for non-ASCII text)
  // inside a multi-byte character, is an internal failure. On line 1 of a
  // text that begins with the byte-order mark EF BB BF, the mark takes no
  // column: offsets 0 and 3 are both column 1.
  LineColumn line_column(TextSize offset, std::string_view text) const;

  std::span<const TextSize> line_starts() const { return data_->line_starts; }
  LineIndexKind kind() const { return data_->kind; }
  size_t line_count() const { return data_->line_starts.size(); }

  // Number of holders of the shared table (for tests of the sharing).
  long use_count() const { return data_.use_count(); }

 private:
  struct Data {
    std::vector<TextSize> line_starts;
    LineIndexKind kind = LineIndexKind::Ascii;
  };
  explicit LineIndex(std::shared_ptr<const Data> data) : data_(std::move(data)) {}

  std::shared_ptr<const Data> data_;
};

}  // namespace vesk::source_file
