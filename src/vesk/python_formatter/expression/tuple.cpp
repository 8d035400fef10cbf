// Tuples; see tuple.hpp.
#include "python_formatter/expression/tuple.hpp"

#include "formatter/builders.hpp"
#include "python_formatter/builders.hpp"
#include "python_formatter/comments/format_comments.hpp"
#include "python_formatter/expression/dispatch.hpp"
#include "python_formatter/expression/nesting_room.hpp"

namespace vesk::python_formatter {

using namespace formatter;  // NOLINT: builder vocabulary
using namespace python_ast;  // NOLINT: node records
using python_trivia::SimpleTokenKind;

namespace {

// Writes elements and separators straight into the buffer instead of through JoinCommaSeparated,
// so nothing is added after the last element. The comma and space hold no break point, so unless
// an own-line comment intervenes, consecutive elements stay on one line.
FormatResult format_bare_elements(BufferRef& f, const ExprTuple& tuple) {
  bool first = true;
  for (const PythonExpr& element : tuple.elts) {
    if (!first) {
      // An own-line comment before an element starts its line (only
      // possible inside brackets, as in a comprehension's target).
      const CommentList leading = comments_of(f).leading(PythonNodeRef::from_expr(element));
      if (!leading.empty() && leading.front().is_own_line()) {
        // The comma goes out before the break, so for `a`, an own-line `# c` and then `b`, it
        // stays on the line of `a` while the comment and `b` start the next one.
        if (FormatResult result = f.write({static_text(","), hard_line_break()}); !result) return result;
      } else {
        const auto separator = [](BufferRef& g) { return g.write({static_text(","), space()}); };
        if (FormatResult result = f.write({group(separator)}); !result) return result;
      }
    }
    first = false;
    if (FormatResult result = format_expr_maybe_parenthesized(f, element, ParenthesesMode::Preserve); !result) {
      return result;
    }
  }
  return {};
}

}  // namespace

FormatResult format_tuple_elements(BufferRef& f, const ExprTuple& tuple) {
  JoinCommaSeparated join(f, tuple.range.end());
  for (const PythonExpr& element : tuple.elts) {
    // The outcome of an entry is not tested here; the loop goes on and finish() returns the result
    // for the whole list.
    join.entry(element.range().end(), format_expr_with_mode(element, ParenthesesMode::Preserve));
  }
  return join.finish();
}

// The order of the cases matters: the empty tuple, the depth limit, the single element and source
// parentheses are each settled before the mode is consulted at the end. The tuple's own leading
// and trailing comments are left to format_tuple_node; this writes only the dangling ones.
FormatResult format_expr_tuple(BufferRef& f, const ExprTuple& tuple, TupleMode mode) {
  const CommentList dangling = comments_of(f).dangling(PythonNodeRef::of(tuple));
  if (tuple.elts.empty()) return format_dangling_open_parenthesis_comments(f, "(", dangling, ")");
  const auto elements = [&tuple](BufferRef& g) { return format_tuple_elements(g, tuple); };
  // A tuple that already nests as deep as the parser reads gets no
  // parentheses it did not have.
  if (!tuple.parenthesized && mode != TupleMode::TupleBare && mode != TupleMode::TupleAsInSource &&
      !has_room_at_statement_level(context_of(f), PythonNodeRef::of(tuple))) {
    // The recursion ends after one step, because TupleAsInSource fails the condition above. A
    // single element then takes the as-in-source branch below, and a longer tuple the plain group.
    return write_on_one_line(f, [&tuple](BufferRef& g) { return format_expr_tuple(g, tuple, TupleMode::TupleAsInSource); });
  }
  if (tuple.elts.size() == 1) {
    const PythonExpr& element = tuple.elts[0];
    if (mode == TupleMode::TupleAsInSource && !tuple.parenthesized) {
      if (FormatResult result = format_expr_maybe_parenthesized(f, element, ParenthesesMode::Preserve); !result) {
        return result;
      }
      // The scan starts at the element's end and passes closing parentheses, so `(a),` still finds
      // its comma. It stops at the tuple's end, so a comma beyond that is not taken for the
      // tuple's own.
      const std::optional<python_trivia::SimpleToken> next =
          first_token_past_closing_parens(context_of(f), TextRange(element.range().end(), tuple.range.end()));
      if (next && next->kind == SimpleTokenKind::Comma) {
        return f.write({static_text(",")});
      }
      return {};
    }
    // The comma is fixed text here, not left to the list join, since `(a)` without it would read
    // back as a parenthesized `a` rather than a tuple.
    const auto with_comma = [&element](BufferRef& g) -> FormatResult {
      if (FormatResult result = format_expr_maybe_parenthesized(g, element, ParenthesesMode::Preserve); !result) {
        return result;
      }
      return g.write({static_text(",")});
    };
    return format_parenthesized(f, "(", dangling, with_comma, ")", false);
  }
  if (tuple.parenthesized) {
    // The optional group is not handed the dangling comments, so a tuple that has some keeps its
    // fixed pair, where format_parenthesized receives them.
    if (mode == TupleMode::TupleOptionalStripped && dangling.empty()) {
      return format_optional_parentheses_group(f, elements);
    }
    return format_parenthesized(f, "(", dangling, elements, ")", false);
  }
  // Only tuples without source parentheses and with at least two elements get here.
  switch (mode) {
    case TupleMode::TupleAsInSource: return f.write({group(elements)});
    case TupleMode::TupleBare: return format_bare_elements(f, tuple);
    case TupleMode::TupleOptionalStripped: return format_optional_parentheses_group(f, elements);
    case TupleMode::TupleOptionalPair:
      // `a, b` returns here; `a, b, c` leaves the switch and is treated like TupleIfExpands.
      if (tuple.elts.size() == 2) return format_optional_parentheses_group(f, elements);
      break;
    case TupleMode::TupleIfExpands: break;
  }
  return format_parenthesize_if_expands(f, elements, true);
}

FormatResult format_tuple_node(BufferRef& f, const ExprTuple& tuple, TupleMode mode) {
  // The dangling part is not used here, because format_expr_tuple looks it up itself.
  const LeadingDanglingTrailing own = comments_of(f).leading_dangling_trailing(PythonNodeRef::of(tuple));
  if (FormatResult result = format_leading_comments(f, own.leading); !result) return result;
  if (FormatResult result = format_expr_tuple(f, tuple, mode); !result) return result;
  return format_trailing_comments(f, own.trailing);
}

}  // namespace vesk::python_formatter
