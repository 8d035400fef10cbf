// The writer of call chains; see call_chain.hpp.
#include "python_formatter/expression/call_chain.hpp"

#include <algorithm>

#include "formatter/builders.hpp"
#include "python_formatter/builders.hpp"
#include "python_formatter/comments/format_comments.hpp"
#include "python_formatter/expression/dispatch.hpp"
#include "python_formatter/expression/tuple.hpp"
#include "python_formatter/node_ref.hpp"
#include "python_formatter/other/arguments.hpp"
#include "python_formatter/small_vector.hpp"
#include "python_trivia/tokenizer.hpp"

namespace vesk::python_formatter {

using namespace formatter;  // NOLINT: builder vocabulary
using namespace python_ast;  // NOLINT: node records
using python_trivia::SimpleTokenKind;

namespace {

// An entry of the explicit stack in format_chain_link, filled from the outermost link leftwards.
// It points into the tree and owns nothing. At most one entry has `group` set, because every
// layout handed on leftwards is already resolved.
struct Link {
  const PythonExpr* expr;
  ChainLayout layout;  // resolved
  bool group;          // the outermost link of a fluent chain, reached with Default
  bool own_comments;   // writes its own leading and trailing comments
};

// The break before an attribute's dot.
FormatResult write_break_before_dot(BufferRef& f, const Link& link, bool parenthesize_value) {
  const PythonFormatContext& context = context_of(f);
  const auto* attribute = link.expr->as<ExprAttribute>();
  const PythonExpr& value = *attribute->value;
  const CommentList value_trailing = context.comments->trailing(ref(value));
  const bool any_end_of_line = std::any_of(value_trailing.begin(), value_trailing.end(),
                                           [](const SourceComment& c) { return c.is_end_of_line(); });
  if (any_end_of_line) {
    // The closing parentheses that follow the value.
    python_trivia::SimpleTokenizer tokenizer(context.source, TextRange(value.range().end(), attribute->attr.range.start()));
    std::optional<TextSize> last_paren_end;
    while (std::optional<python_trivia::SimpleToken> token = tokenizer.next_token()) {
      if (context.work != nullptr) ++context.work->trivia_tokens;
      if (python_trivia::is_trivia(token->kind)) continue;
      if (token->kind != SimpleTokenKind::RParen) break;
      last_paren_end = token->range.end();
    }
    // Without a closing parenthesis no break is forced. Otherwise a comment that starts at or past
    // the last `)`, as in `(x)  # note` with `.y` on the next line, needs a hard break: a dot
    // written on the same line would become part of the comment.
    if (last_paren_end) {
      for (const SourceComment& comment : value_trailing) {
        if (comment.is_end_of_line() && comment.slice.start() >= *last_paren_end) {
          return f.write({hard_line_break()});
        }
      }
    }
  }
  const ChainLayout layout = link.layout;
  // In a fluent `a.b.c().d().e()` the dots before `d` and `e` get a soft break and the one before
  // `c` only with preview. The one before `b` gets none, its state being FluentBeforeFirstCall.
  if (layout.is_fluent() &&
      (parenthesize_value || value.tag() == ExprTag::Call || value.tag() == ExprTag::Subscript ||
       (layout.state == ChainLayoutState::FluentAtFirstCall && context.options.preview))) {
    return f.write({soft_line_break()});
  }
  return {};
}

FormatResult write_attribute_tail(BufferRef& f, const Link& link, CommentList dangling) {
  const PythonFormatContext& context = context_of(f);
  const auto* attribute = link.expr->as<ExprAttribute>();
  const PythonExpr& value = *attribute->value;
  const bool parenthesize_value = attribute_value_parenthesized(value, context);
  if (FormatResult result = write_break_before_dot(f, link, parenthesize_value); !result) return result;
  if (dangling.empty()) return f.write({static_text("."), source_text_slice(attribute->attr.range)});
  const python_trivia::SimpleToken dot = python_trivia::first_token_after_closing_parens(
      TextRange(value.range().end(), attribute->attr.range.start()), context.source);
  // The binary search relies on the dangling comments being in source order. Those that start
  // before the dot are written before it, the rest between the dot and the name.
  const auto split = std::partition_point(dangling.begin(), dangling.end(), [&](const SourceComment& comment) {
    return comment.slice.start() < dot.range.start();
  });
  const CommentList before = dangling.first(static_cast<size_t>(split - dangling.begin()));
  const CommentList after = dangling.subspan(before.size());
  if (FormatResult result = format_dangling_comments(f, before); !result) return result;
  f.write_element(FormatElement::static_text("."));
  if (FormatResult result = format_dangling_comments(f, after); !result) return result;
  return f.write({source_text_slice(attribute->attr.range)});
}

// What a link adds after the value on its left.
FormatResult write_tail(BufferRef& f, const Link& link, CommentList dangling) {
  switch (link.expr->tag()) {
    case ExprTag::Call:
      if (FormatResult result = format_dangling_comments(f, dangling); !result) return result;
      return format_arguments(f, link.expr->as<ExprCall>()->arguments);
    case ExprTag::Subscript: {
      const PythonExpr& slice = *link.expr->as<ExprSubscript>()->slice;
      const auto content = [&slice](BufferRef& g) { return format_subscript_slice(g, slice); };
      return format_parenthesized(f, "[", dangling, content, "]", false);
    }
    default: return write_attribute_tail(f, link, dangling);
  }
}

}  // namespace

// `outer` must be a call, an attribute or a subscript, since whatever is not one of the first two
// is read as a subscript. For `a.b().c().d()` inside brackets the layouts are, from the right,
// FluentCounting 3 for `d()`, 2 for `.d` and `c()`, 1 for `.c` and `b()`, and FluentAtFirstCall
// for `.b`; `a` is the innermost value.
FormatResult format_chain_link(BufferRef& f, const PythonExpr& outer, ChainLayout given, bool own_comments) {
  const PythonFormatContext& context = context_of(f);
  const CommentsMap& comments = context.comments.map();
  SmallVector<Link, 8> links;
  const PythonExpr* x = &outer;
  ChainLayout layout = given;
  bool own = own_comments;
  const PythonExpr* innermost = nullptr;
  ParenthesesMode innermost_mode = ParenthesesMode::Never;
  while (innermost == nullptr) {
    context.count_expression_step();
    Link link{x, layout, false, own};
    // Resolving walks the rest of the chain, so doing it for each link would take quadratic time.
    // A layout that the caller has already resolved opens no group here.
    if (layout.is_default()) {
      link.layout = resolve_chain_layout(layout, *x, context);
      link.group = link.layout.is_fluent();
    }
    links.push_back(link);
    const ChainLayout resolved = link.layout;
    const PythonExpr* inner = nullptr;
    if (const auto* attribute = x->as<ExprAttribute>()) {
      inner = attribute->value;
      // The parentheses added to a decimal number end the chain just as source parentheses do: `1
      // .real` has the innermost value `1`, written with Always.
      if (attribute_value_parenthesized(*inner, context)) {
        innermost = inner;
        innermost_mode = ParenthesesMode::Always;
      } else if (!is_chain_link(*inner)) {
        innermost = inner;
      } else {
        layout = resolved.is_fluent() ? resolved.for_attribute_value() : ChainLayout::non_fluent();
      }
    } else {
      inner = x->tag() == ExprTag::Call ? x->as<ExprCall>()->func : x->as<ExprSubscript>()->value;
      if (is_parenthesized_in_source(*inner, context)) {
        innermost = inner;
        innermost_mode = ParenthesesMode::Always;
      } else if (inner->tag() == ExprTag::Attribute) {
        // Only the step from a call or subscript onto an attribute uses up a run. In `f(x)(y)` the
        // callee is itself a call, so the run goes on and the layout passes unchanged.
        layout = resolved.past_attribute();
      } else if (is_chain_link(*inner)) {
        layout = resolved;
      } else {
        innermost = inner;
      }
    }
    x = inner;
    // The caller may place the comments of `outer`, but the inner links are visited only here, so
    // each of them writes its own.
    own = true;
  }
  for (const Link& link : links) {
    // The outermost link's leading comments come before the group starts, and its trailing ones
    // after the group ends, so line breaks they cause are not part of the group's content.
    if (link.own_comments) {
      if (FormatResult result = format_leading_comments(f, comments.leading(ref(*link.expr))); !result) return result;
    }
    if (link.group) f.write_element(FormatElement::start_group(std::nullopt, GroupExpandMode::Measure));
  }
  if (FormatResult result = format_expr_maybe_parenthesized(f, *innermost, innermost_mode); !result) return result;
  for (size_t i = links.size(); i-- > 0;) {
    const Link& link = links[i];
    // Looked up even if `own_comments` is false: dangling comments belong inside the link and are
    // written here in either case, and only the trailing ones are left to the caller.
    const LeadingDanglingTrailing own = comments.leading_dangling_trailing(ref(*link.expr));
    if (FormatResult result = write_tail(f, link, own.dangling); !result) return result;
    if (link.group) f.write_element(FormatElement::end_tag(TagKind::Group));
    if (link.own_comments) {
      if (FormatResult result = format_trailing_comments(f, own.trailing); !result) return result;
    }
  }
  return {};
}

// `a[1, 2]` and `a[(1, 2)]` both hold a tuple node, so a tuple goes straight to its own writer,
// told to follow the source. Other slices keep the parentheses they had.
FormatResult format_subscript_slice(BufferRef& f, const PythonExpr& slice) {
  if (const auto* tuple = slice.as<ExprTuple>()) return format_tuple_node(f, *tuple, TupleMode::TupleAsInSource);
  return format_expr_maybe_parenthesized(f, slice, ParenthesesMode::Preserve);
}

}  // namespace vesk::python_formatter
