// Simple statements: everything that fits on one logical line without a
// block. The first token picks a keyword statement; anything else is an
// expression statement or one of the three assignment forms, decided by
// the token after the first expression (`:`, `=`, an augmented operator, or
// `?` for an IPython help-end escape). The separators after the statement
// are the caller's.
#include "python_parser/parser.hpp"
#include "python_parser/progress.hpp"

namespace vesk::python_parser {

using K = PythonTokenKind;

namespace {

// Expression statements, assignment values: starred (at bitwise-or level)
// and `yield` allowed.
constexpr ExprFlags kStatementFlags = kStarredAllowed | kStarredBitOr | kYieldAllowed;

// The empty result is also the test itself: parse_expression_statement calls this for a token that
// is neither `:` nor `=`, and takes the augmented assignment branch only when an operator comes
// back.
std::optional<ast::Operator> augmented_operator(PythonTokenKind kind) {
  using O = ast::Operator;
  switch (kind) {
    case K::PlusEqual: return O::Add;
    case K::MinusEqual: return O::Sub;
    case K::StarEqual: return O::Mult;
    case K::AtEqual: return O::MatMult;
    case K::SlashEqual: return O::Div;
    case K::PercentEqual: return O::Mod;
    case K::DoubleStarEqual: return O::Pow;
    case K::LeftShiftEqual: return O::LShift;
    case K::RightShiftEqual: return O::RShift;
    case K::VbarEqual: return O::BitOr;
    case K::CircumflexEqual: return O::BitXor;
    case K::AmperEqual: return O::BitAnd;
    case K::DoubleSlashEqual: return O::FloorDiv;
    default: return std::nullopt;
  }
}

// Looks at the node's kind alone, so parentheses around the target make no difference here. Lists,
// tuples, starred expressions, calls and literals all fail, which is what annotated and augmented
// assignments need, as they take one target and never unpack.
bool is_single_target(const ast::PythonExpr& e) {
  return e.is<ast::ExprName>() || e.is<ast::ExprAttribute>() || e.is<ast::ExprSubscript>();
}

// An annotated attribute or subscript whose chain starts with a target in
// parentheses: `(a).b: int`, `(a.b)[0]: int`. Only the target wholly in
// parentheses (`(a.b): int`) or a base that is no target (`(1).b: int`) may be
// annotated. The node that starts after the target's first byte is the
// parenthesized base.
bool starts_with_parenthesized_target(const ast::PythonExpr& target) {
  const TextSize start = target.range().start();
  const ast::PythonExpr* e = &target;
  // Walks down the left edge of the chain while each base starts at the same byte as the whole
  // target. In `(a.b)[0]` the subscript starts at 0 and its base `a.b` at 1, so the base is the
  // parenthesized one and counts as a target. In `a.b` both start at 0, the walk reaches the name
  // `a`, which has no base, and the answer is false. For `(1).b` the base is found but is a
  // number, so the answer is false too.
  for (;;) {
    const ast::PythonExpr* base = nullptr;
    if (const auto* attribute = e->as<ast::ExprAttribute>()) {
      base = attribute->value;
    } else if (const auto* subscript = e->as<ast::ExprSubscript>()) {
      base = subscript->value;
    } else if (const auto* call = e->as<ast::ExprCall>()) {
      base = call->func;
    } else {
      return false;
    }
    if (base->range().start() != start) return is_single_target(*base);
    e = base;
  }
}

}  // namespace

// `start` is taken before any token is consumed and handed on to the helpers. Each node calls
// node_range(start) only after its parts have been parsed, so that the range covers them; building
// the node earlier would cut the range short.
ast::PythonStmt Parser::parse_simple_statement() {
  const TextSize start = current_start();
  switch (current_kind()) {
    case K::IpyEscapeCommand: {
      const auto [kind, value] = read_ipython_escape_command(true);
      const TextRange range = node_range(start);
      // The error is only recorded. The statement node is returned in either mode, so parsing
      // carries on after it.
      if (mode() != Mode::Ipython) add_error(ParseErrorKind::IpythonEscapeOutsideIpython, range);
      return ast::PythonStmt{ast::StmtIpyEscapeCommand{{}, range, kind, value}};
    }
    case K::Assert: {
      bump(K::Assert);
      ast::PythonExpr* test = box(parse_conditional_expression(0).expr);
      ast::PythonExpr* msg = nullptr;
      // A comma promises a message. `assert x,` records an error and leaves `msg` null, the same
      // value as for `assert x`, so the tree alone does not tell the two apart.
      if (eat(K::Comma)) {
        if (is_expression_start(current_kind())) {
          msg = box(parse_conditional_expression(0).expr);
        } else {
          add_error(ParseErrorKind::ExpectedExpression, current_range());
        }
      }
      return ast::PythonStmt{ast::StmtAssert{{}, node_range(start), test, msg}};
    }
    case K::Break:
      bump(K::Break);
      return ast::PythonStmt{ast::StmtBreak{{}, node_range(start)}};
    case K::Continue:
      bump(K::Continue);
      return ast::PythonStmt{ast::StmtContinue{{}, node_range(start)}};
    case K::Pass:
      bump(K::Pass);
      return ast::PythonStmt{ast::StmtPass{{}, node_range(start)}};
    case K::Del:
      return parse_delete_statement(start);
    case K::From:
      return ast::PythonStmt{parse_from_import(start, false)};
    case K::Import:
      return ast::PythonStmt{parse_import(start, false)};
    case K::Global:
    case K::Nonlocal: {
      // Read before bump_any, which consumes the keyword; afterwards the current token no longer
      // tells `global` from `nonlocal`.
      const bool global = at(K::Global);
      bump_any();
      const ast::NodeList<ast::Identifier> names = parse_name_list();
      if (names.empty()) {
        add_error(global ? ParseErrorKind::GlobalWithoutNames : ParseErrorKind::NonlocalWithoutNames, current_range());
      }
      if (global) return ast::PythonStmt{ast::StmtGlobal{{}, node_range(start), names}};
      return ast::PythonStmt{ast::StmtNonlocal{{}, node_range(start), names}};
    }
    case K::Raise:
      return parse_raise_statement(start);
    case K::Return: {
      bump(K::Return);
      ast::PythonExpr* value = nullptr;
      // A bare `return` leaves `value` null. The flags allow starred elements, as in `return *a,
      // b`, but leave out the yield flag that kStatementFlags carries.
      if (is_expression_start(current_kind())) {
        ast::PythonExpr returned = parse_expression_list(kStarredAllowed | kStarredBitOr).expr;
        // Has to come before the next line, which moves the expression out of `returned`.
        note_starred_tuple_elements(returned, 5, 0);
        value = box(std::move(returned));
      }
      return ast::PythonStmt{ast::StmtReturn{{}, node_range(start), value}};
    }
    case K::Lazy: {
      const K next = peek();
      // `lazy` is a keyword only in front of `import` or `from`. The check peeks without
      // consuming, so for `lazy = 1` the break reaches parse_expression_statement with `lazy`
      // still the current token.
      if (next != K::Import && next != K::From) break;
      const TextRange lazy_range = current_range();
      bump(K::Lazy);
      if (note_due(9)) add_note(9, 0, lazy_range);
      // `start` still points at `lazy`, so the import's range includes that word although it has
      // already been consumed.
      if (next == K::Import) return ast::PythonStmt{parse_import(start, true)};
      return ast::PythonStmt{parse_from_import(start, true)};
    }
    case K::Type: {
      const auto [first, second] = peek2();
      // Two tokens of lookahead separate an alias from ordinary uses of the name `type`. `type X =
      // int` and `type X[T] = int` match; `type = 1`, `type(x)` and `type[x]` fail on the first
      // token and are parsed as expressions. The soft keyword test lets `type type = int` through
      // as an alias.
      if ((first == K::Name || is_soft_keyword(first)) && (second == K::Equal || second == K::Lsqb)) {
        return parse_type_alias(start);
      }
      break;
    }
    default:
      break;
  }
  return parse_expression_statement(start);
}

ast::PythonStmt Parser::parse_expression_statement(TextSize start) {
  ExprOutcome first = parse_expression_list(kStatementFlags);
  const K kind = current_kind();
  if (kind == K::Colon) {
    bump(K::Colon);
    // Lists and tuples are tested first because is_single_target would refuse them as well, and
    // they would then get the general error instead of their own message.
    if (first.expr.is<ast::ExprList>()) {
      add_message("Only single target (not list) can be annotated", first.expr.range());
    } else if (first.expr.is<ast::ExprTuple>()) {
      add_message("Only single target (not tuple) can be annotated", first.expr.range());
    } else if (!is_single_target(first.expr) || (first.in_parens && starts_with_parenthesized_target(first.expr))) {
      add_error_at(ParseErrorKind::InvalidAnnotatedTarget, first.expr);
    }
    set_expr_context(first.expr, ast::ExprContext::Store);
    // True for `x: int`, false for `(x): int` and `a.b: int`. It must be worked out before
    // `first.expr` is moved into the node below.
    const bool simple = first.expr.is<ast::ExprName>() && !first.in_parens;
    ast::PythonExpr* annotation = box(parse_conditional_expression(0).expr);
    ast::PythonExpr* value = nullptr;
    // `value` stays null both for `x: int` and for `x: int =`; only the second records an error.
    if (eat(K::Equal)) {
      if (is_expression_start(current_kind())) {
        value = box(parse_expression_list(kStatementFlags).expr);
      } else {
        add_error(ParseErrorKind::ExpectedExpression, current_range());
      }
    }
    return ast::PythonStmt{
        ast::StmtAnnAssign{{}, node_range(start), box(std::move(first.expr)), annotation, value, simple}};
  }
  if (kind == K::Equal) {
    bump(K::Equal);
    // Targets gather on the parser's shared expression stack, and the mark remembers its height so
    // that take_exprs removes just the ones pushed here.
    const size_t mark = expr_mark();
    push_expr(std::move(first.expr));
    ast::PythonExpr value = parse_expression_list(kStatementFlags).expr;
    if (at(K::Equal)) {
      RecoveryScope scope(*this, RecoveryFlag::AssignmentTargets);
      ParserProgress progress;
      // An expression proves to be a target only when another `=` follows it, so `value` holds the
      // latest one until then. For `a = b = c`, `a` is already pushed and `value` is `b`; the
      // second `=` pushes `b` and reads `c`; the newline ends the loop with targets `a`, `b` and
      // value `c`.
      for (;;) {
        progress.check(*this);
        const K next = current_kind();
        if (next == K::Newline || next == K::EndOfFile || next == K::Semi) break;
        if (next == K::Equal) {
          bump(K::Equal);
          push_expr(std::move(value));
          value = parse_expression_list(kStatementFlags).expr;
          continue;
        }
        // A token that an enclosing construct can resume from is left unconsumed for it. Any other
        // stray token is reported and skipped below, so the loop moves forward on every pass.
        if (is_recovery_point(next, recovery_context())) {
          relex_logical_newline();
          break;
        }
        add_error(recovery_context_error(RecoveryFlag::AssignmentTargets, next, current_range()));
        bump_any();
      }
    }
    const ast::NodeList<ast::PythonExpr> targets = take_exprs(mark);
    // Runs after the whole chain is read, and changes the nodes in place. The final value is not
    // in this list and so is not marked as a store.
    for (ast::PythonExpr& target : targets) {
      set_expr_context(target, ast::ExprContext::Store);
      validate_assignment_target(target);
    }
    return ast::PythonStmt{ast::StmtAssign{{}, node_range(start), targets, box(std::move(value))}};
  }
  if (const std::optional<ast::Operator> op = augmented_operator(kind)) {
    bump(kind);
    // `(x) += 1` passes, since parentheses are not looked at, while `a, b += 1` is reported but
    // still yields an augmented assignment node.
    if (!is_single_target(first.expr)) add_error_at(ParseErrorKind::InvalidAugmentedTarget, first.expr);
    set_expr_context(first.expr, ast::ExprContext::Store);
    ast::PythonExpr* value = box(parse_expression_list(kStatementFlags).expr);
    return ast::PythonStmt{ast::StmtAugAssign{{}, node_range(start), box(std::move(first.expr)), *op, value}};
  }
  // Outside IPython mode the `?` is not consumed: the expression statement ends before it and the
  // token is left to the caller.
  if (kind == K::Question && mode() == Mode::Ipython) return parse_help_end_escape(std::move(first), start);
  return ast::PythonStmt{ast::StmtExpr{{}, node_range(start), box(std::move(first.expr))}};
}

ast::PythonStmt Parser::parse_delete_statement(TextSize start) {
  bump(K::Del);
  // Works like the mark in assignments: the callback pushes each target, and take_exprs collects
  // those above this height into one list.
  const size_t mark = expr_mark();
  parse_comma_separated_list(RecoveryFlag::Delete, token_sets::kExpressionStart, TokenSet{K::Newline, K::Semi}, [&] {
    ast::PythonExpr target = parse_conditional_expression(kStarredAllowed).expr;
    set_expr_context(target, ast::ExprContext::Del);
    validate_delete_target(target);
    push_expr(std::move(target));
  });
  const ast::NodeList<ast::PythonExpr> targets = take_exprs(mark);
  // A bare `del` still returns a node, with an empty target list, so code that reads the tree
  // cannot count on a first target.
  if (targets.empty()) add_error(ParseErrorKind::DeleteWithoutTargets, current_range());
  return ast::PythonStmt{ast::StmtDelete{{}, node_range(start), targets}};
}

ast::PythonStmt Parser::parse_raise_statement(TextSize start) {
  bump(K::Raise);
  ast::PythonExpr* exc = nullptr;
  ast::PythonExpr* cause = nullptr;
  // `raise` alone, or before `;`, raises nothing; `raise from e` lacks the
  // exception.
  if (at(K::From)) {
    add_message("Exception missing in `raise` statement with cause", current_range());
  } else if (is_expression_start(current_kind())) {
    ast::PythonExpr value = parse_expression_list(0).expr;
    if (is_unparenthesized_tuple(value)) add_error_at(ParseErrorKind::UnparenthesizedTuple, value);
    exc = box(std::move(value));
  }
  // Also reached after the missing exception message above, which leaves `from` unconsumed. `raise
  // from e` therefore gives a node with a null `exc` and a set `cause`.
  if (eat(K::From)) {
    ast::PythonExpr value = parse_expression_list(0).expr;
    // `raise a from b, c` is reported here, while `raise a from (b, c)` passes; the tuple is kept
    // as the cause in both cases.
    if (is_unparenthesized_tuple(value)) add_error_at(ParseErrorKind::UnparenthesizedTuple, value);
    cause = box(std::move(value));
  }
  return ast::PythonStmt{ast::StmtRaise{{}, node_range(start), exc, cause}};
}

ast::PythonStmt Parser::parse_type_alias(TextSize start) {
  const TextRange type_range = current_range();
  bump(K::Type);
  if (note_due(10)) add_note(10, 0, type_range);
  const ast::Identifier id = parse_identifier(0);
  // The alias name is built directly as a name expression in store context, because
  // parse_identifier returns a bare identifier and the node takes an expression.
  ast::PythonExpr* name = box(ast::PythonExpr{ast::ExprName{{}, id.range, id.id, ast::ExprContext::Store}});
  ast::TypeParams* type_params = parse_type_params();
  expect(K::Equal);
  ast::PythonExpr* value = box(parse_conditional_expression(0).expr);
  return ast::PythonStmt{ast::StmtTypeAlias{{}, node_range(start), name, type_params, value}};
}

}  // namespace vesk::python_parser
