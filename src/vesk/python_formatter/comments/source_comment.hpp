// One `#` comment as the comments map stores it.
//
// The range runs from the `#` to the end of the comment text; the line
// position is decided once, when the comment is collected. Two flags change
// while a run formats, through read-only access to the record:
// - `formatted`: a writer has handled the comment (written it, or taken it
//   into a region copied from the source); every writer skips it afterwards.
// - `written`: `write_comment_text` put the comment's text into the
//   document. The end-of-run check needs both: a comment must be written or
//   lie in a copied range, never both.
// `ordinal` is the comment's position among all comments of the root, in
// source order, so that the end-of-run check can visit them in order
// without sorting.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "text_size/text_size.hpp"

namespace vesk::python_formatter {

enum class CommentLinePosition : uint8_t { EndOfLine = 0, OwnLine = 1 };

std::string_view comment_line_position_name(CommentLinePosition position);

struct SourceComment {
  TextRange slice;
  uint32_t ordinal = 0;
  mutable bool formatted = false;
  mutable bool written = false;
  CommentLinePosition line_position = CommentLinePosition::OwnLine;

  bool is_own_line() const { return line_position == CommentLinePosition::OwnLine; }
  bool is_end_of_line() const { return line_position == CommentLinePosition::EndOfLine; }
  void mark_formatted() const { formatted = true; }
  void mark_unformatted() const { formatted = false; }
};

using CommentList = std::span<const SourceComment>;

// The position of the first own-line comment of a list whose end-of-line
// comments come first (a bisection over the line positions).
size_t first_own_line_comment(CommentList comments);

// The line position of a comment starting at `start`: own-line when only
// spaces, tabs and form feeds stand between the line's start (or the
// source's) and the comment.
CommentLinePosition comment_line_position(TextSize start, std::string_view source);

}  // namespace vesk::python_formatter
