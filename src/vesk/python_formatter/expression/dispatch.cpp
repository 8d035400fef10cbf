// Expression dispatch and source parentheses; see dispatch.hpp.
//
// When a parenthesized expression carries comments, they are split by the
// outermost pair of parentheses around it (found in the token list, the
// forward walk not limited by any enclosing node): those before the pair's
// "(" and after its ")" stay outside, an end-of-line comment right after
// "(" is written there, the rest inside.
#include "python_formatter/expression/dispatch.hpp"

#include <algorithm>

#include "formatter/builders.hpp"
#include "python_ast/nodes.hpp"
#include "python_formatter/builders.hpp"
#include "python_formatter/comments/format_comments.hpp"
#include "python_formatter/expression/binary_like.hpp"
#include "python_formatter/expression/call_chain.hpp"
#include "python_formatter/expression/displays.hpp"
#include "python_formatter/expression/lambda.hpp"
#include "python_formatter/expression/maybe_parenthesize.hpp"
#include "python_formatter/expression/number_literal.hpp"
#include "python_formatter/expression/simple_forms.hpp"
#include "python_formatter/expression/tuple.hpp"
#include "python_formatter/expression/unary_op.hpp"
#include "python_formatter/node_ref.hpp"
#include "python_formatter/string/concatenation.hpp"
#include "python_trivia/token_queries.hpp"

