// Statement blocks and the compound headers built on them: `elif`/`else`
// clauses, `for`, class and function definitions.
//
// An indented block spends one unit of the nesting budget while its
// statements are parsed, so blocks nested deeper than the budget end the
// parse with "Source is too deeply nested" instead of recursing further.
// Its statements are gathered on the parser's shared statement stack and
// moved into the arena when the block ends. A body written on the header's
// line is a run of simple statements and spends nothing.
#include <fmt/format.h>

#include "python_parser/parser.hpp"
#include "python_parser/progress.hpp"

namespace vesk::python_parser {

using K = PythonTokenKind;

// Requires the caller to have dealt with the header's colon, and leaves stmt_stack_ at the height
// it had on entry in both forms of body. Nested blocks push onto the same stack above this block's
// mark and take their run off before the outer statement is pushed, so runs never interleave.
ast::StmtList Parser::parse_block(Clause clause) {
  if (!at(K::Newline)) {
    // A body on the header's line: simple statements only.
    const size_t mark = stmt_stack_.size();
    if (!is_simple_statement_start(current_kind())) {
      add_message("Expected a simple statement", current_range());
    } else {
      ParserProgress progress;
      while (is_simple_statement_start(current_kind())) {
        progress.check(*this);
        ast::PythonStmt statement = parse_simple_statement();
        stmt_stack_.push_back(std::move(statement));
        // In `x; y` the eaten `;` lets the loop go on without an error, and in `x;` the loop ends
        // at the newline. In `x y` the missing separator is reported, yet `y` is still parsed into
        // the same body.
        if (!eat(K::Semi) && is_simple_statement_start(current_kind())) {
          add_error(ParseErrorKind::SimpleStatementsOnSameLine, current_range());
        }
      }
    }
    if (!eat(K::Newline)) {
      if (is_compound_statement_start(current_kind())) {
        add_error(ParseErrorKind::CompoundAfterSimpleStatement, current_range());
      } else {
        add_error(PythonParseError::expected_token(K::Newline, current_kind(), current_range()));
      }
    }
    return take_statements(mark);
  }

  // Saved before the newline is consumed, because the token after it may have an empty range and
  // then the message needs this one to point at.
  const TextRange newline_range = current_range();
  bump(K::Newline);
  if (!at(K::Indent)) {
    const TextRange range = current_range().is_empty() ? newline_range : current_range();
    // Only the latest error is compared. When it already starts at the same position, a second
    // message there would add nothing.
    if (errors_.empty() || errors_.back().range.start() != range.start()) {
      add_message(fmt::format("Expected an indented block after {}", clause_display(clause)), range);
    }
    // Nothing after the newline has been consumed, so a statement on the next line goes to the
    // enclosing list.
    return {};
  }
  bump(K::Indent);
  ast::StmtList body;
  if (budget_left_ == 0) {
    abort_too_deeply_nested(current_range());
  } else {
    // Paired with the increment after the loop. The loop is left only by `break`, so the unit
    // comes back and sibling blocks do not add up; with 1 left, this block is parsed and a block
    // nested in it finds 0.
    --budget_left_;
    RecoveryScope scope(*this, RecoveryFlag::BlockStatements);
    const size_t mark = stmt_stack_.size();
    uint32_t unexpected_indents = 0;
    ParserProgress progress;
    for (;;) {
      progress.check(*this);
      const K kind = current_kind();
      // Closes an indent that was reported and skipped below. If `x` is followed by a deeper `y`
      // and then `z` at the level of `x`, the count goes to 1 before `y` and back to 0 here, so
      // `z` stays in this block.
      if (unexpected_indents > 0 && kind == K::Dedent) {
        bump(K::Dedent);
        --unexpected_indents;
        continue;
      }
      if (is_statement_start(kind)) {
        // A statement rule may return without consuming a token. Comparing the counts sends that
        // case on to the skip at the bottom, without which the loop would stand still.
        const uint32_t before = bump_count();
        ast::PythonStmt statement = parse_statement();
        stmt_stack_.push_back(std::move(statement));
        if (bump_count() != before) continue;
      } else if (kind == K::Dedent || kind == K::EndOfFile) {
        break;
      } else if (is_recovery_point(kind, recovery_context())) {
        relex_logical_newline();
        break;
      }
      if (at(K::EndOfFile)) break;
      add_error(recovery_context_error(RecoveryFlag::BlockStatements, current_kind(), current_range()));
      if (at(K::Indent)) ++unexpected_indents;
      bump_any();
    }
    body = take_statements(mark);
    ++budget_left_;
  }
  if (!eat(K::Dedent)) add_error(PythonParseError::expected_token(K::Dedent, current_kind(), current_range()));
  return body;
}

ast::ElifElseClause Parser::parse_elif_else_clause(bool is_else) {
  const TextSize start = current_start();
  std::optional<ast::PythonExpr> test;
  if (is_else) {
    bump(K::Else);
  } else {
    bump(K::Elif);
    test = parse_named_expression(0).expr;
  }
  expect(K::Colon);
  const ast::StmtList body = parse_block(is_else ? Clause::Else : Clause::ElIf);
  return ast::ElifElseClause{node_range(start), {}, std::move(test), body};
}

ast::StmtFor Parser::parse_for_statement(TextSize start) {
  bump(K::For);
  // Without kNoIn, `x in xs` would be read as one comparison and no `in` would be left for the
  // expect below.
  ast::PythonExpr target = parse_expression_list(kNoIn | kStarredAllowed).expr;
  set_expr_context(target, ast::ExprContext::Store);
  validate_assignment_target(target);
  expect(K::In);
  ast::PythonExpr iter = parse_expression_list(kStarredAllowed | kStarredBitOr).expr;
  note_starred_tuple_elements(iter, 17, 0);
  expect(K::Colon);
  ast::StmtFor node;
  node.target = box(std::move(target));
  node.iter = box(std::move(iter));
  node.body = parse_block(Clause::For);
  if (eat(K::Else)) {
    expect(K::Colon);
    node.orelse = parse_block(Clause::Else);
  }
  node.range = node_range(start);
  return node;
}

ast::StmtClassDef Parser::parse_class_def(ast::NodeList<ast::Decorator> decorators, TextSize start) {
  bump(K::Class);
  ast::StmtClassDef node;
  node.decorator_list = decorators;
  node.name = parse_identifier(0);
  node.type_params = parse_type_params();
  if (node.type_params != nullptr && note_due(8)) add_note(8, 0, node.type_params->range);
  if (at(K::Lpar)) node.arguments = arena().make(parse_arguments(true));
  expect(K::Colon);
  node.body = parse_block(Clause::Class);
  node.range = node_range(start);
  return node;
}

// Does not set is_async; callers that have consumed `async` set it on the returned node and pass
// the position where the whole statement starts.
ast::StmtFunctionDef Parser::parse_function_def(ast::NodeList<ast::Decorator> decorators, TextSize start) {
  bump(K::Def);
  ast::StmtFunctionDef node;
  node.decorator_list = decorators;
  node.name = parse_identifier(0);
  node.type_params = parse_type_params();
  if (node.type_params != nullptr && note_due(8)) add_note(8, 0, node.type_params->range);
  node.parameters = arena().make(parse_parameters(ParameterListKind::Function));
  if (eat(K::Rarrow)) {
    if (is_expression_start(current_kind())) {
      ast::PythonExpr returns = parse_expression_list(0).expr;
      // For `-> int, str` the error is added but the tuple is still stored as the annotation.
      if (is_unparenthesized_tuple(returns)) add_message("Multiple return types must be parenthesized", returns.range());
      node.returns = box(std::move(returns));
    } else {
      add_error(ParseErrorKind::ExpectedExpression, current_range());
    }
  }
  expect(K::Colon);
  node.body = parse_block(Clause::FunctionDef);
  node.range = node_range(start);
  return node;
}

}  // namespace vesk::python_parser
