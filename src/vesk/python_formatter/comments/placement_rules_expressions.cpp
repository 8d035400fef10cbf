// Placement by enclosing expression: operators and keywords inside an
// expression (`:=`, `if`/`else`, `in`, `lambda`, the dot of an attribute,
// the colons of a slice) keep the comments on the side of the token they
// follow; brackets keep a comment that directly follows them.
#include <algorithm>
#include <iterator>
#include <string>

#include "python_ast/nodes.hpp"
#include "python_formatter/comments/placement.hpp"
#include "python_formatter/expression/slice_colons.hpp"
#include "python_formatter/node_ref.hpp"
#include "support/internal_failure.hpp"

namespace vesk::python_formatter {

using namespace python_ast;  // NOLINT: node records
using K = PythonNodeKind;

namespace {

// Decides where a comment inside an expression goes: leading, trailing or dangling on some node.
// expression_rule switches on the kind of the enclosing node and hands most operators and keywords
// to a rule of their own. Such a rule finds the token in the gap between two child nodes by
// scanning through the shared trivia_ index, then compares the comment's offsets with the token's.
// An empty result means that no decision was made here. Subscripts pass on to slice_rule when the
// comment lies past the `[` of a slice, and comprehension_rule is a separate entry that
// expression_rule does not call.
PythonNodeRef ref(const PythonExpr* expr) {
  return expr == nullptr ? PythonNodeRef::none() : PythonNodeRef::from_expr(*expr);
}

}  // namespace

MaybePlacement CommentPlacer::expression_rule(const CommentContext& c) {
  switch (c.enclosing.kind) {
    case K::ExprBoolOp:
    case K::ExprCompare: return operator_rule(c);
    case K::ExprNamed: {
      // The walrus is searched for between the two neighbours, so both must exist before their
      // ranges are read.
      if (c.preceding.is_none() || c.following.is_none()) return std::nullopt;
      // The target's range can end before its closing parentheses, so the scan passes over `)` to
      // reach `:=`. A comment that ends before that token trails the target; one after it dangles
      // on the named expression.
      const SimpleToken walrus =
          first_token_after_closing_parens(trivia_, TextRange(c.preceding.range().end(), c.following.range().start()));
      if (c.slice.end() <= walrus.range.start()) return Placement::trailing(c.preceding);
      return Placement::dangling(c.enclosing);
    }
    case K::ExprBinOp: return binary_rule(c);
    case K::ExprUnaryOp: return unary_rule(c);
    case K::ExprLambda: return lambda_rule(c);
    case K::ExprIf: return if_expression_rule(c);
    case K::ExprDict: {
      // The first rule that returns a placement wins, so the order of these calls matters.
      // Unpacking is tried first, and the open bracket comes before the key and value rule.
      if (MaybePlacement placed = dict_unpacking_rule(c)) return placed;
      if (MaybePlacement placed = open_bracket_rule(c)) return placed;
      return key_value_rule(c);
    }
    case K::ExprDictComp: {
      if (MaybePlacement placed = dict_unpacking_rule(c)) return placed;
      // Here the key and value rule comes before the bracket rule, the reverse of the order for a
      // plain dict.
      if (MaybePlacement placed = key_value_rule(c)) return placed;
      return open_bracket_rule(c);
    }
    case K::ExprSet:
    case K::ExprList:
    case K::ExprListComp:
    case K::ExprSetComp: return open_bracket_rule(c);
    case K::ExprTuple:
      // A tuple such as `a, b` has no bracket of its own, so the bracket rule must not run for it.
      if (c.enclosing.get<ExprTuple>()->parenthesized) return open_bracket_rule(c);
      return std::nullopt;
    case K::ExprGenerator:
      // In `f(x for x in y)` the parentheses belong to the call, not to the generator, so there is
      // no opening bracket to attach to.
      if (c.enclosing.get<ExprGenerator>()->parenthesized) return open_bracket_rule(c);
      return std::nullopt;
    case K::ExprCall:
      // Covers an own-line comment between the called expression and its argument list, which can
      // occur when the call stands inside parentheses. The offsets are compared as well, so that
      // the comment really lies between the two neighbours.
      if (c.is_own_line() && !c.preceding.is_none() && !c.following.is_none() &&
          c.preceding.range().end() <= c.slice.start() && c.slice.end() <= c.following.range().start()) {
        return Placement::dangling(c.enclosing);
      }
      return std::nullopt;
    case K::ExprStringLiteral:
      if (c.parent.kind == K::FString || c.parent.kind == K::TString) return Placement::dangling(c.parent);
      return std::nullopt;
    case K::ExprAttribute: return attribute_rule(c);
    case K::ExprSubscript: return subscript_rule(c);
    case K::ExprSlice: return slice_rule(c, c.enclosing);
    case K::ExprStarred:
      if (c.following.is_none()) return std::nullopt;
      // In `*(  # c` the comment is already inside the operand's parentheses and gets no placement
      // here. Without a `(`, it sits between `*` and the operand and becomes a leading comment of
      // the whole starred expression, which puts it ahead of the star.
      if (range_has_token(trivia_, TextRange(c.enclosing.range().start(), c.slice.start()), SimpleTokenKind::LParen)) {
        return std::nullopt;
      }
      return Placement::leading(c.enclosing);
    default: return std::nullopt;
  }
}

MaybePlacement CommentPlacer::binary_rule(const CommentContext& c) {
  if (c.preceding.is_none() || c.following.is_none()) return std::nullopt;
  const auto* node = c.enclosing.get<ExprBinOp>();
  // The scan starts at the end of the left operand and skips its closing parentheses, so the first
  // token it returns is the operator.
  TriviaScan scan(trivia_, TextRange(c.preceding.range().end(), c.following.range().start()));
  const std::optional<SimpleToken> op = scan.next_after_closing_parens();
  if (!op) throw zarvo::support::InternalFailure("Expected a token for the operator");
  // A comment that ends before the operator belongs to the left operand, whether it is inside or
  // after that operand's parentheses.
  if (c.slice.end() <= op->range.start()) return Placement::trailing(ref(*node->left));
  // Dangling is chosen when the operator stands alone on its line: `a`, then `+  # c`, then `b`,
  // each on its own line. For `a +  # c` followed by `b` there is no break before the operator, so
  // the first test fails and no placement is made.
  if (c.is_end_of_line() && contains_line_break(source_, TextRange(node->left->range().end(), op->range.start())) &&
      contains_line_break(source_, TextRange(op->range.end(), node->right->range().start()))) {
    return Placement::dangling(c.enclosing);
  }
  return std::nullopt;
}

MaybePlacement CommentPlacer::unary_rule(const CommentContext& c) {
  const auto* node = c.enclosing.get<ExprUnaryOp>();
  const TextSize operand_start = node->operand->range().start();
  TriviaScan scan(trivia_, TextRange(node->range.start(), operand_start));
  // Upper limit for a comment that belongs to the operator: the first `(` after the operator, or
  // the operand's start if there is none. In `not  # c` followed by `(a)` the comment ends before
  // the `(` and dangles; in `not (  # c` it lies past the limit and is left alone.
  TextSize up_to = operand_start;
  if (scan.next_non_trivia()) {  // the operator
    while (std::optional<SimpleToken> token = scan.next_non_trivia()) {
      if (token->kind == SimpleTokenKind::LParen) {
        up_to = token->range.start();
        break;
      }
    }
  }
  if (c.is_end_of_line() && c.slice.end() <= up_to) return Placement::dangling(c.enclosing);
  return std::nullopt;
}

MaybePlacement CommentPlacer::lambda_rule(const CommentContext& c) {
  const auto* node = c.enclosing.get<ExprLambda>();
  const TextSize start = c.slice.start();
  const TextSize body_start = node->body->range().start();
  if (node->parameters != nullptr) {
    const TextRange parameters = node->parameters->range;
    // Between `lambda` and its parameters, an own-line comment moves to the parameters while an
    // end-of-line comment stays with the lambda.
    if (start < parameters.start()) {
      if (c.is_own_line()) return Placement::leading(PythonNodeRef::of(*node->parameters));
      return Placement::dangling(c.enclosing);
    }
    if (start >= parameters.end() && start < body_start) {
      // A `(` between the parameters and the comment means the comment is inside the parenthesized
      // body, as in `lambda x: (  # c`, so the lambda must not claim it.
      if (range_has_token(trivia_, TextRange(parameters.end(), start), SimpleTokenKind::LParen)) return std::nullopt;
      return Placement::dangling(c.enclosing);
    }
    return std::nullopt;
  }
  if (start < body_start) {
    // Without parameters there is no range to start from, so the search for the `(` begins at the
    // `lambda` keyword itself.
    if (range_has_token(trivia_, TextRange(node->range.start(), start), SimpleTokenKind::LParen)) return std::nullopt;
    return Placement::dangling(c.enclosing);
  }
  return std::nullopt;
}

MaybePlacement CommentPlacer::if_expression_rule(const CommentContext& c) {
  if (!c.is_end_of_line()) return std::nullopt;
  const auto* node = c.enclosing.get<ExprIf>();
  const TextSize start = c.slice.start();
  // The body's closing parentheses are skipped to find `if`. A comment still inside them starts
  // before the keyword and so fails the next test.
  const SimpleToken if_token =
      first_token_after_closing_parens(trivia_, TextRange(node->body->range().end(), node->test->range().start()));
  // In `a if  # c` followed by `b else d`, the comment lies between `if` and `b` and becomes a
  // leading comment of `b`. The `else` branch below works the same way with the last operand.
  if (start >= if_token.range.end() && start < node->test->range().start()) {
    return Placement::leading(ref(*node->test));
  }
  const SimpleToken else_token =
      first_token_after_closing_parens(trivia_, TextRange(node->test->range().end(), node->orelse->range().start()));
  if (start >= else_token.range.end() && start < node->orelse->range().start()) {
    return Placement::leading(ref(*node->orelse));
  }
  return std::nullopt;
}

MaybePlacement CommentPlacer::attribute_rule(const CommentContext& c) {
  const auto* node = c.enclosing.get<ExprAttribute>();
  const PythonNodeRef value = ref(*node->value);
  // With nothing before it, the comment stands ahead of the value, as in `(  # c` followed by
  // `a).b`.
  if (c.preceding.is_none()) return Placement::leading(value);
  const TextSize value_end = node->value->range().end();
  TriviaScan scan = TriviaScan::to_end(trivia_, value_end);
  // Remembers the last `)` that closes the value; the loop stops at the first other token. In `(a
  // # c`, line break, `).b`, the value ends at offset 2, the comment starts at 3 and the `)` is at
  // 7, so the comment is inside the parentheses and trails the value.
  std::optional<SimpleToken> last_paren;
  while (std::optional<SimpleToken> token = scan.next_non_trivia()) {
    if (token->kind != SimpleTokenKind::RParen) break;
    last_paren = token;
  }
  if (last_paren && c.slice.start() < last_paren->range.start()) return Placement::trailing(value);
  if (c.is_end_of_line()) {
    const SimpleToken dot =
        first_token_after_closing_parens(trivia_, TextRange(value_end, node->attr.range.start()));
    if (c.slice.end() <= dot.range.start()) return Placement::trailing(value);
  }
  // Reached by own-line comments outside the value's parentheses and by end-of-line comments after
  // the dot.
  return Placement::dangling(c.enclosing);
}

MaybePlacement CommentPlacer::subscript_rule(const CommentContext& c) {
  const auto* node = c.enclosing.get<ExprSubscript>();
  const TextSize value_end = node->value->range().end();
  // The slice rule reads the comments between the brackets; one before
  // the `[` (inside the value's parentheses, or after them) stays with the
  // value, as for any other slice.
  if (node->slice->is<ExprSlice>() &&
      (c.slice.start() >= value_end &&
       c.slice.start() >= first_token_after_closing_parens(trivia_, TextRange(value_end, node->slice->range().start()))
                              .range.start())) {
    return slice_rule(c, ref(*node->slice));
  }
  // From here on, the one comment still claimed is an end-of-line comment directly after the `[`.
  if (!c.is_end_of_line() || c.slice.start() < value_end) return std::nullopt;
  TriviaScan scan(trivia_, TextRange(value_end, c.slice.start()));
  while (std::optional<SimpleToken> token = scan.next_non_trivia()) {
    if (token->kind != SimpleTokenKind::LBracket) continue;
    // The scan ends at the comment, so finding no further token means that nothing stands between
    // the bracket and the comment.
    if (!scan.next_non_trivia()) return Placement::dangling(c.enclosing);
    return std::nullopt;
  }
  return std::nullopt;
}

// Called with the slice as the enclosing node or with the subscript around it, so the slice is
// passed separately from c.enclosing.
MaybePlacement CommentPlacer::slice_rule(const CommentContext& c, PythonNodeRef slice_ref) {
  const auto* slice = slice_ref.get<ExprSlice>();
  if (c.is_end_of_line()) {
    // Only the previous token matters, and an end-of-line comment has code
    // before it on its own line.
    python_trivia::BackwardsTokenizer back =
        python_trivia::BackwardsTokenizer::up_to(c.slice.start(), source_, trivia_.comments());
    trivia_.count_token();
    const std::optional<SimpleToken> previous = back.next_non_trivia_token();
    if (previous && previous->kind == SimpleTokenKind::LBracket) return Placement::dangling(c.enclosing);
  }
  const auto colons = find_slice_colons(trivia_, slice->range, slice->lower, slice->upper);
  if (!colons.ok()) {
    throw zarvo::support::InternalFailure("SyntaxError when trying to parse slice: " + std::string(colons.error()));
  }
  const TextSize start = c.slice.start();
  // Picks the part by the colons. In `x[a:b:c]` they are at offsets 3 and 5: a comment starting
  // before 3 goes to lower, one at 5 or later to step, and one between them to upper. With a
  // single colon, step is never chosen.
  const PythonExpr* part = slice->upper;
  if (start < colons.value().first.range.start()) {
    part = slice->lower;
  } else if (colons.value().second && start >= colons.value().second->range.start()) {
    part = slice->step;
  }
  // An omitted part, as in `x[a:]`, has no node to carry the comment, so the slice itself holds
  // it.
  if (part == nullptr) return Placement::dangling(slice_ref);
  if (start < part->range().start()) return Placement::leading(ref(part));
  return Placement::trailing(ref(part));
}

MaybePlacement CommentPlacer::comprehension_rule(const CommentContext& c) {
  const auto* node = c.enclosing.get<Comprehension>();
  const TextSize start = c.slice.start();
  const Placement dangling = Placement::dangling(c.enclosing);
  // The line position decides in each gap. Before the target, as in `for  # c`, an end-of-line
  // comment dangles and an own-line one is left undecided.
  if (c.slice.end() <= node->target.range().start()) {
    return c.is_end_of_line() ? MaybePlacement(dangling) : std::nullopt;
  }
  const SimpleToken in =
      first_token_after_closing_parens(trivia_, TextRange(node->target.range().end(), node->iter.range().start()));
  // Between the target and `in` the choice is reversed: here the own-line comment dangles.
  if (start < in.range.start()) return c.is_own_line() ? MaybePlacement(dangling) : std::nullopt;
  if (start < node->iter.range().start()) return c.is_end_of_line() ? MaybePlacement(dangling) : std::nullopt;
  // Only the gap before the first condition that starts after the comment
  // can hold it (found by bisection: the conditions are in source order).
  const auto next = std::partition_point(node->ifs.begin(), node->ifs.end(), [&](const PythonExpr& condition) {
    return condition.range().start() <= start;
  });
  if (next == node->ifs.end()) return std::nullopt;
  // The gap starts at the end of the previous condition, or of the iterable when there is none.
  // With conditions starting at 20 and 40 and a comment at 30, the bisection finds the one at 40
  // and the gap begins where the one at 20 ends.
  const TextSize last_end = next == node->ifs.begin() ? node->iter.range().end() : std::prev(next)->range().end();
  if (start <= last_end) return std::nullopt;
  const PythonExpr& condition = *next;
  const SimpleToken if_token = first_token_after_closing_parens(trivia_, TextRange(last_end, condition.range().start()));
  // An own-line comment counts before the `if`, an end-of-line comment after it.
  if (c.is_own_line() && start < if_token.range.start()) return dangling;
  if (c.is_end_of_line() && start > if_token.range.start() && start < condition.range().start()) return dangling;
  return std::nullopt;
}

}  // namespace vesk::python_formatter