namespace vesk::python_formatter {

using namespace formatter;  // NOLINT: builder vocabulary
using namespace python_ast;  // NOLINT: node records

namespace {

// Adapter through which the parentheses writer calls back into format_expr for its content. It
// keeps only a pointer, so the expression must outlive the write.
struct FormatExpr {
  const PythonExpr* expr;
  FormatResult fmt(BufferRef& f) const { return format_expr(f, *expr); }
};

// Carries comment lists already cut to what belongs inside the parentheses. FormatExpr would look
// up all leading and trailing comments of the node and write the outer ones a second time.
struct FormatExprWithInnerComments {
  const PythonExpr* expr;
  CommentList leading;
  CommentList trailing;
  FormatResult fmt(BufferRef& f) const { return format_expr_with_inner_comments(f, *expr, leading, trailing); }
};

// `keyword`, a blank, and the value in parentheses as the policy says. A
// value with a comment before its source parentheses starts the next
// line, as a unary operator's operand does; the parentheses decisions then
// ask brackets around the whole expression.
FormatResult format_keyword_and_value(BufferRef& f, std::string_view keyword, const PythonExpr& node,
                                      const PythonExpr* value, ParenthesizePolicy policy) {
  if (FormatResult result = f.write({static_text(keyword)}); !result) return result;
  // A bare `yield` has no value: only the keyword is written, with no blank after it.
  if (value == nullptr) return {};
  if (comments_before_source_parentheses(*value, ref(node), context_of(f))) {
    f.write_element(FormatElement::line(LineMode::Hard));
  } else {
    f.write_element(FormatElement::space());
  }
  return maybe_parenthesize_expression(f, *value, ref(node), policy);
}

// A parenthesized expression with leading or trailing comments.
FormatResult format_parenthesized_with_comments(BufferRef& f, const PythonExpr& expr,
                                                const LeadingDanglingTrailing& own) {
  // Take comments a before the `(`, b right after it on the same line, c above the value, d beside
  // it and e after the `)`. The outer leading list becomes a, the opening one b, the inner ones c
  // and d, and the outer trailing one e.
  const PythonFormatContext& context = context_of(f);
  CommentList outer_leading;
  CommentList inner_leading = own.leading;
  CommentList inner_trailing = own.trailing;
  CommentList outer_trailing;
  // If no pair is found, the initial values stand and the comments go inside the written
  // parentheses. For `((x))` the outermost pair sets the borders, so a comment between the two
  // pairs counts as inner, and a single pair is written.
  if (const std::optional<TextRange> range =
          python_trivia::parenthesized_range(expr.range(), PythonNodeRef::none(), context.tokens)) {
    // Both searches are binary and need the comments in source order. The resulting views cover
    // the node's leading and trailing comments exactly once, so none is lost or repeated.
    const auto leading_split = std::partition_point(own.leading.begin(), own.leading.end(), [&](const SourceComment& c) {
      return c.slice.start() < range->start();
    });
    outer_leading = own.leading.first(static_cast<size_t>(leading_split - own.leading.begin()));
    inner_leading = own.leading.subspan(outer_leading.size());
    const auto trailing_split = std::partition_point(
        own.trailing.begin(), own.trailing.end(), [&](const SourceComment& c) { return c.slice.start() < range->end(); });
    inner_trailing = own.trailing.first(static_cast<size_t>(trailing_split - own.trailing.begin()));
    outer_trailing = own.trailing.subspan(inner_trailing.size());
  }
  CommentList opening;
  // Only the first inner comment can move up to the `(`. If it stands on a line of its own, the
  // opening list stays empty and the comment is written above the value with the rest.
  if (!inner_leading.empty() && inner_leading.front().is_end_of_line()) {
    opening = inner_leading.first(1);
    inner_leading = inner_leading.subspan(1);
  }
  if (FormatResult result = format_leading_comments(f, outer_leading); !result) return result;
  // The last argument turns hugging off whatever the expression is; only the path without comments
  // in format_expr_maybe_parenthesized asks is_huggable_expression.
  if (FormatResult result = format_parenthesized(f, "(", opening, FormatExprWithInnerComments{&expr, inner_leading, inner_trailing}, ")", false);
      !result) {
    return result;
  }
  return format_trailing_comments(f, outer_trailing);
}

}  // namespace

// Judges by node kind alone once stars are removed: `*[a]` answers like `[a]`, while calls,
// strings and generators give false. Comments are not considered, so the caller has to rule them
// out first.
bool is_huggable_expression(const PythonExpr& expr, const PythonFormatContext& context) {
  if (!context.options.preview) return false;
  const PythonExpr* x = &expr;
  while (const auto* starred = x->as<ExprStarred>()) x = starred->value;
  switch (x->tag()) {
    case ExprTag::Dict:
    case ExprTag::Set:
    case ExprTag::ListComp:
    case ExprTag::SetComp:
    case ExprTag::DictComp:
    case ExprTag::List:
    case ExprTag::Tuple: return true;
    default: return false;
  }
}

FormatResult format_expr_maybe_parenthesized(BufferRef& f, const PythonExpr& expr, ParenthesesMode mode) {
  const PythonFormatContext& context = context_of(f);
  // Always adds parentheses, Preserve keeps those of the source, and Never leaves them out even if
  // the source has them.
  const bool parenthesize = mode == ParenthesesMode::Always ||
                            (mode == ParenthesesMode::Preserve && context.is_parenthesized_in_source(expr.range()));
  if (!parenthesize) {
    // An expression level already in force is kept, because resolve_chain_layout reads it to
    // decide whether a chain may break; replacing it would make chains inside brackets non-fluent.
    // From any other level, an expression level without a group is set for the length of this
    // call.
    const NodeLevel level = context.node_level;
    NodeLevelScope scope(f, level.is_expression() ? level : NodeLevel::expression(std::nullopt));
    return format_expr(f, expr);
  }
  const LeadingDanglingTrailing own = context.comments->leading_dangling_trailing(ref(expr));
  if (own.leading.empty() && own.trailing.empty()) {
    return format_parenthesized(f, "(", {}, FormatExpr{&expr}, ")", is_huggable_expression(expr, context));
  }
  return format_parenthesized_with_comments(f, expr, own);
}

FormatResult format_expr(BufferRef& f, const PythonExpr& expr) {
  const LeadingDanglingTrailing own = comments_of(f).leading_dangling_trailing(ref(expr));
  return format_expr_with_inner_comments(f, expr, own.leading, own.trailing);
}

// The lists may be only a part of the node's comments, as after the split around parentheses.
// Dangling comments are not passed in, so placing them is up to the layout writers.
FormatResult format_expr_with_inner_comments(BufferRef& f, const PythonExpr& expr, CommentList leading,
                                             CommentList trailing) {
  if (FormatResult result = format_leading_comments(f, leading); !result) return result;
  if (FormatResult result = format_expr_layout(f, expr); !result) return result;
  return format_trailing_comments(f, trailing);
}

// Writes the node without its leading and trailing comments, which the caller puts around it. The
// `as` results are dereferenced unchecked because the case label has already fixed the node kind.
FormatResult format_expr_layout(BufferRef& f, const PythonExpr& expr) {
  switch (expr.tag()) {
    case ExprTag::BoolOp:
    case ExprTag::BinOp:
    case ExprTag::Compare: return format_binary_like(f, expr);
    case ExprTag::UnaryOp: return format_expr_unary_op(f, *expr.as<ExprUnaryOp>());
    case ExprTag::Await:
      return format_keyword_and_value(f, "await", expr, expr.as<ExprAwait>()->value, ParenthesizePolicy::IfBreaks);
    case ExprTag::Yield:
      return format_keyword_and_value(f, "yield", expr, expr.as<ExprYield>()->value, ParenthesizePolicy::KeepSource);
    case ExprTag::YieldFrom:
      return format_keyword_and_value(f, "yield from", expr, expr.as<ExprYieldFrom>()->value,
                                      ParenthesizePolicy::KeepSource);
    case ExprTag::Call:
    case ExprTag::Attribute:
    // False because format_expr_with_inner_comments writes the outermost link's comments around
    // this call, and true would write them twice. With the Default layout the chain decides from
    // the current node level.
    case ExprTag::Subscript: return format_chain_link(f, expr, ChainLayout::default_layout(), false);
    case ExprTag::Tuple: return format_expr_tuple(f, *expr.as<ExprTuple>(), TupleMode::TupleIfExpands);
    case ExprTag::NumberLiteral: return format_number_literal(f, *expr.as<ExprNumberLiteral>());
    case ExprTag::BooleanLiteral: return f.write({static_text(expr.as<ExprBooleanLiteral>()->value ? "True" : "False")});
    case ExprTag::NoneLiteral: return f.write({static_text("None")});
    case ExprTag::EllipsisLiteral: return f.write({static_text("...")});
    case ExprTag::StringLiteral:
    case ExprTag::BytesLiteral:
    case ExprTag::FString:
    case ExprTag::TString: return format_string_like(f, expr, false);
    // Names and escape commands are copied from the source unchanged, unlike numbers and strings,
    // which have writers of their own.
    case ExprTag::Name:
    case ExprTag::IpyEscapeCommand: return f.write({source_text_slice(expr.range())});
    case ExprTag::Named: return format_expr_named(f, *expr.as<ExprNamed>());
    case ExprTag::If: return format_expr_if(f, *expr.as<ExprIf>(), IfLayout::Default);
    case ExprTag::Starred: return format_expr_starred(f, *expr.as<ExprStarred>());
    case ExprTag::Slice: return format_expr_slice(f, *expr.as<ExprSlice>());
    case ExprTag::Dict: return format_expr_dict(f, *expr.as<ExprDict>());
    case ExprTag::Set: return format_expr_set(f, *expr.as<ExprSet>());
    case ExprTag::List: return format_expr_list(f, *expr.as<ExprList>());
    case ExprTag::ListComp: return format_expr_list_comp(f, *expr.as<ExprListComp>());
    case ExprTag::SetComp: return format_expr_set_comp(f, *expr.as<ExprSetComp>());
    case ExprTag::DictComp: return format_expr_dict_comp(f, *expr.as<ExprDictComp>());
    case ExprTag::Generator:
      return format_expr_generator(f, *expr.as<ExprGenerator>(), GeneratorParentheses::Default);
    case ExprTag::Lambda: return format_expr_lambda(f, *expr.as<ExprLambda>(), LambdaLayout::Default);
  }
  return {};
}

}  // namespace vesk::python_formatter
