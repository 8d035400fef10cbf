// Assignment and starred expressions, slices, conditionals; see
// simple_forms.hpp.
#include "python_formatter/expression/simple_forms.hpp"

#include <vector>

#include "formatter/builders.hpp"
#include "python_ast/nodes.hpp"
#include "python_formatter/builders.hpp"
#include "python_formatter/comments/format_comments.hpp"
#include "python_formatter/comments/trivia_scan.hpp"
#include "python_formatter/expression/dispatch.hpp"
#include "python_formatter/expression/slice_colons.hpp"

namespace vesk::python_formatter {

using namespace formatter;  // NOLINT: builder vocabulary
using namespace python_ast;  // NOLINT: node records

namespace {

// Before a present upper bound or step with leading comments.
FormatResult bound_comment_spacing(BufferRef& f, const PythonExpr& bound) {
  const CommentList leading = comments_of(f).leading(PythonNodeRef::from_expr(bound));
  if (leading.empty()) return {};
  // An own-line comment has to start on a fresh line to remain one. An end-of-line comment stays
  // after the colon, set off by two blanks. The first comment decides for all of them.
  if (leading.front().is_own_line()) return f.write({hard_line_break()});
  return f.write({space(), space()});
}

FormatResult format_if_content(BufferRef& f, const ExprIf& node);

// The chain of unparenthesized `else` branches is walked by the caller's
// loop: each step writes a body, its test and the `else` keyword.
FormatResult format_if_content(BufferRef& f, const ExprIf& first) {
  const PythonFormatContext& context = context_of(f);
  const ExprIf* node = &first;
  // Trailing comments of the nested conditionals, outermost first. They are held back because a
  // nested conditional ends only where the whole chain ends.
  std::vector<CommentList> trailing;
  for (;;) {
    context.count_expression_step();
    if (FormatResult result = write_preserve(f, *node->body); !result) return result;
    if (FormatResult result = in_parentheses_only_soft_line(f, true); !result) return result;
    // The test's leading comments go before the `if` keyword, so that no comment separates the
    // keyword from its test. The `else` branch is handled likewise below.
    if (FormatResult result = format_leading_comments(f, PythonNodeRef::from_expr(*node->test)); !result) return result;
    if (FormatResult result = f.write({static_text("if"), space()}); !result) return result;
    if (FormatResult result = write_preserve(f, *node->test); !result) return result;
    if (FormatResult result = in_parentheses_only_soft_line(f, true); !result) return result;
    if (FormatResult result = format_leading_comments(f, PythonNodeRef::from_expr(*node->orelse)); !result) {
      return result;
    }
    if (FormatResult result = f.write({static_text("else"), space()}); !result) return result;
    const PythonExpr& orelse = *node->orelse;
    const auto* nested = orelse.as<ExprIf>();
    // Ends the chain at a final operand or at a conditional in parentheses. Both are written as
    // ordinary expressions in a group of their own, so they can stay on one line while the chain
    // around them breaks.
    if (nested == nullptr || context.is_parenthesized_in_source(orelse.range())) {
      if (FormatResult result = in_parentheses_only_group(f, format_expr_with_mode(orelse, ParenthesesMode::Preserve));
          !result) {
        return result;
      }
      break;
    }
    // The nested conditional is written by this loop and not through the expression formatter, so
    // its trailing comments have to be collected here or they would be lost. Its leading ones were
    // written before `else`. For `a if b else c if d else e` the first round writes `a if b else`,
    // the second `c if d else` and then `e`.
    trailing.push_back(context.comments->trailing(PythonNodeRef::from_expr(orelse)));
    node = nested;
  }
  // Taken from the back, so the innermost conditional's comments come out first, matching the
  // order in which the conditionals close.
  while (!trailing.empty()) {
    if (FormatResult result = format_trailing_comments(f, trailing.back()); !result) return result;
    trailing.pop_back();
  }
  return {};
}

}  // namespace

bool is_simple_slice_bound(const PythonExpr* bound) {
  // An absent bound is simple, so `x[a:]` stays unspaced.
  if (bound == nullptr) return true;
  const PythonExpr* x = bound;
  while (const auto* unary = x->as<ExprUnaryOp>()) {
    // Leaves the `not` expression in `x`, and the switch below then rejects it. `-1` and `~n` are
    // unwrapped to a number and a name and pass.
    if (unary->op == UnaryOperator::Not) break;
    x = unary->operand;
  }
  switch (x->tag()) {
    case ExprTag::Name:
    case ExprTag::StringLiteral:
    case ExprTag::BytesLiteral:
    case ExprTag::NumberLiteral:
    case ExprTag::BooleanLiteral:
    case ExprTag::NoneLiteral:
    case ExprTag::EllipsisLiteral: return true;
    default: return false;
  }
}

FormatResult format_expr_named(BufferRef& f, const ExprNamed& node) {
  const CommentList dangling = comments_of(f).dangling(PythonNodeRef::of(node));
  const auto target = [&](BufferRef& g) -> FormatResult {
    if (FormatResult result = write_preserve(g, *node.target); !result) return result;
    return in_parentheses_only_soft_line(g, true);
  };
  // The group holds the target and the soft line after it, so whether a break comes before `:=`
  // does not depend on the length of the value.
  if (FormatResult result = f.write({group(target), static_text(":=")}); !result) return result;
  if (dangling.empty()) {
    if (FormatResult result = f.write({space()}); !result) return result;
  } else {
    if (FormatResult result = format_dangling_comments(f, dangling); !result) return result;
    // The comment runs to the end of its line, so the value must start on the next one; with a
    // blank instead it would become part of the comment.
    if (FormatResult result = f.write({hard_line_break()}); !result) return result;
  }
  return write_preserve(f, *node.value);
}

FormatResult format_expr_starred(BufferRef& f, const ExprStarred& node) {
  if (FormatResult result = f.write({static_text("*")}); !result) return result;
  // Comments between the star and its value are kept at that place.
  if (FormatResult result = format_dangling_comments(f, PythonNodeRef::of(node)); !result) return result;
  return write_preserve(f, *node.value);
}

FormatResult format_expr_slice(BufferRef& f, const ExprSlice& node) {
  const PythonFormatContext& context = context_of(f);
  TriviaIndex trivia(context.source, context.comment_range_list(), context.work);
  // The node records its bounds but not its colons, so they are looked up in the source. The
  // second colon is optional, and a failed search is returned as a syntax error before anything is
  // written.
  const auto colons = find_slice_colons(trivia, node.range, node.lower, node.upper);
  if (!colons.ok()) return DocumentFormatError::syntax_error(std::string(colons.error()));
  const CommentList dangling = context.comments->dangling(PythonNodeRef::of(node));
  const TextSize first_colon = colons.value().first.range.start();
  // Splits the dangling comments by position into those before the first colon, between the
  // colons, and after the second. With comments at 3, 8 and 12 and colons at 5 and 10, each part
  // gets one. The counting relies on the comments being in source order.
  size_t lower_count = 0;
  while (lower_count < dangling.size() && dangling[lower_count].slice.start() < first_colon) ++lower_count;
  // Without a second colon everything after the first belongs to the upper part, and the step part
  // is empty.
  size_t upper_count = dangling.size() - lower_count;
  if (colons.value().second) {
    const TextSize second_colon = colons.value().second->range.start();
    upper_count = 0;
    while (lower_count + upper_count < dangling.size() && dangling[lower_count + upper_count].slice.start() < second_colon) {
      ++upper_count;
    }
  }
  const CommentList lower_comments = dangling.first(lower_count);
  const CommentList upper_comments = dangling.subspan(lower_count, upper_count);
  const CommentList step_comments = dangling.subspan(lower_count + upper_count);
  // Decided once for all three bounds, so a single complex bound puts blanks around both colons.
  const bool simple =
      is_simple_slice_bound(node.lower) && is_simple_slice_bound(node.upper) && is_simple_slice_bound(node.step);

  if (node.lower != nullptr) {
    if (FormatResult result = write_preserve(f, *node.lower); !result) return result;
    // Makes a pending end-of-line comment of the bound print before the colon; otherwise the colon
    // would be written ahead of it.
    if (FormatResult result = f.write({line_suffix_boundary()}); !result) return result;
  } else if (FormatResult result = format_dangling_comments(f, lower_comments); !result) {
    return result;
  }
  // A missing lower bound gets no blank, which gives `x[: f(y)]` rather than a space after the
  // bracket.
  if (!simple && node.lower != nullptr) {
    if (FormatResult result = f.write({space()}); !result) return result;
  }
  if (FormatResult result = f.write({static_text(":")}); !result) return result;
  if (!simple && node.upper != nullptr) {
    if (FormatResult result = f.write({space()}); !result) return result;
  }
  if (node.upper != nullptr) {
    if (FormatResult result = bound_comment_spacing(f, *node.upper); !result) return result;
    if (FormatResult result = write_preserve(f, *node.upper); !result) return result;
    if (FormatResult result = f.write({line_suffix_boundary()}); !result) return result;
  } else {
    // Without this break an own-line comment would land on the colon's line and change its kind.
    if (!upper_comments.empty() && upper_comments.front().is_own_line()) {
      if (FormatResult result = f.write({hard_line_break()}); !result) return result;
    }
    if (FormatResult result = format_dangling_comments(f, upper_comments); !result) return result;
  }
  if (!colons.value().second) return {};
  // With a step but no upper bound the two colons stay together, as in `x[a + 1 :: b]`. With
  // neither, a blank separates them: `x[a + 1 : :]`.
  if (!simple && (node.upper != nullptr || node.step == nullptr)) {
    if (FormatResult result = f.write({space()}); !result) return result;
  }
  if (FormatResult result = f.write({static_text(":")}); !result) return result;
  if (!simple && node.step != nullptr) {
    if (FormatResult result = f.write({space()}); !result) return result;
  }
  if (node.step != nullptr) {
    if (FormatResult result = bound_comment_spacing(f, *node.step); !result) return result;
    return write_preserve(f, *node.step);
  }
  // An end-of-line comment after the second colon stays on its line (a
  // line break before it would make it an own-line comment, and the next
  // pass would write it elsewhere).
  if (!step_comments.empty() && step_comments.front().is_own_line()) {
    if (FormatResult result = f.write({hard_line_break()}); !result) return result;
  }
  return format_dangling_comments(f, step_comments);
}

FormatResult format_expr_if(BufferRef& f, const ExprIf& node, IfLayout layout) {
  const auto content = [&](BufferRef& g) { return format_if_content(g, node); };
  // Nested leaves out the group, so the soft lines break together with the enclosing group instead
  // of being decided on their own.
  if (layout == IfLayout::Nested) return content(f);
  return in_parentheses_only_group(f, content);
}

}  // namespace vesk::python_formatter
