// The statement driver: the module's statement list, the dispatch of one
// statement on its first token, and the separators after simple
// statements.
//
// `parse_statement` looks at the first token: compound statements go to
// their rules (statement_compound.cpp, statement_block.cpp,
// statement_with.cpp, pattern.cpp), everything else is one simple statement
// (statement_simple.cpp) followed by its separator. The soft keyword `match`
// starts a statement only when the tokens after it say so; the ambiguous
// openers (`(`, `[`, `+`, `-`, `*`) are settled by a trial parse of the
// subject that is rewound when no `:` and newline (or newline, indent and
// `case`) follow it.
#include "python_parser/parser.hpp"
#include "python_parser/progress.hpp"

namespace vesk::python_parser {

using K = PythonTokenKind;

ast::StmtList Parser::parse_module_statements() {
  const size_t mark = stmt_stack_.size();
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
      ast::PythonStmt statement = parse_statement();
      stmt_stack_.push_back(std::move(statement));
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
  return take_statements(mark);
}

ast::StmtList Parser::take_statements(size_t mark) {
  const std::span<const ast::PythonStmt> items(stmt_stack_.data() + mark, stmt_stack_.size() - mark);
  ast::StmtList list = arena().make_list(items);
  stmt_stack_.resize(mark);
  return list;
}

ast::PythonStmt Parser::parse_statement() {
  const TextSize start = current_start();
  switch (current_kind()) {
    case K::At:
      return parse_decorated();
    case K::Async:
      return parse_async_statement();
    case K::Class:
      return ast::PythonStmt{parse_class_def({}, start)};
    case K::Def:
      return ast::PythonStmt{parse_function_def({}, start)};
    case K::For:
      return ast::PythonStmt{parse_for_statement(start)};
    case K::If:
      return parse_if_statement();
    case K::Try:
      return parse_try_statement();
    case K::While:
      return parse_while_statement();
    case K::With:
      return ast::PythonStmt{parse_with_statement(start)};
    case K::Match:
      return parse_match_or_simple_statement();
    default: {
      ast::PythonStmt statement = parse_simple_statement();
      finish_simple_statement();
      return statement;
    }
  }
}

void Parser::finish_simple_statement() {
  switch (current_kind()) {
    case K::Newline:
      bump(K::Newline);
      return;
    case K::Semi:
      bump(K::Semi);
      if (eat(K::Newline)) return;
      break;
    default:
      if (is_simple_statement_start(current_kind())) {
        add_error(ParseErrorKind::SimpleStatementsOnSameLine, current_range());
        return;
      }
      break;
  }
  if (is_compound_statement_start(current_kind())) {
    add_error(ParseErrorKind::CompoundAfterSimpleStatement, current_range());
  }
}

ast::PythonStmt Parser::parse_match_or_simple_statement() {
  const TextSize start = current_start();
  const TextRange match_range = current_range();
  const auto [first, second] = peek2();
  static constexpr TokenSet kDefinitely{K::Name,   K::Int,      K::Float,    K::Complex, K::String, K::FStringStart,
                                        K::TStringStart, K::Lbrace, K::Tilde, K::Ellipsis, K::Await, K::Lambda,
                                        K::Yield,  K::False,    K::None,     K::True,    K::Case,   K::Lazy,
                                        K::Match,  K::Type};
  static constexpr TokenSet kMaybe{K::Lpar, K::Lsqb, K::Plus, K::Minus, K::Star};
  if (kDefinitely.contains(first) || (first == K::Not && second != K::In)) {
    bump(K::Match);
    ast::PythonExpr subject = parse_match_subject();
    expect(K::Colon);
    ast::NodeList<ast::MatchCase> cases = parse_match_body();
    if (note_due(0)) add_note(0, 0, match_range);
    return ast::PythonStmt{ast::StmtMatch{{}, node_range(start), box(std::move(subject)), cases}};
  }
  if (kMaybe.contains(first)) {
    const ParserCheckpoint saved = checkpoint();
    bump(K::Match);
    ast::PythonExpr subject = parse_match_subject();
    bool statement = false;
    if (at(K::Newline) && peek2() == std::make_pair(K::Indent, K::Case)) {
      add_error(PythonParseError::expected_token(K::Colon, K::Newline, current_range()));
      statement = true;
    } else if (at(K::Colon) && peek() == K::Newline) {
      bump(K::Colon);
      statement = true;
    }
    if (statement) {
      ast::NodeList<ast::MatchCase> cases = parse_match_body();
      return ast::PythonStmt{ast::StmtMatch{{}, node_range(start), box(std::move(subject)), cases}};
    }
    rewind(saved);
  }
  ast::PythonStmt statement = parse_simple_statement();
  finish_simple_statement();
  return statement;
}

}  // namespace vesk::python_parser
