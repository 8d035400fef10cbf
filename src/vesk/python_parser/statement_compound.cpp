// The compound statements the driver builds itself: decorators, the
// `async` prefix, `if`, `while` and `try`.
//
// Each rule reads its header, hands its blocks to `parse_block` and builds
// the node with a range from its first token to the end of its last block.
// A misplaced `async` is reported and the statement after it is parsed in
// its place; that recursion spends one unit of the nesting budget, so a run
// of `async async ...` ends in "Source is too deeply nested". `try` collects
// its handlers first and reports handlers that mix `except` and `except*`
// once the loop is over, in source order.
#include <fmt/format.h>

#include "python_parser/parser.hpp"
#include "python_parser/progress.hpp"

namespace vesk::python_parser {

using K = PythonTokenKind;

namespace {

// What the pre-3.9 decorator note names for an expression that is not a
// dotted name; empty for a call nested inside the callee.
std::string_view decorator_part_text(const ast::PythonExpr& e) {
  switch (e.tag()) {
    case ast::ExprTag::BoolOp: return "boolean expression";
    case ast::ExprTag::Named: return "assignment expression";
    case ast::ExprTag::BinOp: return "binary-operation expression";
    case ast::ExprTag::UnaryOp: return "unary-operation expression";
    case ast::ExprTag::Lambda: return "lambda expression";
    case ast::ExprTag::If: return "conditional expression";
    case ast::ExprTag::Dict: return "a dict literal";
    case ast::ExprTag::Set: return "a set literal";
    case ast::ExprTag::ListComp: return "a list comprehension";
    case ast::ExprTag::SetComp: return "a set comprehension";
    case ast::ExprTag::DictComp: return "a dict comprehension";
    case ast::ExprTag::Generator: return "generator expression";
    case ast::ExprTag::Await: return "`await` expression";
    case ast::ExprTag::Yield: return "`yield` expression";
    case ast::ExprTag::YieldFrom: return "`yield from` expression";
    case ast::ExprTag::Compare: return "comparison expression";
    // The caller has already removed one outer call, so a call seen here is a second one, as in
    // `@a()(1)`, or one under an attribute, as in `@a().b`.
    case ast::ExprTag::Call: return "";
    case ast::ExprTag::FString: return "f-string";
    case ast::ExprTag::TString: return "t-string";
    case ast::ExprTag::StringLiteral: return "a string literal";
    case ast::ExprTag::BytesLiteral: return "a bytes literal";
    case ast::ExprTag::NumberLiteral: {
      const ast::Number& n = e.as<ast::ExprNumberLiteral>()->value;
      if (std::holds_alternative<ast::Int>(n)) return "an int literal";
      if (std::holds_alternative<ast::Float>(n)) return "a float literal";
      return "a complex literal";
    }
    case ast::ExprTag::BooleanLiteral: return "a boolean literal";
    case ast::ExprTag::NoneLiteral: return "a `None` literal";
    case ast::ExprTag::EllipsisLiteral: return "an ellipsis literal";
    case ast::ExprTag::Subscript: return "subscript expression";
    case ast::ExprTag::Starred: return "starred expression";
    case ast::ExprTag::List: return "a list literal";
    case ast::ExprTag::Tuple: return "a tuple literal";
    case ast::ExprTag::Slice: return "slice expression";
    case ast::ExprTag::IpyEscapeCommand: return "IPython escape command";
    // note_decorator_expression strips attributes and returns early on a name, so neither tag
    // reaches this function from there.
    case ast::ExprTag::Attribute:
    case ast::ExprTag::Name: return "";
  }
  return "";
}

}  // namespace

// Accepts a dotted name with at most one call around it. The order matters: one outer call is
// removed first, then the attributes. `@a.b.c(1)` becomes `a.b.c`, then `a.b`, then the name `a`,
// and gives no note; `@a[0].b` stops at the subscript `a[0]`, and the note carries the range of
// that part, not of the whole decorator.
void Parser::note_decorator_expression(const ast::PythonExpr& expression) {
  const ast::PythonExpr* e = &expression;
  if (const auto* call = e->as<ast::ExprCall>()) e = call->func;
  while (const auto* attribute = e->as<ast::ExprAttribute>()) e = attribute->value;
  if (e->is<ast::ExprName>()) return;
  version_notes_.push_back(TargetVersionNote{6, 0, std::string(decorator_part_text(*e)), e->range(),
                                             options_.target_major(), options_.target_minor()});
}

// The definition's range starts at the first `@`, since start is taken before the loop and handed
// to the class or function rule.
ast::PythonStmt Parser::parse_decorated() {
  const TextSize start = current_start();
  std::vector<ast::Decorator> decorators;
  ParserProgress progress;
  while (at(K::At)) {
    progress.check(*this);
    const TextSize at_start = current_start();
    bump(K::At);
    ast::PythonExpr expression;
    // The keyword is left in place, so the definition after a bare `@` is still parsed and keeps
    // this decorator, with a placeholder as its expression.
    if (at(K::Def) || at(K::Class)) {
      add_message("Expected an identifier", current_range());
      expression = placeholder();
    } else {
      expression = parse_named_expression(0).expr;
    }
    if (options_.target_before(3, 9)) note_decorator_expression(expression);
    decorators.push_back(ast::Decorator{node_range(at_start), {}, std::move(expression)});
    expect(K::Newline);
  }
  const ast::NodeList<ast::Decorator> list = arena().make_list(decorators);
  // The lookahead is needed because `async` also opens `for` and `with`, which take no decorators.
  // In that case `async` stays unconsumed and the error below is reported at it.
  if (at(K::Async) && peek() == K::Def) {
    bump(K::Async);
    ast::StmtFunctionDef def = parse_function_def(list, start);
    def.is_async = true;
    return ast::PythonStmt{def};
  }
  if (at(K::Class)) return ast::PythonStmt{parse_class_def(list, start)};
  if (at(K::Def)) return ast::PythonStmt{parse_function_def(list, start)};
  add_message("Expected class, function definition or async function definition after decorator", current_range());
  // The decorators are kept in the tree on a function with an empty name and empty parameters,
  // both placed at the end of the last consumed token. The offending token is not consumed, so the
  // next statement begins there.
  ast::StmtFunctionDef placeholder_def;
  placeholder_def.range = node_range(start);
  placeholder_def.decorator_list = list;
  placeholder_def.name = ast::Identifier{{}, TextRange::empty_at(prev_token_end_), {}};
  ast::Parameters empty;
  empty.range = TextRange::empty_at(prev_token_end_);
  placeholder_def.parameters = arena().make(empty);
  return ast::PythonStmt{placeholder_def};
}

// Hands its own start to the `with`, `for` and `def` rules so that their ranges include `async`,
// then sets is_async on the node they return.
ast::PythonStmt Parser::parse_async_statement() {
  const TextSize start = current_start();
  bump(K::Async);
  switch (current_kind()) {
    case K::With: {
      ast::StmtWith with = parse_with_statement(start);
      with.is_async = true;
      return ast::PythonStmt{with};
    }
    case K::For: {
      ast::StmtFor for_statement = parse_for_statement(start);
      for_statement.is_async = true;
      return ast::PythonStmt{for_statement};
    }
    case K::Def: {
      ast::StmtFunctionDef def = parse_function_def({}, start);
      def.is_async = true;
      return ast::PythonStmt{def};
    }
    default:
      break;
  }
  add_error(PythonParseError::unexpected_token_after_async(current_kind(), current_range()));
  if (budget_left_ > 0) {
    --budget_left_;
    // The statement is returned as parsed, with is_async untouched and a range that begins after
    // the misplaced `async`. The unit taken above is given back once the recursion returns, so
    // separate misplaced prefixes do not add up.
    ast::PythonStmt statement = parse_statement();
    ++budget_left_;
    return statement;
  }
  // With no budget left the rule must not recurse, so the consumed `async` itself becomes an
  // expression statement, a name with Invalid context. What follows it is left for the caller's
  // list.
  const TextRange range(start, std::max(start, prev_token_end_));
  add_error(ParseErrorKind::TooDeeplyNested, range);
  ast::PythonExpr* name = box(ast::PythonExpr{ast::ExprName{{}, range, ast::Name{"async"}, ast::ExprContext::Invalid}});
  return ast::PythonStmt{ast::StmtExpr{{}, range, name}};
}

// Every clause goes into one list in source order, and an `else` can only be the last entry, told
// apart by its missing test. An `elif` or second `else` after it is not consumed here.
ast::PythonStmt Parser::parse_if_statement() {
  const TextSize start = current_start();
  bump(K::If);
  ast::PythonExpr test = parse_named_expression(0).expr;
  expect(K::Colon);
  const ast::StmtList body = parse_block(Clause::If);
  std::vector<ast::ElifElseClause> clauses;
  {
    // The inner braces end this scope before `else` is looked at, so the Elif flag applies only
    // while `elif` clauses are being read.
    RecoveryScope scope(*this, RecoveryFlag::Elif);
    ParserProgress progress;
    while (at(K::Elif)) {
      progress.check(*this);
      clauses.push_back(parse_elif_else_clause(false));
    }
  }
  if (at(K::Else)) clauses.push_back(parse_elif_else_clause(true));
  return ast::PythonStmt{
      ast::StmtIf{{}, node_range(start), box(std::move(test)), body, arena().make_list(clauses)}};
}

ast::PythonStmt Parser::parse_while_statement() {
  const TextSize start = current_start();
  bump(K::While);
  ast::PythonExpr test = parse_named_expression(0).expr;
  expect(K::Colon);
  const ast::StmtList body = parse_block(Clause::While);
  ast::StmtList orelse;
  if (eat(K::Else)) {
    expect(K::Colon);
    orelse = parse_block(Clause::Else);
  }
  return ast::PythonStmt{ast::StmtWhile{{}, node_range(start), box(std::move(test)), body, orelse}};
}

// Handlers, `else` and `finally` are each optional to the parser, and the checks on their
// combination come last. The node is therefore built even for a `try` that has neither handlers
// nor `finally`.
ast::PythonStmt Parser::parse_try_statement() {
  const TextSize start = current_start();
  bump(K::Try);
  expect(K::Colon);
  ast::StmtTry node;
  node.body = parse_block(Clause::Try);
  std::vector<ast::ExceptHandler> handlers;
  std::vector<TextRange> mixed;
  if (at(K::Except)) {
    RecoveryScope scope(*this, RecoveryFlag::Except);
    ParserProgress progress;
    while (at(K::Except)) {
      progress.check(*this);
      const TextSize handler_start = current_start();
      bump(K::Except);
      bool star = false;
      if (at(K::Star)) {
        const TextRange star_range = current_range();
        bump(K::Star);
        star = true;
        if (note_due(2)) add_note(2, 0, star_range);
      }
      ast::PythonExpr* type = nullptr;
      if (is_expression_start(current_kind())) {
        ExprOutcome caught = parse_expression_list(0);
        // `except A, B:` parses as a tuple without parentheses. Followed by `as` it is an error
        // whatever the target version; otherwise it yields at most a version note. In both cases
        // the tuple is kept as the handler's type.
        if (const auto* tuple = caught.expr.as<ast::ExprTuple>(); tuple != nullptr && !tuple->parenthesized) {
          if (at(K::As)) {
            add_message("Multiple exception types must be parenthesized when using `as`", caught.expr.range());
          } else if (note_due(18)) {
            add_note(18, 0, caught.expr.range());
          }
        }
        type = box(std::move(caught.expr));
      } else if (star || at(K::As)) {
        add_message("Expected one or more exception types", current_range());
      }
      std::optional<ast::Identifier> name;
      if (eat(K::As)) {
        // Soft keywords are not K::Name tokens, so they need their own test for `except E as
        // match:` to be accepted.
        if (at(K::Name) || is_soft_keyword(current_kind())) {
          name = parse_identifier(0);
        } else {
          add_message("Expected name after `as`", current_range());
        }
      }
      expect(K::Colon);
      const ast::StmtList body = parse_block(Clause::Except);
      handlers.push_back(ast::ExceptHandler{node_range(handler_start), {}, type, name, body});
      // The first handler decides for the whole statement, and later ones are measured against it.
      // For `except`, `except*`, `except` only the second range is collected.
      if (handlers.size() == 1) {
        node.is_star = star;
      } else if (star != node.is_star) {
        mixed.push_back(handlers.back().range);
      }
    }
  }
  for (const TextRange& range : mixed) {
    add_message("Cannot have both 'except' and 'except*' on the same 'try'", range);
  }
  if (eat(K::Else)) {
    expect(K::Colon);
    node.orelse = parse_block(Clause::Else);
  }
  if (eat(K::Finally)) {
    expect(K::Colon);
    node.finalbody = parse_block(Clause::Finally);
    // Only reported: the late `else` is not consumed and is left for the caller.
    if (at(K::Else)) add_message("`else` block must come before `finally` block", current_range());
  } else if (handlers.empty()) {
    add_message("Expected `except` or `finally` after `try` block", current_range());
  }
  node.handlers = arena().make_list(handlers);
  node.range = node_range(start);
  return ast::PythonStmt{node};
}

}  // namespace vesk::python_parser
