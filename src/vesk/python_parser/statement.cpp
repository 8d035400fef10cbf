// The statement driver: the module's statement list, the dispatch of one
// statement on its first token, and the separators after simple
// statements.
//
// Only expression statements are parsed so far; the compound statements
// (decorators, `async`, `if`, `while`, `try`, `match`, definitions, `for`,
// `with`) and the other simple statements join `parse_statement` and
// `parse_simple_statement` as one case each, and the separator rules below
// already apply to all of them.
#include "python_parser/parser.hpp"
#include "python_parser/progress.hpp"

namespace vesk::python_parser {

using K = PythonTokenKind;

ast::StmtList Parser::parse_module_statements() {
  std::vector<ast::PythonStmt> statements;
  uint32_t unmatched_indents = 0;
  ParserProgress progress;
  for (;;) {
    progress.check(*this);
    while (unmatched_indents > 0 && at(K::Dedent)) {
      bump(K::Dedent);
      --unmatched_indents;
    }
    const K kind = current_kind();
    if (is_statement_start(kind)) {
      const uint32_t before = bump_count();
      statements.push_back(parse_statement());
      if (bump_count() != before) continue;
      // A statement start that no rule consumes (`**`): the statement rule
      // has reported it; skip the token.
    } else if (kind == K::EndOfFile) {
      break;
    } else if (is_recovery_point(kind, recovery_context())) {
      relex_logical_newline();
      break;
    }
    if (at(K::EndOfFile)) break;
    add_error(recovery_context_error(RecoveryFlag::ModuleStatements, current_kind(), current_range()));
    if (at(K::Indent)) ++unmatched_indents;
    bump_any();
  }
  return arena().make_list(statements);
}

ast::PythonStmt Parser::parse_statement() {
  // Compound statements are dispatched here on their first token once they
  // exist; everything else is a simple statement followed by its separator.
  ast::PythonStmt statement = parse_simple_statement();
  switch (current_kind()) {
    case K::Newline:
      bump(K::Newline);
      return statement;
    case K::Semi:
      bump(K::Semi);
      if (eat(K::Newline)) return statement;
      break;
    default:
      if (is_simple_statement_start(current_kind())) {
        add_error(ParseErrorKind::SimpleStatementsOnSameLine, current_range());
        return statement;
      }
      break;
  }
  if (is_compound_statement_start(current_kind())) {
    add_error(ParseErrorKind::CompoundAfterSimpleStatement, current_range());
  }
  return statement;
}

ast::PythonStmt Parser::parse_simple_statement() {
  const TextSize start = current_start();
  ExprOutcome value = parse_expression_list(kStarredAllowed | kYieldAllowed);
  return ast::PythonStmt{ast::StmtExpr{{}, node_range(start), box(std::move(value.expr))}};
}

}  // namespace vesk::python_parser
