// Line endings, columns and the written form of formatted expressions.
//
// Columns count characters from 0. A line starts after the last "\n" or
// "\r" before a position (this is the formatter's own rule, unlike the
// parser's error positions). `LineIndex` answers column and suffix-width
// questions about one text from its line starts and character-count
// checkpoints, so a pass asks any number of them without rescanning lines.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "template_formatter/format_error.hpp"
#include "template_formatter/work_counter.hpp"

namespace zarvo::template_formatter {

// Every "\r\n" and lone "\r" becomes "\n". Returns `text` itself (no copy)
// when it holds no "\r"; otherwise `storage` receives the new text.
std::string_view normalize_line_endings(std::string_view text, std::string& storage);

// Whether the text holds a "\n" or a "\r" (two vector scans rather than a
// set search per byte).
inline bool has_line_break(std::string_view text) {
  return text.find('\n') != std::string_view::npos || text.find('\r') != std::string_view::npos;
}

// "\n", "\r\n" or "\r": the first line ending of the text; "\n" without one.
std::string_view document_newline(std::string_view text);

class LineIndex {
 public:
  explicit LineIndex(std::string_view text, WorkCounter* work = nullptr);

  // Characters from the line start to `position`.
  FormatResult<uint64_t> column_at(uint64_t position) const;
  // Characters from `position` to the next "\n" or "\r" (or the end).
  FormatResult<uint64_t> expression_suffix_width(uint64_t position) const;

  // The first line start after `position` (one past the next "\n" or
  // "\r" at or after it), or the text length + 1 when there is none.
  uint64_t line_start_after(uint64_t position) const;

  // The start of the line that holds `position`.
  uint64_t line_start_of(uint64_t position) const {
    count_work(work_, 1);
    return line_starts_[line_of(position)];
  }

  // Characters in [start, end) of boundary positions.
  uint64_t characters_between(uint64_t start, uint64_t end) const {
    if (ascii_) {
      count_work(work_, 2);
      return end - start;
    }
    return characters_between_slow(start, end);
  }

 private:
  uint64_t characters_before(uint64_t position) const;
  uint64_t characters_between_slow(uint64_t start, uint64_t end) const;
  // The index of the last line start at or before `position`. A walk asks
  // about positions mostly in order, so the line of the last answer and the
  // next one are tried before a binary search.
  size_t line_of(uint64_t position) const;

  std::string_view text_;
  WorkCounter* work_;
  // 0 and every position right after a "\n" or "\r".
  std::vector<uint64_t> line_starts_;
  // Characters before each multiple of the checkpoint stride.
  std::vector<uint64_t> checkpoints_;
  // A text of ASCII only has one character per byte.
  bool ascii_ = true;
  mutable size_t last_line_ = 0;
};

// One-off forms over a text without an index.
FormatResult<uint64_t> column_at(std::string_view text, uint64_t position);
FormatResult<uint64_t> expression_suffix_width(std::string_view text, uint64_t position);

// Indentation of `columns` columns on a line that a piece adds: `lead`
// (the characters a tab-indented line it breaks from begins with, up to
// its last tab; each one column) and spaces for the rest.
void append_indentation(std::string& out, uint64_t columns, std::string_view lead);

// The template form of a formatted expression at column `indent`:
// "{{ text }}" on one line, or "{{", each line at indent + 2, and "}}" at
// indent, joined by `newline`, when `force_block` is set or the text has
// several lines. Lines starting at one of `keep_unindented` (sorted byte
// offsets into the text with line endings normalised) get no prefix. The
// indentation of the lines begins with `lead` (`append_indentation`).
std::string render_indented_text(std::string_view text, uint64_t indent, std::string_view newline,
                                 bool force_block, std::span<const uint64_t> keep_unindented = {},
                                 std::string_view lead = {});

}  // namespace zarvo::template_formatter
