// The comma-separated list procedure of the statement lists that may refuse
// a trailing comma (import names, `global` names, `with` items).
//
// Same steps as `Parser::parse_comma_separated_list`, and it also keeps the
// latest comma: the comma consumed after an element, or a stray comma that
// was reported and skipped; an element parsed without a comma after it
// forgets it. A caller that refuses trailing commas reports the comma still
// remembered at the end.
#pragma once

#include <optional>

#include "python_parser/parser.hpp"
#include "python_parser/progress.hpp"

namespace vesk::python_parser {

template <class Element>
std::optional<TextRange> parse_list_keeping_comma(Parser& p, RecoveryFlag flag, TokenSet starts,
                                                  TokenSet terminators, Element&& element) {
  using K = PythonTokenKind;
  RecoveryScope scope(p, flag);
  std::optional<TextRange> latest_comma;
  bool parsed_any = false;
  ParserProgress progress;
  for (;;) {
    progress.check(p);
    if (starts.contains(p.current_kind())) {
      const uint32_t before = p.bump_count();
      element();
      if (p.bump_count() == before) {
        // An element start that the element rule cannot use (`**` where an
        // expression is expected): it has been reported; skip it.
        p.add_error(recovery_context_error(flag, p.current_kind(), p.current_range()));
        p.bump_any();
        continue;
      }
      parsed_any = true;
      if (p.at(K::Comma)) {
        latest_comma = p.current_range();
        p.bump(K::Comma);
        continue;
      }
      latest_comma.reset();
    }
    const K kind = p.current_kind();
    if (kind == K::EndOfFile || terminators.contains(kind)) break;
    if (starts.contains(kind)) {
      p.add_error(PythonParseError::expected_token(K::Comma, kind, p.current_range()));
      continue;
    }
    if (is_recovery_point(kind, p.recovery_context())) {
      p.relex_logical_newline();
      break;
    }
    if (!parsed_any || kind == K::Comma) {
      p.add_error(recovery_context_error(flag, kind, p.current_range()));
      if (kind == K::Comma) latest_comma = p.current_range();
    } else {
      p.add_error(PythonParseError::expected_token(K::Comma, kind, p.current_range()));
    }
    p.bump_any();
  }
  return latest_comma;
}

}  // namespace vesk::python_parser
