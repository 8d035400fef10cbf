// The grammar's reading of a source (see the header).
//
// Backslashes are taken in pairs from left to right, as every JavaScript
// token that holds them does: a backslash escapes the next character. A
// lone backslash outside any token (in a comment, say) pairs with the next
// character of its comment, so the pairing is back in step after it.
#include "template_parser/browser/grammar_input.hpp"

#include <algorithm>

#include "python_parser/cursor.hpp"
#include "support/white_space.hpp"
#include "template_parser/browser/literal_values.hpp"

namespace zarvo::template_parser::browser {

namespace {

constexpr std::string_view kUndefined = "undefined";
constexpr std::string_view kLet = "let";

bool is_hex(char c) { return hex_digit_value(c) >= 0; }

// Whether a `\x` or `\u` escape is well formed as the grammar reads it: two
// hex digits after `x`; four after `u`, or one or more between braces.
// `offset` is that of the letter.
bool is_well_formed_hex_escape(std::string_view text, size_t offset) {
  size_t at = offset + 1;
  if (text[offset] == 'x') {
    return at + 2 <= text.size() && is_hex(text[at]) && is_hex(text[at + 1]);
  }
  if (at < text.size() && text[at] == '{') {
    const size_t first = ++at;
    while (at < text.size() && is_hex(text[at])) {
      ++at;
    }
    return at > first && at < text.size() && text[at] == '}';
  }
  return at + 4 <= text.size() && is_hex(text[at]) && is_hex(text[at + 1]) && is_hex(text[at + 2]) &&
         is_hex(text[at + 3]);
}

bool is_line_terminator(char32_t c) { return c == '\n' || c == '\r' || c == 0x2028 || c == 0x2029; }

// ECMAScript's WhiteSpace and LineTerminator: Unicode's White_Space without
// U+0085, and U+FEFF.
bool is_javascript_space(char32_t c) {
  return c == 0xFEFF || (c != 0x85 && support::is_unicode_white_space(c));
}

// The first position at or after a query where a search matches (`npos`
// for none), remembering the last answer: a query inside the span that the
// last search went over has the same answer, so rising queries cost one
// pass over the text in all.
class RememberedSearch {
 public:
  template <typename Search>
  size_t find(size_t from, Search search) {
    if (!(from >= from_ && from <= found_)) {
      from_ = from;
      found_ = search(from);
    }
    return found_;
  }

 private:
  size_t from_ = std::string_view::npos;
  size_t found_ = 0;
};

// Skips the white space and comments after each `let`.
class GapScanner {
 public:
  explicit GapScanner(std::string_view text) : text_(text) {}

  // The end of the white space and comments from `offset` on, or `npos`
  // when a block comment is left open; `line_break` tells whether they hold
  // a line terminator.
  size_t skip(size_t offset, bool& line_break) {
    while (offset < text_.size()) {
      if (text_.compare(offset, 2, "//") == 0) {
        offset = std::min(text_.size(), next_line_terminator(offset + 2));
        continue;
      }
      if (text_.compare(offset, 2, "/*") == 0) {
        const size_t close =
            comment_close_.find(offset + 2, [this](size_t from) { return text_.find("*/", from); });
        if (close == std::string_view::npos) {
          return close;
        }
        line_break = line_break || next_line_terminator(offset + 2) < close;
        offset = close + 2;
        continue;
      }
      const auto decoded = vesk::python_parser::decode_utf8(text_, offset);
      if (!decoded.valid || !is_javascript_space(decoded.code_point)) {
        break;
      }
      line_break = line_break || is_line_terminator(decoded.code_point);
      offset += decoded.length;
    }
    return offset;
  }

 private:
  size_t next_line_terminator(size_t from) {
    return line_terminator_.find(from, [this](size_t at) {
      while (at < text_.size()) {
        const auto decoded = vesk::python_parser::decode_utf8(text_, at);
        if (decoded.valid && is_line_terminator(decoded.code_point)) {
          return at;
        }
        at += decoded.valid ? decoded.length : 1;
      }
      return std::string_view::npos;
    });
  }

