// The expression grammar's spine: entry rules, the operator-precedence
// loop and the prefix forms.
//
// Binding powers (higher binds tighter): `or` 6, `and` 7, operand of `not`
// 8, comparisons 9, `|` 10, `^` 11, `&` 12, shifts 13, `+ -` 14,
// `* @ / % //` 15, operand of unary `+ - ~` 16, `**` 17 (right
// associative), operand of `await` 18. `parse_operator_chain` extends a
// left operand iteratively with every operator that binds tighter than the
// caller's power, so long operator chains never recurse; only the prefix
// forms, brackets and the right operand of `**` recurse, and each of them
// spends one unit of the nesting budget.
#include <array>
#include <span>
#include <vector>

#include <fmt/format.h>

#include "python_parser/parser.hpp"
#include "python_parser/progress.hpp"

namespace vesk::python_parser {

using K = PythonTokenKind;

namespace {

enum class OpClass : uint8_t { None, Bool, Compare, Binary };

// One operator as the chain loop sees it. `cls` tells which of the three operator fields counts;
// the other two keep their defaults. `tokens` is how many tokens the operator spans.
struct OpInfo {
  OpClass cls = OpClass::None;
  unsigned power = 0;
  ast::BoolOperator bool_op = ast::BoolOperator::And;
  ast::CompareOperator cmp_op = ast::CompareOperator::Eq;
  ast::Operator bin_op = ast::Operator::Add;
  uint8_t tokens = 1;
};

OpInfo binary(ast::Operator op, unsigned power) {
  OpInfo info;
  info.cls = OpClass::Binary;
  info.power = power;
  info.bin_op = op;
  return info;
}

OpInfo compare(ast::CompareOperator op, uint8_t tokens = 1) {
  OpInfo info;
  info.cls = OpClass::Compare;
  info.power = 9;
  info.cmp_op = op;
  info.tokens = tokens;
  return info;
}

OpInfo boolean(ast::BoolOperator op) {
  OpInfo info;
  info.cls = OpClass::Bool;
  info.power = op == ast::BoolOperator::Or ? 6 : 7;
  info.bool_op = op;
  return info;
}

// Describes the operator at the current token without consuming anything. Class `None` means that
// no operator chain continues here, which is how the loops below find their end.
OpInfo classify(Parser& p, ExprFlags flags) {
  using O = ast::Operator;
  using C = ast::CompareOperator;
  switch (p.current_kind()) {
    case K::Or: return boolean(ast::BoolOperator::Or);
    case K::And: return boolean(ast::BoolOperator::And);
    case K::EqEqual: return compare(C::Eq);
    case K::NotEqual: return compare(C::NotEq);
    case K::Less: return compare(C::Lt);
    case K::LessEqual: return compare(C::LtE);
    case K::Greater: return compare(C::Gt);
    case K::GreaterEqual: return compare(C::GtE);
    // In a `for` target the `in` belongs to the clause, so under `kNoIn` it ends the expression.
    case K::In: return (flags & kNoIn) != 0 ? OpInfo{} : compare(C::In);
    // `is not` and `not in` need one token of lookahead and count as two tokens, both of which the
    // comparison loop must consume. A `not` without `in` is no infix operator.
    case K::Is: return p.peek() == K::Not ? compare(C::IsNot, 2) : compare(C::Is);
    case K::Not: return p.peek() == K::In ? compare(C::NotIn, 2) : OpInfo{};
    case K::Vbar: return binary(O::BitOr, 10);
    case K::CircumFlex: return binary(O::BitXor, 11);
    case K::Amper: return binary(O::BitAnd, 12);
    case K::LeftShift: return binary(O::LShift, 13);
    case K::RightShift: return binary(O::RShift, 13);
    case K::Plus: return binary(O::Add, 14);
    case K::Minus: return binary(O::Sub, 14);
    case K::Star: return binary(O::Mult, 15);
    case K::At: return binary(O::MatMult, 15);
    case K::Slash: return binary(O::Div, 15);
    case K::Percent: return binary(O::Mod, 15);
    case K::DoubleSlash: return binary(O::FloorDiv, 15);
    case K::DoubleStar: return binary(O::Pow, 17);
    default: return OpInfo{};
  }
}

// Tokens whose operand rule recurses, so `parse_operand` budgets them.
constexpr TokenSet kRecursiveOperand{K::FStringStart, K::TStringStart, K::Lpar,  K::Lsqb,   K::Plus,
                                     K::Minus,        K::Star,         K::Lbrace, K::Tilde, K::Await,
                                     K::Lambda,       K::Not,          K::Yield};

// Tokens that may close an unparenthesized tuple after a trailing comma, such as the `=` in `a, =
// b` or the `in` in `for x, in pairs`.
constexpr TokenSet kTupleTerminators{K::Newline, K::Dedent, K::Exclamation, K::Rpar, K::Rsqb, K::Colon,
                                     K::Semi,    K::Equal,  K::Rbrace,      K::As,   K::Async, K::Else,
                                     K::For,     K::From,   K::If,          K::In};

std::string_view unary_text(ast::UnaryOperator op) {
  switch (op) {
    case ast::UnaryOperator::Invert: return "~";
    case ast::UnaryOperator::Not: return "not";
    case ast::UnaryOperator::UAdd: return "+";
    case ast::UnaryOperator::USub: return "-";
  }
  return "";
}

}  // namespace

// Rewrites the load or store context of an expression that is already parsed, since a target is
// recognized only once the token after it is seen.
void set_expr_context(ast::PythonExpr& expr, ast::ExprContext ctx) {
  // Most targets are a name, an attribute or a subscript (every subscripted
  // value passes here): those take the context without a work stack.
  if (auto* name = expr.as<ast::ExprName>()) {
    name->ctx = ctx;
    return;
  }
  if (auto* attribute = expr.as<ast::ExprAttribute>()) {
    attribute->ctx = ctx;
    return;
  }
  if (auto* subscript = expr.as<ast::ExprSubscript>()) {
    subscript->ctx = ctx;
    return;
  }
  // Nested targets are walked with a heap stack instead of recursion. The visiting order does not
  // matter, as the walk only writes contexts and reports nothing.
  std::vector<ast::PythonExpr*> work{&expr};
  while (!work.empty()) {
    ast::PythonExpr* e = work.back();
    work.pop_back();
    if (auto* name = e->as<ast::ExprName>()) {
      name->ctx = ctx;
    } else if (auto* attribute = e->as<ast::ExprAttribute>()) {
      attribute->ctx = ctx;
    } else if (auto* subscript = e->as<ast::ExprSubscript>()) {
      subscript->ctx = ctx;
    } else if (auto* starred = e->as<ast::ExprStarred>()) {
      starred->ctx = ctx;
      work.push_back(starred->value);
    } else if (auto* list = e->as<ast::ExprList>()) {
      list->ctx = ctx;
      for (ast::PythonExpr& elt : list->elts) work.push_back(&elt);
    } else if (auto* tuple = e->as<ast::ExprTuple>()) {
      tuple->ctx = ctx;
      for (ast::PythonExpr& elt : tuple->elts) work.push_back(&elt);
    } else if (auto* unary = e->as<ast::ExprUnaryOp>()) {
      // The unary node gets no context of its own here, but its operand does.
      work.push_back(unary->operand);
    }
  }
}

// The rare tails of the two entry rules live in their own frames, so that
// the frames on every recursion path stay small.
[[gnu::noinline]] ExprOutcome Parser::finish_named_expression(ExprOutcome target, TextSize start) {
  bump(K::ColonEqual);
  // `(a) := 1` is refused as well: the target is a bare name.
  if (!target.expr.is<ast::ExprName>() || target.in_parens) {
    add_error_at(ParseErrorKind::InvalidNamedTarget, target.expr);
  }
  // The context is changed even after an invalid target was reported, and the node is built all
  // the same, so parsing goes on with a complete tree.
  set_expr_context(target.expr, ast::ExprContext::Store);
  ExprOutcome value = parse_conditional_expression(0);
  // Taken after the value is parsed, so that the range reaches from the target to the end of the
  // value.
  const TextRange range = node_range(start);
  if (note_due(1)) add_note(1, 0, range);
  return {ast::PythonExpr{ast::ExprNamed{{}, range, box(std::move(target.expr)), box(std::move(value.expr))}},
          false};
}

// No lookahead is needed for `:=`: the left side is read as an ordinary expression and turned into
// a target only if the operator follows it.
ExprOutcome Parser::parse_named_expression(ExprFlags flags) {
  const TextSize start = current_start();
  ExprOutcome target = parse_conditional_expression(flags);
  if (!at(K::ColonEqual)) return target;
  return finish_named_expression(std::move(target), start);
}

// Called with the body already read and the parser at `if`. The body comes first in the source,
// but the node stores test, body, orelse in that order.
[[gnu::noinline]] ExprOutcome Parser::finish_conditional_expression(ExprOutcome body, TextSize start) {
  if (is_bare_yield(body)) add_error_at(ParseErrorKind::MisplacedYield, body.expr);
  bump(K::If);
  // The test is read without the ternary rule, so it stops at `else`.
  ExprOutcome test = parse_expression_at(0, 0);
  // A missing `else` is reported but the third operand is still parsed, so the node has all its
  // parts.
  if (!eat(K::Else)) add_error(PythonParseError::expected_token(K::Else, current_kind(), current_range()));
  ast::PythonExpr orelse;
  // The `else` branch may hold another ternary: `a if b else c if d else e` groups as `a if b else
  // (c if d else e)`. Each level recurses, so each spends nesting budget, and past the limit a
  // placeholder fills the branch.
  if (enter_nested()) {
    orelse = parse_conditional_expression(0).expr;
    leave_nested();
  } else {
    orelse = placeholder();
  }
  return {ast::PythonExpr{ast::ExprIf{
              {}, node_range(start), box(std::move(test.expr)), box(std::move(body.expr)), box(std::move(orelse))}},
          false};
}

ExprOutcome Parser::parse_conditional_expression(ExprFlags flags) {
  // A lambda must be caught before `parse_expression_at`, whose prefix rule reports one as
  // misplaced.
  if (at(K::Lambda)) return parse_lambda();
  const TextSize start = current_start();
  ExprOutcome body = parse_expression_at(0, flags);
  if (!at(K::If)) return body;
  return finish_conditional_expression(std::move(body), start);
}

// Reads one operand and then the operators that bind tighter than `power`; 0 admits all of them.
// `start` is taken before the operand because each node the chain builds begins there.
ExprOutcome Parser::parse_expression_at(unsigned power, ExprFlags flags) {
  const TextSize start = current_start();
  ExprOutcome left = parse_operand(power, flags);
  // A `yield` without a value stops before an operator that cannot start
  // one (`yield < 1`, `yield or a`); the chain is still read for recovery.
  if (is_bare_yield(left) && classify(*this, flags).cls != OpClass::None) {
    add_error_at(ParseErrorKind::MisplacedYield, left.expr);
  }
  return parse_operator_chain(std::move(left), power, flags, start);
}

// Charges the nesting budget for operands that can contain further expressions; names and other
// simple atoms pass without charge. `leave_nested` runs only after a successful `enter_nested`,
// which keeps the two balanced.
ExprOutcome Parser::parse_operand(unsigned power, ExprFlags flags) {
  const K kind = current_kind();
  if (!kRecursiveOperand.contains(kind)) return parse_expression(power, flags, kind);
  if (!enter_nested()) return {placeholder(), false};
  ExprOutcome out = parse_expression(power, flags, kind);
  leave_nested();
  return out;
}

// Folds operators into `left` round by round. In `a - b - c` the right operand of the first `-` is
// read at 14 and stops at the second, whose 14 is not above 14, so the loop builds `(a - b) - c`.
// In `a + b * c` the right operand takes the `*`, as 15 is above 14.
ExprOutcome Parser::parse_operator_chain(ExprOutcome left, unsigned power, ExprFlags flags, TextSize start) {
  ParserProgress progress;
  for (;;) {
    progress.check(*this);
    const OpInfo info = classify(*this, flags);
    if (info.cls == OpClass::None) break;
    // Power is the exception to the strict comparison: at 17 it still continues, so the right side
    // of `a ** b ** c` takes the second `**` itself. Only the operand of `await`, read at 18,
    // stops before it, which makes `await x ** 2` mean `(await x) ** 2`.
    if (info.bin_op == ast::Operator::Pow && info.cls == OpClass::Binary) {
      if (power > 17) break;
    } else if (info.power <= power) {
      break;
    }
    switch (info.cls) {
      // A run of the same operator becomes one flat node: `a or b or c` has three values. Operands
      // are read at the operator's own power, so they stop before the next `or` but take in a
      // tighter `and`.
      case OpClass::Bool: {
        const K op_kind = current_kind();
        bump(op_kind);
        const size_t mark = expr_mark();
        push_expr(std::move(left.expr));
        ParserProgress inner;
        for (;;) {
          inner.check(*this);
          push_expr(parse_expression_at(info.power, flags).expr);
          if (!eat(op_kind)) break;
        }
        left.expr = ast::PythonExpr{ast::ExprBoolOp{{}, node_range(start), info.bool_op, take_exprs(mark)}};
        break;
      }
      // A comparison chain is also one node: `a < b <= c` keeps `a` as left, `<` and `<=` as
      // operators, and `b` and `c` as comparators. The number of operators equals the number of
      // comparators.
      case OpClass::Compare: {
        // The operators of a chain: a few in place, a long chain on the heap.
        std::array<ast::CompareOperator, 8> few{};
        std::vector<ast::CompareOperator> many;
        size_t count = 0;
        const size_t mark = expr_mark();
        OpInfo op = info;
        ParserProgress inner;
        for (;;) {
          inner.check(*this);
          if (count < few.size()) {
            few[count] = op.cmp_op;
          } else {
            // At the ninth operator the eight stored in place are copied over first, so `many`
            // then holds the whole chain in order.
            if (many.empty()) many.assign(few.begin(), few.end());
            many.push_back(op.cmp_op);
          }
          ++count;
          for (uint8_t i = 0; i < op.tokens; ++i) bump_any();
          // Reading at 9 leaves a following comparison to this loop instead of nesting it in the
          // comparator.
          push_expr(parse_expression_at(9, flags).expr);
          op = classify(*this, flags);
          if (op.cls != OpClass::Compare) break;
        }
        ast::NodeList<ast::PythonExpr> comparators = take_exprs(mark);
        // The choice must follow `count`: up to eight operators live in `few` and `many` is empty,
        // beyond that `many` has them all.
        const std::span<const ast::CompareOperator> ops =
            count <= few.size() ? std::span<const ast::CompareOperator>(few.data(), count)
                                : std::span<const ast::CompareOperator>(many);
        left.expr = ast::PythonExpr{ast::ExprCompare{
            {}, node_range(start), box(std::move(left.expr)), arena().make_list(ops), comparators}};
        break;
      }
      case OpClass::Binary: {
        bump_any();
        ast::PythonExpr right;
        if (info.bin_op == ast::Operator::Pow) {
          // The right side of `**` recurses once per operator, unlike the other binary operators,
          // so a long `a ** b ** c ...` must be held to the nesting budget.
          if (enter_nested()) {
            right = parse_expression_at(17, flags).expr;
            leave_nested();
          } else {
            right = placeholder();
          }
        } else {
          right = parse_expression_at(info.power, flags).expr;
        }
        left.expr = ast::PythonExpr{
            ast::ExprBinOp{{}, node_range(start), box(std::move(left.expr)), info.bin_op, box(std::move(right))}};
        break;
      }
      case OpClass::None:
        break;
    }
  }
  // The rounds replace only `left.expr`, so `in_parens` still describes the first operand, not the
  // whole chain.
  return left;
}

// Sends prefix tokens to their own rule and reads anything else as an atom with its postfix chain.
// `kind` must be the kind of the current token.
ExprOutcome Parser::parse_expression(unsigned power, ExprFlags flags, PythonTokenKind kind) {
  static constexpr TokenSet kPrefix{K::Plus, K::Minus, K::Tilde, K::Not, K::Await, K::Lambda, K::Star, K::Yield};
  if (kPrefix.contains(kind)) return parse_prefix_expression(power, flags, kind);
  const TextSize start = current_start();
  ExprOutcome atom = parse_atom(flags);
  return parse_postfix_chain(std::move(atom), start, flags);
}

// The prefix forms, in a frame of their own: none of them is followed by a
// postfix chain.
[[gnu::noinline]] ExprOutcome Parser::parse_prefix_expression(unsigned power, ExprFlags flags, PythonTokenKind kind) {
  const TextSize start = current_start();
  switch (kind) {
    case K::Plus:
    case K::Minus:
    case K::Tilde: {
      const ast::UnaryOperator op = kind == K::Plus    ? ast::UnaryOperator::UAdd
                                    : kind == K::Minus ? ast::UnaryOperator::USub
                                                       : ast::UnaryOperator::Invert;
      ExprOutcome out = parse_unary_expression(op, flags);
      // Above 17 means the operand of `await`: `await -x` is reported, while `2 ** -1`, read at
      // 17, is accepted. The operand is consumed either way.
      if (power > 17) {
        add_message(fmt::format("Unary '{}' expression cannot be used here", unary_text(op)), out.expr.range());
      }
      return out;
    }
    case K::Not: {
      ExprOutcome out = parse_unary_expression(ast::UnaryOperator::Not, flags);
      // `not not a` reads its inner operand at 8 and passes; `a == not b` reads it at 9 and gets
      // the message.
      if (power > 8) add_message("Boolean 'not' expression cannot be used here", out.expr.range());
      return out;
    }
    case K::Await: {
      bump(K::Await);
      // At 18 no infix operator is taken, but calls and subscripts still belong to the operand, as
      // the postfix chain is read with the atom.
      ExprOutcome value = parse_expression_at(18, 0);
      ast::PythonExpr node{ast::ExprAwait{{}, node_range(start), box(std::move(value.expr))}};
      if (power > 17) add_message("Await expression cannot be used here", node.range());
      return {std::move(node), false};
    }
    case K::Lambda: {
      ExprOutcome out = parse_lambda();
      // Lambdas in permitted places are taken by `parse_conditional_expression`, so one that
      // arrives here sits where an operand was wanted, as in `1 + lambda: 0`.
      add_error_at(ParseErrorKind::MisplacedLambda, out.expr);
      out.in_parens = false;
      return out;
    }
    case K::Star: {
      bump(K::Star);
      // The mask drops `kStarredAllowed`, so a second star directly inside the operand is reported
      // as misplaced.
      ExprOutcome value = (flags & kStarredBitOr) != 0
                              ? parse_star_operand()
                              : parse_conditional_expression(flags & (kNoIn | kYieldAllowed | kNoForName));
      ast::PythonExpr node{ast::ExprStarred{{}, node_range(start), box(std::move(value.expr)), ast::ExprContext::Load}};
      // The flag alone is not enough: in `a + *b` the star is read at power 14, so it is reported
      // even where a star may begin the expression.
      if (!(power == 0 && (flags & kStarredAllowed) != 0)) add_error_at(ParseErrorKind::MisplacedStarred, node);
      return {std::move(node), false};
    }
    case K::Yield: {
      bump(K::Yield);
      ast::PythonExpr node;
      // `yield from` takes one value. A bare list such as `yield from a, b` is read whole and then
      // reported, while `yield from (a, b)` is accepted.
      if (eat(K::From)) {
        ExprOutcome value = parse_expression_list(0);
        if (const auto* tuple = value.expr.as<ast::ExprTuple>(); tuple != nullptr && !tuple->parenthesized) {
          add_error_at(ParseErrorKind::UnparenthesizedTuple, value.expr);
        }
        node.node = ast::ExprYieldFrom{{}, node_range(start), box(std::move(value.expr))};
      } else if (is_expression_start(current_kind())) {
        ExprOutcome value = parse_expression_list(kStarredAllowed | kStarredBitOr);
        note_starred_tuple_elements(value.expr, 5, 1);
        node.node = ast::ExprYield{{}, node_range(start), box(std::move(value.expr))};
      } else {
        // The null value marks a `yield` with nothing after it; consumers of the node must expect
        // it.
        node.node = ast::ExprYield{{}, node_range(start), nullptr};
      }
      // As with the star, `yield` must open the expression: `1 + (yield)` can be accepted, `1 +
      // yield` is reported because its power is 14.
      if (!(power == 0 && (flags & kYieldAllowed) != 0)) add_error_at(ParseErrorKind::MisplacedYield, node);
      return {std::move(node), false};
    }
    default:
      zarvo::support::check_invariant(false, "not a prefix form");
      return {placeholder(), false};
  }
}

// The operand's power sets the grouping. `not a == b` negates the comparison, as 9 is above 8; `-a
// * b` negates only `a`, as 15 is not above 16; `-a ** b` negates the power, as 17 is.
ExprOutcome Parser::parse_unary_expression(ast::UnaryOperator op, ExprFlags flags) {
  const TextSize start = current_start();
  bump_any();
  ExprOutcome operand = parse_expression_at(op == ast::UnaryOperator::Not ? 8 : 16, flags);
  return {ast::PythonExpr{ast::ExprUnaryOp{{}, node_range(start), op, box(std::move(operand.expr))}}, false};
}

// Reads a full conditional expression although only operators from `|` upward are accepted after
// this star. Reading too much first lets the message cover the whole wrong expression and leaves
// no stray operator behind.
ExprOutcome Parser::parse_star_operand() {
  const TextSize start = current_start();
  ExprOutcome out = parse_conditional_expression(0);
  // Parenthesized as a whole: the node starts inside the parentheses. An
  // operator chain on a parenthesized first operand (`*(a) < b`) keeps
  // `in_parens` but starts at the `(`.
  if (out.in_parens && out.expr.range().start() != start) return out;
  // Stays empty for accepted operands such as `a | b`, and then no message is added.
  std::string_view what;
  if (out.expr.is<ast::ExprBoolOp>()) {
    what = "Boolean";
  } else if (const auto* unary = out.expr.as<ast::ExprUnaryOp>();
             unary != nullptr && unary->op == ast::UnaryOperator::Not) {
    what = "Boolean";
  } else if (out.expr.is<ast::ExprLambda>()) {
    what = "Lambda";
  } else if (out.expr.is<ast::ExprIf>()) {
    what = "Conditional";
  } else if (out.expr.is<ast::ExprCompare>()) {
    what = "Comparison";
  }
  if (!what.empty()) add_message(fmt::format("{} expression cannot be used here", what), out.expr.range());
  return out;
}

// Notes the starred elements written directly in a bare tuple: `*a, b` gives one note, `(*a, b)`
// none. The `note_due` test comes first, so the elements are walked only when the note is wanted.
void Parser::note_starred_tuple_elements(const ast::PythonExpr& expr, uint8_t kind, uint8_t payload) {
  if (!note_due(kind)) return;
  const auto* tuple = expr.as<ast::ExprTuple>();
  if (tuple == nullptr || tuple->parenthesized) return;
  for (const ast::PythonExpr& elt : tuple->elts) {
    if (elt.is<ast::ExprStarred>()) add_note(kind, payload, elt.range());
  }
}

// A single expression comes back unchanged; a comma makes a tuple, even with nothing after it, so
// `a,` has one element.
ExprOutcome Parser::parse_expression_list(ExprFlags flags) {
  const TextSize start = current_start();
  ExprOutcome first = parse_conditional_expression(flags);
  if (!at(K::Comma)) return first;
  if (is_bare_yield(first)) add_error_at(ParseErrorKind::MisplacedYield, first.expr);
  bump(K::Comma);
  // The mark is set after the first element is parsed and before it is pushed, so `take_exprs`
  // returns the first element together with the later ones.
  const size_t mark = expr_mark();
  push_expr(std::move(first.expr));
  // Later elements lose `kYieldAllowed`, so in `a, yield b` the `yield` is reported. `kNoIn` must
  // stay, or the last name of `for a, b in xs` would swallow the `in`.
  const ExprFlags element_flags = flags & (kNoIn | kStarredAllowed | kStarredBitOr);
  parse_comma_separated_list(RecoveryFlag::TupleElementsUnparenthesized, token_sets::kExpressionStart,
                             kTupleTerminators,
                             [&] { push_expr(parse_conditional_expression(element_flags).expr); });
  return {ast::PythonExpr{ast::ExprTuple{{}, node_range(start), take_exprs(mark), ast::ExprContext::Load, false}},
          false};
}

}  // namespace vesk::python_parser
