// Where the output of a pass stands as the line sweep (line_layout.cpp)
// writes it: the text up to a position with the replacements seen so far.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "template_formatter/newline/newline.hpp"
#include "template_formatter/span.hpp"
#include "template_formatter/work_counter.hpp"

namespace zarvo::template_formatter {

// Where the output stands once the text up to `position()` is written with
// the replacements seen so far: its column, the indentation of its line,
// and whether only blanks stand before it on that line.
class OutputCursor {
 public:
  OutputCursor(std::string_view text, const LineIndex& lines, WorkCounter* work)
      : text_(text), lines_(&lines), work_(work) {}

  uint64_t position() const { return position_; }
  uint64_t column() const { return column_; }
  uint64_t indent() const { return indent_; }
  bool leading() const { return leading_; }
  // The indentation of the current line as the text holds it, when it
  // does (the line began in the text and nothing was written into its
  // blanks).
  std::optional<Span> indent_span() const {
    if (!indent_in_text_) return std::nullopt;
    return Span{indent_start_, indent_start_ + indent_};
  }
  // Counts the lines begun so far: two positions with the same count stand
  // on one line of the output.
  uint64_t line() const { return line_; }
  // The characters the indentation of the current line begins with, up to
  // its last tab (a span of the text); none for a line of spaces alone.
  std::optional<Span> lead() const { return lead_; }

  // Writes the text as it stands up to `end`.
  void skip_to(uint64_t end) {
    if (end <= position_) return;
    const uint64_t line_start = lines_->line_start_of(end);
    uint64_t from = position_;
    if (line_start > position_) {
      column_ = lines_->characters_between(line_start, end);
      indent_ = 0;
      leading_ = true;
      ++line_;
      from = line_start;
      indent_start_ = line_start;
      indent_in_text_ = true;
      lead_.reset();
    } else {
      column_ += lines_->characters_between(position_, end);
    }
    if (leading_) {
      uint64_t at = from;
      while (at < end && is_blank(text_[at])) {
        // A tab of the blanks the line began with in the text.
        if (text_[at] == '\t' && indent_in_text_) lead_ = Span{indent_start_, at + 1};
        ++at;
      }
      count_work(work_, at - from + 1);
      indent_ += at - from;  // a blank is one byte and one character
      leading_ = at == end;
    }
    position_ = end;
  }

  // Writes `replacement` in place of the text up to `end`; the lines it
  // begins start with `lead` when their blanks do.
  void write(std::string_view replacement, uint64_t end, std::optional<Span> lead = std::nullopt) {
    count_work(work_, replacement.size() + 1);
    if (replacement.size() <= 1 && (replacement.empty() || (replacement[0] != '\n' && replacement[0] != '\r'))) {
      // A gap's blank or "=", or nothing.
      if (!replacement.empty()) {
        column_ += 1;
        if (leading_ && is_blank(replacement[0])) {
          indent_ += 1;
          indent_in_text_ = false;
        } else {
          leading_ = false;
        }
      }
      position_ = end;
      return;
    }
    const size_t last = replacement.find_last_of("\r\n");
    std::string_view tail = replacement;
    if (last != std::string_view::npos) {
      tail = replacement.substr(last + 1);
      column_ = 0;
      indent_ = 0;
      leading_ = true;
      ++line_;
      indent_in_text_ = false;
      lead_.reset();
      if (lead && tail.starts_with(text_.substr(lead->start, lead->end - lead->start))) lead_ = lead;
    } else if (leading_) {
      indent_in_text_ = false;
    }
    column_ += count_characters(tail);
    if (leading_) {
      size_t blanks = 0;
      while (blanks < tail.size() && is_blank(tail[blanks])) ++blanks;
      indent_ += blanks;
      leading_ = blanks == tail.size();
    }
    position_ = end;
  }

  // Writes a new line indented by `spaces` columns in place of the text up
  // to `end`, its indentation beginning with `lead`.
  void new_line(uint64_t spaces, uint64_t end, std::optional<Span> lead = std::nullopt) {
    count_work(work_, 1);
    column_ = spaces;
    indent_ = spaces;
    leading_ = true;
    ++line_;
    position_ = end;
    indent_in_text_ = false;
    lead_ = lead;
  }

 private:
  static bool is_blank(char c) { return c == ' ' || c == '\t'; }

  std::string_view text_;
  const LineIndex* lines_;
  WorkCounter* work_;
  uint64_t position_ = 0;
  uint64_t column_ = 0;
  uint64_t indent_ = 0;
  bool leading_ = true;
  uint64_t line_ = 0;
  uint64_t indent_start_ = 0;
  bool indent_in_text_ = true;
  std::optional<Span> lead_;
};

}  // namespace zarvo::template_formatter