  std::string_view text_;
  RememberedSearch comment_close_;
  RememberedSearch line_terminator_;
};

// Whether a declaration's binding may begin at `offset`: an identifier
// (possibly escaped or non-ASCII), `[` or `{`.
bool begins_binding(std::string_view text, size_t offset) {
  if (offset >= text.size()) {
    return false;
  }
  const auto byte = static_cast<unsigned char>(text[offset]);
  return byte == '[' || byte == '{' || byte == '_' || byte == '$' || byte == '\\' || byte >= 0x80 ||
         (byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z');
}

}  // namespace

GrammarInput::GrammarInput(std::string_view source) : source_(source) {
  for (size_t offset = 0; offset < source.size(); ++offset) {
    const char byte = source[offset];
    if (byte == '\0') {
      set(offset, '\x01');
    } else if (byte == '\\' && offset + 1 < source.size()) {
      const char next = source[++offset];
      if (next == '\0') {
        set(offset, '\x01');
      } else if ((next == 'x' || next == 'u') && !is_well_formed_hex_escape(source, offset)) {
        set(offset, '\\');
      }
    }
  }
  for (size_t found = source.find(kUndefined); found != std::string_view::npos;
       found = source.find(kUndefined, found + kUndefined.size())) {
    set(found + kUndefined.size() - 1, 'x');
  }
}

void GrammarInput::set(size_t offset, char byte) {
  if (!rewritten_) {
    copy_.assign(source_);
    rewritten_ = true;
  }
  copy_[offset] = byte;
}

void GrammarInput::blank(uint32_t start, uint32_t end) {
  for (uint32_t offset = start; offset < end; ++offset) {
    set(offset, ' ');
  }
}

void GrammarInput::blank_keeping_line_breaks(uint32_t start, uint32_t end) {
  const std::string_view source = text();
  for (size_t offset = start; offset < end && offset < source.size();) {
    const auto decoded = vesk::python_parser::decode_utf8(source, offset);
    const size_t length = decoded.valid ? decoded.length : 1;
    if (decoded.valid && (decoded.code_point == 0x2028 || decoded.code_point == 0x2029)) {
      line_feed_for_separator(static_cast<uint32_t>(offset));
    } else if (!(decoded.valid && is_line_terminator(decoded.code_point))) {
      for (size_t byte = offset; byte < offset + length && byte < end; ++byte) {
        set(byte, ' ');
      }
    }
    offset += length;
  }
}

void GrammarInput::line_feed_for_separator(uint32_t offset) {
  set(offset, '\n');
  set(offset + 1, ' ');
  set(offset + 2, ' ');
}

bool GrammarInput::end_field_at_line_break(uint32_t start) {
  const std::string_view source = text();
  for (size_t offset = start; offset < source.size();) {
    const auto decoded = vesk::python_parser::decode_utf8(source, offset);
    if (!decoded.valid || !is_javascript_space(decoded.code_point)) {
      return false;
    }
    if (is_line_terminator(decoded.code_point)) {
      set(offset, ';');
      for (size_t byte = offset + 1; byte < offset + decoded.length; ++byte) {
        set(byte, ' ');
      }
      return true;
    }
    offset += decoded.length;
  }
  return false;
}

AfterAsync what_follows_async(std::string_view text) {
  constexpr std::string_view kAsync = "async";
  AfterAsync after;
  for (size_t found = text.find(kAsync); found != std::string_view::npos; found = text.find(kAsync, found + 1)) {
    size_t offset = found + kAsync.size();
    bool line_break = false;
    while (offset < text.size()) {
      const auto decoded = vesk::python_parser::decode_utf8(text, offset);
      if (!decoded.valid || !is_javascript_space(decoded.code_point)) {
        break;
      }
      line_break = line_break || is_line_terminator(decoded.code_point);
      offset += decoded.length;
    }
    after.block_comment = after.block_comment || text.compare(offset, 2, "/*") == 0;
    after.line_break_then_method = after.line_break_then_method ||
                                   (line_break && offset < text.size() && (text[offset] == '[' || text[offset] == '*'));
  }
  return after;
}

std::vector<LetLineBreak> let_line_break_gaps(std::string_view text) {
  std::vector<LetLineBreak> gaps;
  GapScanner scanner(text);
  for (size_t found = text.find(kLet); found != std::string_view::npos; found = text.find(kLet, found + 1)) {
    bool line_break = false;
    const size_t gap_end = scanner.skip(found + kLet.size(), line_break);
    if (line_break && gap_end != std::string_view::npos && begins_binding(text, gap_end)) {
      gaps.push_back({static_cast<uint32_t>(found), static_cast<uint32_t>(gap_end)});
    }
  }
  return gaps;
}

}  // namespace zarvo::template_parser::browser
