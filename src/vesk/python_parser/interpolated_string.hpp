// The lexer's record of one open f-string or t-string.
//
// While an interpolated string is open the lexer alternates between its
// literal text and the replacement fields inside it. The record keeps the
// bracket depth at which the string opened: the brackets opened since then
// (the *open count*, each field's `{` included) tell whether the lexer is in
// a replacement field or back in literal text, and `format_spec_depth`
// counts the format specs opened by a `:` in a field, which are literal
// text again until their field's `}`.
#pragma once

#include <cstdint>

#include "python_parser/token.hpp"

namespace vesk::python_parser {

struct InterpolatedStringContext {
  // The lexer's bracket nesting when the string started.
  uint32_t nesting = 0;
  // The number of format specs currently open in the string.
  uint32_t format_spec_depth = 0;
  // The string's token flags (F_STRING or T_STRING, quotes, raw prefix).
  PythonTokenFlags flags;

  // Brackets opened since the string began, given the lexer's nesting.
  uint32_t open_count(uint32_t lexer_nesting) const { return lexer_nesting > nesting ? lexer_nesting - nesting : 0; }
  // Whether the lexer is in the string's literal text.
  bool in_literal_text(uint32_t lexer_nesting) const { return format_spec_depth >= open_count(lexer_nesting); }
  // Whether the lexer is inside a format spec of the string.
  bool in_format_spec(uint32_t lexer_nesting) const {
    return format_spec_depth > 0 && format_spec_depth >= open_count(lexer_nesting);
  }
  // Closes one format spec when the lexer is inside one (a `}` or a
  // non-logical newline ends it).
  void close_format_spec(uint32_t lexer_nesting) {
    if (in_format_spec(lexer_nesting)) {
      --format_spec_depth;
    }
  }

  bool is_fstring() const { return flags.intersects(PythonTokenFlags::F_STRING); }
  bool is_triple_quoted() const { return flags.is_triple_quoted(); }
  bool is_raw() const { return flags.is_raw(); }
  char quote() const { return flags.intersects(PythonTokenFlags::DOUBLE_QUOTES) ? '"' : '\''; }

  friend bool operator==(const InterpolatedStringContext&, const InterpolatedStringContext&) = default;
};

}  // namespace vesk::python_parser
