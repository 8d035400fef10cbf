// The indentation of the lines of a laid-out text, where a script or style
// body put on lines of its own indents from: its lines two columns deeper
// than the line its start tag stands on, its end tag at that line's
// indentation, as the formatter lays out a body of many lines.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string_view>

namespace zarvo::template_formatter {

// The indentation of the lines of a laid-out text, in the formatter's unit
// (a character; a tab is one): the column a broken start tag on the line
// indents from. Asked in text order, it reads each byte once.
class LineIndentations {
 public:
  explicit LineIndentations(std::string_view text) : text_(text) {}

  // The indentation of the line holding `at` (read again from the start
  // when asked before the last).
  uint64_t at(uint64_t at) {
    at = std::min<uint64_t>(at, text_.size());
    if (at < read_) read_ = line_start_ = 0;
    const std::string_view crossed = text_.substr(read_, at - read_);
    const size_t line_break = crossed.find_last_of("\r\n");
    if (line_break != std::string_view::npos) line_start_ = read_ + line_break + 1;
    read_ = at;
    // A line's indentation ends at its first other character; once seen, it
    // is not read again for the rest of the line.
    if (known_line_ == line_start_ && known_indent_ < at - line_start_) return known_indent_;
    const size_t first = text_.find_first_not_of(" \t", line_start_);
    if (first != std::string_view::npos && first < at) {
      known_line_ = line_start_;
      known_indent_ = first - line_start_;
      return known_indent_;
    }
    return (first == std::string_view::npos ? text_.size() : std::min<size_t>(first, at)) - line_start_;
  }

  // Where the line last asked about starts.
  uint64_t line_start() const { return line_start_; }

  // The same text grown at its end, as a text being composed grows; what
  // was read of it stays read.
  void extend(std::string_view grown) { text_ = grown; }

 private:
  std::string_view text_;
  uint64_t read_ = 0;
  uint64_t line_start_ = 0;
  uint64_t known_line_ = UINT64_MAX;
  uint64_t known_indent_ = 0;
};

}  // namespace zarvo::template_formatter
