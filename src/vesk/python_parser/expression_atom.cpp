// Atoms and displays: names, literals, parenthesized forms, tuples,
// generator expressions, lists, sets, dicts and their comprehensions.
//
// Every bracketed form parses its first element before anything else,
// because that element decides the form (a `for` after it makes a
// comprehension, a `:` a dict, a `,` a tuple or a longer display). The
// remaining elements go through the comma-separated list procedure on the
// shared expression scratch stack.
#include "python_parser/parser.hpp"

namespace vesk::python_parser {

using K = PythonTokenKind;

namespace {

// Later elements use just these flags. A first element adds kNoForName, which makes
// parse_identifier leave a `for` or `async for` unconsumed, so `[ for x in y]` still reaches the
// comprehension branch after its missing name is reported.
constexpr ExprFlags kElementFlags = kStarredAllowed | kStarredBitOr;

// A lone `async` is enough here; whether a `for` follows it is left to parse_generators.
bool at_comprehension(const Parser& p) { return p.at(K::For) || p.at(K::Async); }

// After a display's first element: a comma is consumed, the end of the
// expression is left alone, anything else is a missing comma.
void first_element_comma(Parser& p) {
  // `[a]` stops here without an error because `]` ends the sequence, while `[a b]` goes on to
  // report the missing comma.
  if (p.eat(K::Comma) || kSequenceEnd.contains(p.current_kind())) return;
  p.expect_comma();
}

}  // namespace

ExprOutcome Parser::parse_atom(ExprFlags flags) {
  const K kind = current_kind();
  const TextRange range = current_range();
  switch (kind) {
    case K::Int:
    case K::Float:
    case K::Complex:
      return parse_number();
    case K::String:
    case K::FStringStart:
    case K::TStringStart:
      return parse_strings();
    case K::True:
    case K::False:
      bump(kind);
      return {ast::PythonExpr{ast::ExprBooleanLiteral{{}, range, kind == K::True}}, false};
    case K::None:
      bump(kind);
      return {ast::PythonExpr{ast::ExprNoneLiteral{{}, range}}, false};
    case K::Ellipsis:
      bump(kind);
      return {ast::PythonExpr{ast::ExprEllipsisLiteral{{}, range}}, false};
    case K::IpyEscapeCommand:
      return parse_ipython_escape_expression();
    case K::Lpar:
      return parse_parenthesized_expression();
    case K::Lsqb:
      return parse_list_display();
    case K::Lbrace:
      return parse_brace_display();
    default:
      // Keywords go through parse_name so that parse_identifier can accept a soft one or report a
      // hard one. Any other token gets an error but is not consumed, so the caller still sees it.
      if (kind == K::Name || is_keyword(kind)) return parse_name(flags);
      add_error(ParseErrorKind::ExpectedExpression, range);
      return {placeholder(), false};
  }
}

ExprOutcome Parser::parse_name(ExprFlags flags) {
  ast::Identifier id = parse_identifier(flags);
  // Empty text is how parse_identifier signals a missing name. A misused hard keyword keeps its
  // text, so it becomes an ordinary Load name although an error was reported.
  const ast::ExprContext ctx = id.id.text.empty() ? ast::ExprContext::Invalid : ast::ExprContext::Load;
  return {ast::PythonExpr{ast::ExprName{{}, id.range, id.id, ctx}}, false};
}

ExprOutcome Parser::parse_ipython_escape_expression() {
  const TextRange range = current_range();
  // An empty range yields '\0', which is neither `%` nor `!` and so also triggers the message
  // below.
  const char first = source_text(range).empty() ? '\0' : source_text(range)[0];
  const auto [kind, value] = read_ipython_escape_command(false);
  ast::PythonExpr node{ast::ExprIpyEscapeCommand{{}, range, kind, value}};
  if (mode() != Mode::Ipython) add_error(ParseErrorKind::IpythonEscapeOutsideIpython, range);
  // The lexer starts a command in expression position only at `%` or `!`,
  // but recovery can carry an expression across a line break (`lambda` then
  // `?x` on the next line), where a line-start command of any kind begins.
  if (first != '%' && first != '!') {
    add_message("IPython escape command expression is only allowed for % and !", range);
  }
  return {std::move(node), false};
}

ExprOutcome Parser::parse_parenthesized_expression() {
  const TextSize start = current_start();
  bump(K::Lpar);
  // Reporting does not end the rule: the code below still runs and builds a node from whatever
  // follows.
  if (at(K::Newline) || at(K::EndOfFile)) add_message("Missing closing parenthesis `)`", current_range());
  if (at(K::Rpar)) {
    bump(K::Rpar);
    return {ast::PythonExpr{ast::ExprTuple{{}, node_range(start), {}, ast::ExprContext::Load, true}}, false};
  }
  ExprOutcome first = parse_named_expression(kElementFlags | kYieldAllowed | kNoForName);
  // `yield` is allowed here only as the whole parenthesized expression.
  if (is_bare_yield(first) && (at(K::Comma) || at_comprehension(*this))) {
    add_error_at(ParseErrorKind::MisplacedYield, first.expr);
  }
  if (at(K::Comma)) {
    bump(K::Comma);
    // The mark is taken before the first push so that take_exprs returns this tuple's elements and
    // no others. In `(a, (b, c))` on an empty stack the outer mark is 0 and the inner mark is 1,
    // so the inner tuple takes `b` and `c` and leaves `a` for the outer one.
    const size_t mark = expr_mark();
    push_expr(std::move(first.expr));
    parse_comma_separated_list(RecoveryFlag::TupleElementsParenthesized, token_sets::kExpressionStart,
                               TokenSet{K::Rpar}, [&] { push_expr(parse_named_expression(kElementFlags).expr); });
    // The closing token must be consumed before node_range, or the tuple's range would stop short
    // of it.
    expect(K::Rpar);
    return {ast::PythonExpr{ast::ExprTuple{{}, node_range(start), take_exprs(mark), ast::ExprContext::Load, true}},
            false};
  }
  if (at_comprehension(*this)) {
    if (first.expr.is<ast::ExprStarred>() && !first.in_parens && note_due(16)) add_note(16, 2, first.expr.range());
    return parse_generator_expression(std::move(first), start, false);
  }
  // `(*a)` is an error, but `(*a,)` has already returned as a tuple and `(*a for a in b)` as a
  // generator.
  if (first.expr.is<ast::ExprStarred>()) add_error_at(ParseErrorKind::MisplacedStarred, first.expr);
  expect(K::Rpar);
  // No node records these parentheses, so the flag is the sole trace of them. Callers use it to
  // tell `(x := 1)` from `x := 1`; tuples and generators return false because their own node holds
  // that fact.
  return {std::move(first.expr), true};
}

ExprOutcome Parser::parse_generator_expression(ExprOutcome element, TextSize start, bool in_call) {
  ast::NodeList<ast::Comprehension> generators = parse_generators();
  // In a call the `)` belongs to the argument list and parse_arguments consumes it. The node is
  // then marked unparenthesized, which check_arguments relies on.
  if (!in_call) expect(K::Rpar);
  return {ast::PythonExpr{ast::ExprGenerator{{}, node_range(start), box(std::move(element.expr)), generators, !in_call}},
          false};
}

ExprOutcome Parser::parse_list_display() {
  const TextSize start = current_start();
  bump(K::Lsqb);
  if (at(K::Newline) || at(K::EndOfFile)) add_message("Missing closing bracket `]`", current_range());
  if (at(K::Rsqb)) {
    bump(K::Rsqb);
    return {ast::PythonExpr{ast::ExprList{{}, node_range(start), {}, ast::ExprContext::Load}}, false};
  }
  ExprOutcome first = parse_named_expression(kElementFlags | kNoForName);
  if (at_comprehension(*this)) {
    if (first.expr.is<ast::ExprStarred>() && !first.in_parens && note_due(16)) add_note(16, 0, first.expr.range());
    ast::NodeList<ast::Comprehension> generators = parse_generators();
    expect(K::Rsqb);
    return {ast::PythonExpr{ast::ExprListComp{{}, node_range(start), box(std::move(first.expr)), generators}}, false};
  }
  // The comma must be gone before the list procedure starts, since that procedure begins at the
  // second element. The first is already parsed and is pushed by hand below.
  first_element_comma(*this);
  const size_t mark = expr_mark();
  push_expr(std::move(first.expr));
  parse_comma_separated_list(RecoveryFlag::ListElements, token_sets::kExpressionStart, TokenSet{K::Rsqb},
                             [&] { push_expr(parse_named_expression(kElementFlags).expr); });
  expect(K::Rsqb);
  return {ast::PythonExpr{ast::ExprList{{}, node_range(start), take_exprs(mark), ast::ExprContext::Load}}, false};
}

// Empty braces and a leading `**` settle on a dict at once. Otherwise the token after the first
// element decides: `:` means a dict, `for` or `async` a set comprehension, and anything else a
// set. Dict branches hand `start` to their helpers and do not expect the closing brace here.
ExprOutcome Parser::parse_brace_display() {
  const TextSize start = current_start();
  bump(K::Lbrace);
  if (at(K::Newline) || at(K::EndOfFile)) add_message("Missing closing brace `}`", current_range());
  if (at(K::Rbrace)) {
    bump(K::Rbrace);
    return {ast::PythonExpr{ast::ExprDict{{}, node_range(start), {}}}, false};
  }
  if (at(K::DoubleStar)) {
    const TextSize unpack_start = current_start();
    bump(K::DoubleStar);
    ExprOutcome operand = parse_star_operand();
    // The max keeps the range from being inverted if a failed operand ends before the `**`; the
    // range is then empty at `**`.
    const TextRange unpack_range(unpack_start, std::max(unpack_start, operand.expr.range().end()));
    if (at(K::Colon)) {
      // `{**a: 1}` is reported, then `a` alone is kept as the key so that the rest of the dict
      // still parses.
      add_error(ParseErrorKind::MisplacedStarred, unpack_range);
      bump(K::Colon);
      ExprOutcome value = parse_conditional_expression(0);
      if (at_comprehension(*this)) {
        return {parse_dict_comprehension(std::move(operand.expr), std::move(value.expr), start), false};
      }
      return {parse_dict_display_rest(std::move(operand.expr), std::move(value.expr), start), false};
    }
    if (at_comprehension(*this)) {
      if (note_due(16)) add_note(16, 3, unpack_range);
      // A missing key marks the entry as an unpacking, with the operand as its value; the plain
      // `{**a}` below uses the same convention.
      return {parse_dict_comprehension(std::nullopt, std::move(operand.expr), start), false};
    }
    return {parse_dict_display_rest(std::nullopt, std::move(operand.expr), start), false};
  }

  ExprOutcome first = parse_named_expression(kElementFlags | kNoForName);
  if (at(K::Colon)) {
    // Parentheses make `{(x := 1): 2}` valid, whereas `{x := 1: 2}` is reported. A parenthesized
    // starred key was already reported by parse_parenthesized_expression, so skipping it here
    // avoids a second error.
    if (!first.in_parens) {
      if (first.expr.is<ast::ExprNamed>()) add_error_at(ParseErrorKind::UnparenthesizedNamedExpr, first.expr);
      if (first.expr.is<ast::ExprStarred>()) add_error_at(ParseErrorKind::MisplacedStarred, first.expr);
    }
    bump(K::Colon);
    ast::PythonExpr value;
    if (at(K::DoubleStar)) {
      const TextSize unpack_start = current_start();
      bump(K::DoubleStar);
      value = parse_star_operand().expr;
      // The error waits until the operand is parsed because its range runs to the operand's end.
      // In `{a: **b}` the value kept is `b`.
      add_error(ParseErrorKind::MisplacedStarred, TextRange(unpack_start, std::max(unpack_start, value.range().end())));
    } else {
      value = parse_conditional_expression(0).expr;
    }
    if (at_comprehension(*this)) {
      return {parse_dict_comprehension(std::move(first.expr), std::move(value), start), false};
    }
    return {parse_dict_display_rest(std::move(first.expr), std::move(value), start), false};
  }
  if (at_comprehension(*this)) {
    if (!first.in_parens) {
      if (first.expr.is<ast::ExprStarred>()) {
        if (note_due(16)) add_note(16, 1, first.expr.range());
      } else if (first.expr.is<ast::ExprNamed>() && note_due(3)) {
        add_note(3, 2, first.expr.range());
      }
    }
    ast::NodeList<ast::Comprehension> generators = parse_generators();
    expect(K::Rbrace);
    return {ast::PythonExpr{ast::ExprSetComp{{}, node_range(start), box(std::move(first.expr)), generators}}, false};
  }
  first_element_comma(*this);
  auto note_named = [this](const ExprOutcome& element) {
    if (element.expr.is<ast::ExprNamed>() && !element.in_parens && note_due(3)) add_note(3, 1, element.expr.range());
  };
  // This has to precede the push, which moves the expression out of `first`. The lambda below
  // keeps the same order for later elements.
  note_named(first);
  const size_t mark = expr_mark();
  push_expr(std::move(first.expr));
  parse_comma_separated_list(RecoveryFlag::SetElements, token_sets::kExpressionStart, TokenSet{K::Rbrace}, [&] {
    ExprOutcome element = parse_named_expression(kElementFlags);
    note_named(element);
    push_expr(std::move(element.expr));
  });
  expect(K::Rbrace);
  return {ast::PythonExpr{ast::ExprSet{{}, node_range(start), take_exprs(mark)}}, false};
}

}  // namespace vesk::python_parser
