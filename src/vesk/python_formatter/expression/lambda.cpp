// Lambdas; see lambda.hpp.
#include "python_formatter/expression/lambda.hpp"

#include <algorithm>
#include <array>
#include <span>

#include "formatter/builders.hpp"
#include "formatter/element_will_break.hpp"
#include "formatter/remove_soft_lines_buffer.hpp"
#include "python_ast/nodes.hpp"
#include "python_formatter/builders.hpp"
#include "python_formatter/comments/format_comments.hpp"
#include "python_formatter/expression/dispatch.hpp"
#include "python_formatter/expression/multiline_string.hpp"
#include "python_formatter/expression/nesting_room.hpp"
#include "python_formatter/expression/parentheses_need.hpp"
#include "python_formatter/node_ref.hpp"
#include "python_formatter/other/parameters.hpp"

namespace vesk::python_formatter {

using namespace formatter;  // NOLINT: builder vocabulary
using namespace python_ast;  // NOLINT: node records

namespace {

// A call or subscript body: flat, broken inside its own brackets, or, as
// the last resort, inside parentheses of its own when there is room for
// them (`roomy`).
FormatResult format_call_like_body(BufferRef& f, const PythonExpr& body, bool roomy) {
  // The scope is active only if the third variant can be used and the source has no pair around
  // the body already. It is opened before the content is formatted and lasts for the whole
  // function.
  const AddedParenthesesScope added(f, roomy && !context_of(f).is_parenthesized_in_source(body.range()));
  // The content is formatted once and reused by the inspection and by every variant. `Never` drops
  // the source's own parentheses, since the last variant writes a pair itself and would otherwise
  // double it.
  const auto content = memoized(format_expr_with_mode(body, ParenthesesMode::Never));
  auto inspected = content.inspect(f);
  if (!inspected.ok()) return inspected.error();
  // A body with a forced break cannot stay on one line, so the enclosing groups are told to expand
  // too.
  if (element_will_break(inspected.value())) {
    if (FormatResult result = f.write({expand_parent()}); !result) return result;
  }
  const auto flat = [&](BufferRef& g) { return g.write({content}); };
  const auto expanded = [&](BufferRef& g) { return g.write({group(content, std::nullopt, true)}); };
  const auto parenthesized = [&](BufferRef& g) {
    return g.write({static_text("("), block_indent(content), static_text(")")});
  };
  const std::array<FormatArgument, 3> variants{FormatArgument(flat), FormatArgument(expanded),
                                               FormatArgument(parenthesized)};
  // The variants run from flattest to most expanded, and their order is the order of preference.
  // Without room the third is cut off, which makes breaking inside the body's own brackets the
  // last resort.
  return f.write({best_fitting(std::span(variants).first(roomy ? 3 : 2), BestFittingMode::FirstLineOnly)});
}

// The body inside parentheses that appear when it breaks; where a chain
// of such bodies would print deeper than the parser reads, the body alone.
FormatResult format_body_parenthesized_if_expands(BufferRef& f, const PythonExpr& body) {
  const auto never = format_expr_with_mode(body, ParenthesesMode::Never);
  // The order of the checks matters: a pair present in the source adds no depth, so it needs
  // neither the room check nor the scope. Only a body without one can be refused and written on
  // one line.
  if (context_of(f).is_parenthesized_in_source(body.range())) return format_parenthesize_if_expands(f, never, true);
  if (!has_room(context_of(f), body)) return write_on_one_line(f, never);
  const AddedParenthesesScope added(f, true);
  return format_parenthesize_if_expands(f, never, true);
}

// The body with parentheses that the layout demands (comments around it).
FormatResult format_body_always_parenthesized(BufferRef& f, const PythonExpr& body) {
  // The scope accounts only for a pair the source does not have; one that is already there is
  // merely kept by `Always`.
  const AddedParenthesesScope added(f, !context_of(f).is_parenthesized_in_source(body.range()));
  return format_expr_maybe_parenthesized(f, body, ParenthesesMode::Always);
}

// Chooses the body's layout, with comments taking precedence over `need`: first the lambda's
// remaining dangling comments, then comments on the body itself, and only then the need and the
// kind of body. `dangling` no longer holds comments that were written before the parameters.
FormatResult format_lambda_body(BufferRef& f, const PythonExpr& body, CommentList dangling, ParenthesesNeed need) {
  const PythonFormatContext& context = context_of(f);
  const LeadingDanglingTrailing own = context.comments->leading_dangling_trailing(ref(body));
  if (!dangling.empty()) {
    // The end-of-line comments that come before the first own-line one (an
    // own-line comment before the colon may precede an end-of-line one
    // after it, so the list is not split by bisection).
    const auto own_line_start =
        std::find_if(dangling.begin(), dangling.end(), [](const SourceComment& c) { return c.is_own_line(); });
    const auto end_of_line = static_cast<size_t>(own_line_start - dangling.begin());
    // When the body has its own source parentheses with leading comments inside, the lambda's
    // comments stay outside after the colon, and the two sets are not merged. A space leads to the
    // parenthesis only if no dangling comment stands on its own line; otherwise a new line does.
    if (context.is_parenthesized_in_source(body.range()) && !own.leading.empty()) {
      if (FormatResult result = format_trailing_comments(f, dangling); !result) return result;
      if (FormatResult result = f.write({end_of_line == dangling.size() ? space() : hard_line_break()}); !result) {
        return result;
      }
      return format_expr_maybe_parenthesized(f, body, ParenthesesMode::Always);
    }
    const AddedParenthesesScope added(f, !context.is_parenthesized_in_source(body.range()));
    if (FormatResult result = f.write({space(), static_text("(")}); !result) return result;
    // With an end-of-line comment `a` followed by an own-line comment `b`, `end_of_line` is 1: `a`
    // is written right behind the opening parenthesis and `b` heads the indented block above the
    // body. The body is written with `Never` because this pair is already its pair.
    if (FormatResult result = format_trailing_comments(f, dangling.first(end_of_line)); !result) return result;
    const CommentList own_line = dangling.subspan(end_of_line);
    const auto inner = [&](BufferRef& g) -> FormatResult {
      if (FormatResult result = format_leading_comments(g, own_line); !result) return result;
      return format_expr_maybe_parenthesized(g, body, ParenthesesMode::Never);
    };
    if (FormatResult result = f.write({block_indent(inner)}); !result) return result;
    return f.write({static_text(")")});
  }
  // Only an own-line comment after the body forces parentheses, as it needs a line inside them; an
  // end-of-line one can follow the body as it is.
  const bool own_line_trailing =
      std::any_of(own.trailing.begin(), own.trailing.end(), [](const SourceComment& c) { return c.is_own_line(); });
  if (!own.leading.empty() || own_line_trailing) return format_body_always_parenthesized(f, body);
  // `BestFit` and `Never` do not settle the layout here; for them the kind of body decides below.
  switch (need) {
    case ParenthesesNeed::WhenMultiline: return format_body_parenthesized_if_expands(f, body);
    case ParenthesesNeed::Always: return format_body_always_parenthesized(f, body);
    case ParenthesesNeed::BestFit:
    case ParenthesesNeed::Never: break;
  }
  if (body.tag() == ExprTag::Call || body.tag() == ExprTag::Subscript) {
    // A body parenthesized in the source always counts as having room, because printing that pair
    // does not nest any deeper than the input did.
    return format_call_like_body(f, body, context.is_parenthesized_in_source(body.range()) || has_room(context, body));
  }
  // A body with brackets of its own can break inside them, so no pair is added and the source's is
  // kept as it is.
  if (has_own_parentheses(body, context.comments.map()) != OwnBrackets::None) {
    return format_expr_maybe_parenthesized(f, body, ParenthesesMode::Preserve);
  }
  return format_body_parenthesized_if_expands(f, body);
}

}  // namespace

FormatResult format_expr_lambda(BufferRef& f, const ExprLambda& node, LambdaLayout layout) {
  const PythonFormatContext& context = context_of(f);
  // Not const, because comments before the parameters are cut off the front below. The rest, which
  // includes all of them when there are no parameters, is passed on to the body.
  CommentList dangling = context.comments->dangling(PythonNodeRef::of(node));
  if (FormatResult result = f.write({static_text("lambda")}); !result) return result;
  if (node.parameters != nullptr) {
    const Parameters& parameters = *node.parameters;
    const auto before = static_cast<size_t>(
        std::partition_point(dangling.begin(), dangling.end(),
                             [&](const SourceComment& c) { return c.slice.end() <= parameters.range.start(); }) -
        dangling.begin());
    // What follows `lambda` has three forms: dangling comments that end before the parameters, a
    // new line if the parameters have leading comments of their own, or else a single space.
    if (before > 0) {
      if (FormatResult result = format_dangling_comments(f, dangling.first(before)); !result) return result;
      dangling = dangling.subspan(before);
    } else {
      const bool leading = !context.comments->leading(PythonNodeRef::of(parameters)).empty();
      if (FormatResult result = f.write({leading ? hard_line_break() : space()}); !result) return result;
    }
    // The parameter list is normally written through a buffer that removes soft line breaks, which
    // keeps it on one line. With comments anywhere inside it goes to `f` directly, since a Python
    // comment runs to the end of its line and the code after it needs a new one.
    if (contains_comments(context.comments.map(), PythonNodeRef::of(parameters))) {
      if (FormatResult result = format_parameters_node(f, parameters, ParametersBrackets::Never); !result) return result;
    } else {
      RemoveSoftLinesBuffer flat(f);
      BufferRef g(flat);
      if (FormatResult result = format_parameters_node(g, parameters, ParametersBrackets::Never); !result) return result;
    }
  }
  if (FormatResult result = f.write({static_text(":")}); !result) return result;
  // With comments left over, `format_lambda_body` writes the gap after the colon itself, so a
  // space here would come in addition to it.
  if (dangling.empty()) {
    if (FormatResult result = f.write({space()}); !result) return result;
  }
  const PythonExpr& body = *node.body;
  const ParenthesesNeed need = needs_parentheses(body, PythonNodeRef::of(node), context);
  if (layout == LambdaLayout::BodyFitsExpanded) {
    // Only the body is marked as allowed to expand; the keyword, the parameters and the colon have
    // already been written outside it.
    const auto content = [&](BufferRef& g) { return format_lambda_body(g, body, dangling, need); };
    return f.write({fits_expanded(content)});
  }
  return format_lambda_body(f, body, dangling, need);
}

// Like `format_generator_node`, this lets a caller pass a layout that the general expression entry
// cannot carry, and so it writes the node's outer comments itself.
FormatResult format_lambda_node(BufferRef& f, const ExprLambda& node, LambdaLayout layout) {
  const LeadingDanglingTrailing own = comments_of(f).leading_dangling_trailing(PythonNodeRef::of(node));
  if (FormatResult result = format_leading_comments(f, own.leading); !result) return result;
  if (FormatResult result = format_expr_lambda(f, node, layout); !result) return result;
  return format_trailing_comments(f, own.trailing);
}

}  // namespace vesk::python_formatter
