// The postfix chain (attribute access, calls, subscripts), argument lists,
// slices and `lambda`.
//
// The chain is a loop, so `a.b.c(d)[e]...` of any length never recurses.
// A call's argument list and a subscript each recurse into the expression
// grammar, so besides the lexer's bracket-nesting limit each spends one unit
// of the nesting budget: the bracket count alone can be lowered by list
// recovery while the enclosing rules are still running. A lambda spends one
// unit around its parameter list (whose defaults may hold more lambdas) and
// one around its body.
#include <unordered_set>

#include "python_parser/parser.hpp"
#include "support/seeded_hash.hpp"

namespace vesk::python_parser {

using K = PythonTokenKind;

// Each step wraps the expression so far as the child of a new node, and all of these nodes begin
// at `start`. For `a.b(c)[0]` that gives an attribute inside a call inside a subscript.
ExprOutcome Parser::parse_postfix_chain(ExprOutcome atom, TextSize start, ExprFlags flags) {
  ExprOutcome current = std::move(atom);
  for (;;) {
    const K kind = current_kind();
    if (kind == K::Lpar || kind == K::Lsqb) {
      // The check comes before the bracket is consumed. On either break the chain built so far is
      // returned and the bracket stays the current token.
      if (lexer_nesting() > nesting_limit()) {
        abort_too_deeply_nested(current_range());
        break;
      }
      // A failed enter_nested is not paired with leave_nested; a successful one must reach the
      // call at the end of this branch.
      if (!enter_nested()) break;
      if (kind == K::Lpar) {
        ast::Arguments arguments = parse_arguments(false);
        current.expr = ast::PythonExpr{ast::ExprCall{{}, node_range(start), box(std::move(current.expr)), arguments}};
      } else {
        bump(K::Lsqb);
        set_expr_context(current.expr, ast::ExprContext::Load);
        ast::PythonExpr slice = parse_subscript_slice();
        current.expr = ast::PythonExpr{ast::ExprSubscript{
            {}, node_range(start), box(std::move(current.expr)), box(std::move(slice)), ast::ExprContext::Load}};
      }
      leave_nested();
    } else if (kind == K::Dot) {
      bump(K::Dot);
      // The flags matter when the name is missing: with kNoIn set, the `in` of `for a. in b` is
      // left for the loop instead of being consumed as a misused keyword.
      ast::Identifier attr = parse_identifier(flags);
      current.expr = ast::PythonExpr{
          ast::ExprAttribute{{}, node_range(start), box(std::move(current.expr)), attr, ast::ExprContext::Load}};
    } else {
      break;
    }
  }
  return current;
}

// The caller has consumed `[`; this method consumes the `]` as well.
ast::PythonExpr Parser::parse_subscript_slice() {
  const TextSize slice_start = current_start();
  if (at(K::Rsqb)) {
    const TextRange range = current_range();
    bump(K::Rsqb);
    add_error(ParseErrorKind::ExpectedIndexOrSlice, range);
    // `a[]` still needs a slice node, so an empty name marked Invalid stands at the range of the
    // `]`.
    return ast::PythonExpr{ast::ExprName{{}, range, {}, ast::ExprContext::Invalid}};
  }
  ast::PythonExpr slice = parse_slice();
  if (at(K::Comma)) {
    bump(K::Comma);
    const size_t mark = expr_mark();
    push_expr(std::move(slice));
    // The colon is added to the start tokens because an element may be a slice without a lower
    // bound, as in `a[1, :]`.
    parse_comma_separated_list(RecoveryFlag::Slices, token_sets::kExpressionStart.united(TokenSet{K::Colon}),
                               TokenSet{K::Rsqb}, [&] { push_expr(parse_slice()); });
    ast::NodeList<ast::PythonExpr> elts = take_exprs(mark);
    // The range is taken before `]` is consumed, so unlike a list display this tuple does not
    // cover the brackets.
    slice = ast::PythonExpr{ast::ExprTuple{{}, node_range(slice_start), elts, ast::ExprContext::Load, false}};
  } else if (slice.is<ast::ExprStarred>()) {
    // A lone starred index, `a[*b]`, becomes a one-element tuple even without a comma.
    ast::NodeList<ast::PythonExpr> elts = arena().make_list({slice});
    slice = ast::PythonExpr{ast::ExprTuple{{}, node_range(slice_start), elts, ast::ExprContext::Load, false}};
  }
  expect(K::Rsqb);
  // A tuple written with its own parentheses, as in `a[(*b, c)]`, is left out of these notes.
  if (const auto* tuple = slice.as<ast::ExprTuple>(); tuple != nullptr && !tuple->parenthesized && note_due(14)) {
    for (const ast::PythonExpr& elt : tuple->elts) {
      if (elt.is<ast::ExprStarred>()) add_note(14, 0, elt.range());
    }
  }
  return slice;
}

// Returns a plain index when the first expression is followed by an end token, otherwise a slice
// whose absent parts are null. `a[::2]` has no lower bound, finds a second colon where the upper
// bound would be, and stores just the step 2.
ast::PythonExpr Parser::parse_slice() {
  static constexpr TokenSet kIndexEnd{K::Newline, K::EndOfFile, K::Rsqb, K::Comma};
  static constexpr TokenSet kUpperEnd{K::Newline, K::EndOfFile, K::Rsqb, K::Colon, K::Comma};
  const TextSize start = current_start();
  ast::PythonExpr* lower = nullptr;
  if (is_expression_start(current_kind())) {
    ExprOutcome bound = parse_named_expression(kStarredAllowed);
    // A colon is not in this set, so it leads on to the slice form. So does a stray token: `a[1
    // 2]` reports a missing colon and takes 2 as the upper bound.
    if (kIndexEnd.contains(current_kind())) {
      if (bound.expr.is<ast::ExprNamed>() && !bound.in_parens && note_due(3)) add_note(3, 0, bound.expr.range());
      return std::move(bound.expr);
    }
    if (!bound.in_parens) {
      if (bound.expr.is<ast::ExprNamed>()) add_error_at(ParseErrorKind::UnparenthesizedNamedExpr, bound.expr);
      if (bound.expr.is<ast::ExprStarred>()) add_error_at(ParseErrorKind::MisplacedStarred, bound.expr);
    }
    lower = box(std::move(bound.expr));
  }
  expect(K::Colon);
  ast::PythonExpr* upper = nullptr;
  if (!kUpperEnd.contains(current_kind())) upper = box(parse_conditional_expression(0).expr);
  ast::PythonExpr* step = nullptr;
  // A second colon with nothing after it, as in `a[1:2:]`, is consumed and leaves the step null.
  if (eat(K::Colon) && !kIndexEnd.contains(current_kind())) step = box(parse_conditional_expression(0).expr);
  return ast::PythonExpr{ast::ExprSlice{{}, node_range(start), lower, upper, step}};
}

// One element of an argument list: `**value`, `name=value`, or a positional
// argument (possibly starred, possibly a bare generator expression).
[[gnu::noinline]] void Parser::parse_argument(ArgumentListState& state) {
  const TextSize arg_start = current_start();
  if (eat(K::DoubleStar)) {
    ast::PythonExpr value = parse_conditional_expression(0).expr;
    // The absent name is what marks a `**` entry; check_arguments skips such entries.
    keyword_stack_.push_back(ast::Keyword{node_range(arg_start), {}, std::nullopt, std::move(value)});
    state.seen_unpacking = true;
    return;
  }
  ExprOutcome value = parse_named_expression(kStarredAllowed);
  if (at(K::Async) || at(K::For)) {
    if (value.expr.is<ast::ExprStarred>() && !value.in_parens && note_due(16)) add_note(16, 2, value.expr.range());
    value = parse_generator_expression(std::move(value), arg_start, true);
  }
  // Computed after the generator step, so `*a for a in b` counts as a generator and not as a
  // starred argument.
  const bool bare_starred = value.expr.is<ast::ExprStarred>() && !value.in_parens;
  if (state.seen_unpacking && bare_starred) {
    add_error_at(ParseErrorKind::IterableUnpackingAfterKeywordUnpacking, value.expr);
  }
  if (at(K::Equal)) {
    // Must be taken before `=` is consumed. In `f((a)=1)` it covers offsets 2 to 5, parentheses
    // included, whereas the note below ends at 6 and takes in the `=`.
    const TextRange target_range(arg_start, prev_token_end());
    bump(K::Equal);
    ast::Identifier arg;
    if (const auto* name = value.expr.as<ast::ExprName>()) {
      arg = ast::Identifier{name->id, name->range, {}};
      // `f((a)=1)` was accepted up to 3.7 only.
      if (value.in_parens && note_due(4)) {
        add_note(4, 0, TextRange(arg_start, prev_token_end()));
        add_message("Expected a parameter name", target_range);
      }
    } else {
      add_message("Expected a parameter name", value.expr.range());
      arg = ast::Identifier{{}, value.expr.range(), {}};
    }
    ast::PythonExpr keyword_value = parse_conditional_expression(0).expr;
    keyword_stack_.push_back(ast::Keyword{node_range(arg_start), {}, arg, std::move(keyword_value)});
    state.seen_keyword = true;
    return;
  }
  if (!bare_starred) {
    // Unpacking is tested first, so `f(a=1, **k, b)` yields one error, the one about unpacking.
    // Starred arguments are exempt here, which leaves `f(a=1, *b)` valid.
    if (state.seen_unpacking) {
      add_error_at(ParseErrorKind::PositionalAfterKeywordUnpacking, value.expr);
    } else if (state.seen_keyword) {
      add_error_at(ParseErrorKind::PositionalAfterKeyword, value.expr);
    }
  }
  push_expr(std::move(value.expr));
}

namespace {

// Duplicate keyword names and generators that need their own parentheses.
[[gnu::noinline]] void check_arguments(Parser& p, const ast::Arguments& arguments, bool class_bases,
                                       bool trailing_comma) {
  bool any_named = false;
  for (const ast::Keyword& keyword : arguments.keywords) any_named = any_named || keyword.arg.has_value();
  if (any_named) {
    // A few keywords are compared pairwise; a long list goes through a set.
    constexpr size_t kFewKeywords = 8;
    zarvo::support::TextViewSet seen;
    // The count includes `**` entries. Up to 8 keywords are compared pairwise and from 9 on the
    // set is used; both ways report each occurrence after the first, so `f(a=1, a=2, a=3)` gives
    // two errors.
    const bool few = arguments.keywords.size() <= kFewKeywords;
    for (uint32_t i = 0; i < arguments.keywords.size(); ++i) {
      const ast::Keyword& keyword = arguments.keywords[i];
      if (!keyword.arg) continue;
      const std::string_view name = keyword.arg->id.text;
      bool repeated = false;
      if (few) {
        for (uint32_t j = 0; j < i && !repeated; ++j) {
          repeated = arguments.keywords[j].arg.has_value() && arguments.keywords[j].arg->id.text == name;
        }
      } else {
        repeated = !seen.insert(name).second;
      }
      if (repeated) p.add_error(PythonParseError::duplicate_keyword_argument(std::string(name), keyword.range));
    }
  }
  // A bare generator is accepted just as the sole argument of a call: `f(x for x in y)` passes,
  // while a second argument, a trailing comma or a class's base list makes it an error.
  if (class_bases || trailing_comma || arguments.args.size() + arguments.keywords.size() > 1) {
    for (const ast::PythonExpr& arg : arguments.args) {
      const auto* generator = arg.as<ast::ExprGenerator>();
      if (generator != nullptr && !generator->parenthesized) {
        p.add_error_at(ParseErrorKind::UnparenthesizedGenerator, arg);
      }
    }
  }
}

}  // namespace

ast::Arguments Parser::parse_arguments(bool class_bases) {
  const TextSize start = current_start();
  bump(K::Lpar);
  if (eat(K::Rpar)) return ast::Arguments{node_range(start), {}, {}, {}};

  const size_t mark = expr_mark();
  // Calls nest on this shared stack. In `f(a=1, b=g(c=2))`, starting from empty, `g` marks 1, puts
  // `c` at index 1 and shrinks back to 1 before `b` is pushed.
  const size_t keyword_mark = keyword_stack_.size();
  ArgumentListState state;
  bool trailing_comma = false;
  parse_comma_separated_list(RecoveryFlag::Arguments, token_sets::kExpressionStart, TokenSet{K::Rpar},
                             [&] { parse_argument(state); }, &trailing_comma);
  expect(K::Rpar);

  ast::Arguments arguments;
  arguments.args = take_exprs(mark);
  const std::span<const ast::Keyword> keyword_items(keyword_stack_.data() + keyword_mark,
                                                    keyword_stack_.size() - keyword_mark);
  // The span points into keyword_stack_, so the arena list has to be made before the resize drops
  // those entries.
  arguments.keywords = arena().make_list(keyword_items);
  keyword_stack_.resize(keyword_mark);
  check_arguments(*this, arguments, class_bases, trailing_comma);
  arguments.range = node_range(start);
  return arguments;
}

ExprOutcome Parser::parse_lambda() {
  const TextSize start = current_start();
  bump(K::Lambda);
  ast::Parameters* parameters = nullptr;
  // Null parameters mean that none were written, as in `lambda: 0`, or that the nesting budget ran
  // out.
  if (!at(K::Colon) && enter_nested()) {
    parameters = arena().make(parse_parameters(ParameterListKind::Lambda));
    leave_nested();
  }
  expect(K::Colon);
  ast::PythonExpr body;
  if (enter_nested()) {
    body = parse_conditional_expression(0).expr;
    leave_nested();
  } else {
    // Gives the node a body even when the budget refuses to parse one.
    body = placeholder();
  }
  return {ast::PythonExpr{ast::ExprLambda{{}, node_range(start), parameters, box(std::move(body))}}, false};
}

}  // namespace vesk::python_parser
