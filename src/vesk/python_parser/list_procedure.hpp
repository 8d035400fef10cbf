// The comma-separated list procedure shared by every list rule.
//
// The list's recovery flag is added to the parser's set while it runs. At an
// element start the element rule runs and a following comma is consumed; a
// terminator or end of file ends the list; an element that follows another
// without a comma records the missing comma and is parsed; a token that an
// enclosing list can use ends this list after re-lexing a pending line
// break; any other token records the list's message (no element yet, or the
// token is a comma) or a missing comma, and is skipped.
#pragma once

#include "python_parser/parser.hpp"
#include "python_parser/progress.hpp"

namespace vesk::python_parser {

template <class Element>
void Parser::parse_comma_separated_list(RecoveryFlag flag, TokenSet starts, TokenSet terminators,
                                        Element&& element, bool* trailing_comma) {
  using K = PythonTokenKind;
  RecoveryScope scope(*this, flag);
  bool parsed_any = false;
  ParserProgress progress;
  for (;;) {
    progress.check(*this);
    if (starts.contains(current_kind())) {
      const uint32_t before = bump_count_;
      element();
      if (bump_count_ == before) {
        // `**` is an expression start that no element rule consumes: the
        // element rule has recorded "Expected an expression"; skip the
        // token so the list keeps moving.
        add_error(recovery_context_error(flag, current_kind(), current_range()));
        bump_any();
        continue;
      }
      parsed_any = true;
      const bool comma = eat(K::Comma);
      if (trailing_comma != nullptr) *trailing_comma = comma;
      if (comma) continue;
    }
    const K kind = current_kind();
    if (kind == K::EndOfFile || terminators.contains(kind)) break;
    if (starts.contains(kind)) {
      add_error(PythonParseError::expected_token(K::Comma, kind, current_range()));
      continue;
    }
    if (is_recovery_point(kind, recovery_context_)) {
      relex_logical_newline();
      break;
    }
    if (!parsed_any || kind == K::Comma) {
      add_error(recovery_context_error(flag, kind, current_range()));
    } else {
      add_error(PythonParseError::expected_token(K::Comma, kind, current_range()));
    }
    bump_any();
  }
}

}  // namespace vesk::python_parser
