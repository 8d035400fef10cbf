// Parentheses at a statement or clause position; see maybe_parenthesize.hpp.
#include "python_formatter/expression/maybe_parenthesize.hpp"

#include "python_formatter/builders.hpp"
#include "python_formatter/expression/chain_layout.hpp"
#include "python_formatter/expression/dispatch.hpp"
#include "python_formatter/expression/nesting_room.hpp"
#include "python_formatter/expression/parentheses_need.hpp"
#include "python_trivia/token_queries.hpp"

namespace vesk::python_formatter {

using python_ast::PythonExpr;
using python_ast::PythonNodeRef;
using Need = ParenthesesNeed;
using Policy = ParenthesizePolicy;

namespace {

// Content is built with ParenthesesMode::Never, so any optional pair comes from the wrapper picked
// here: a group when the pair can be left out, otherwise plain parentheses on expansion.
FormatResult omit_or_expand(BufferRef& f, const PythonExpr& expr) {
  const FormatExprWithMode content = format_expr_with_mode(expr, ParenthesesMode::Never);
  if (can_omit_optional_parentheses(expr, context_of(f))) return format_optional_parentheses_group(f, content);
  return format_parenthesize_if_expands(f, content, true);
}

bool comment_inside_source_parentheses(const PythonExpr& expr, PythonNodeRef parent, CommentList trailing,
                                       const PythonFormatContext& context) {
  // The emptiness test must come first because `trailing.front()` is read below. It also spares
  // the token lookup for expressions without trailing comments.
  if (trailing.empty() || !is_parenthesized_in_source(expr, context)) return false;
  const std::optional<TextRange> parentheses = python_trivia::parenthesized_range(expr, parent, context.tokens);
  // The first comment decides. For `(a)  # c` the pair ends at offset 3 and the comment starts at
  // 5, so it is outside; for `(a  # c⏎)` it starts before the closing bracket, so it is inside.
  return parentheses && trailing.front().slice.start() < parentheses->end();
}

}  // namespace

// Decides in a fixed order, the first match winning: kept source parentheses, comments, need,
// enclosing brackets. The switch on `need` is reached only outside brackets, where a bare line
// break would end the statement.
FormatResult maybe_parenthesize_expression(BufferRef& f, const PythonExpr& expr, PythonNodeRef parent,
                                           ParenthesizePolicy policy) {
  const PythonFormatContext& context = context_of(f);
  const auto write = [&](ParenthesesMode mode) { return format_expr_maybe_parenthesized(f, expr, mode); };
  if (policy == Policy::KeepSource && is_parenthesized_in_source(expr, context)) {
    return write(ParenthesesMode::Always);
  }
  const LeadingDanglingTrailing own = context.comments->leading_dangling_trailing(PythonNodeRef::from_expr(expr));
  bool own_line_trailing = false;
  // Only own-line trailing comments force the pair here; end-of-line ones are weighed further
  // down, by nesting level and policy.
  for (const SourceComment& comment : own.trailing) own_line_trailing = own_line_trailing || comment.is_own_line();
  if (!own.leading.empty() || own_line_trailing) return write(ParenthesesMode::Always);
  const Need need = needs_parentheses(expr, parent, context);
  if (need == Need::Always) return write(ParenthesesMode::Always);
  const NodeLevel level = context.node_level;
  if (level.tag == NodeLevelTag::ParenthesizedExpression || level.expression_group()) {
    // The last argument is false for a huggable expression, whereas omit_or_expand passes true for
    // every expression.
    if (policy == Policy::IfBreaksPlainNested) {
      return format_parenthesize_if_expands(f, format_expr_with_mode(expr, ParenthesesMode::Never),
                                            !is_huggable_expression(expr, context));
    }
    // Source parentheses that hold an end-of-line comment of the expression
    // stay: without them the comment would stand past the enclosing node
    // and be attached elsewhere on the next pass.
    if (comment_inside_source_parentheses(expr, parent, own.trailing, context)) return write(ParenthesesMode::Always);
    return write(ParenthesesMode::Never);
  }
  // An expression that already nests as deep as the parser reads gets no
  // optional parentheses, and so must stay on one line.
  const bool roomy =
      is_parenthesized_in_source(expr, context) || has_room_at_statement_level(context, PythonNodeRef::from_expr(expr));
  // A lambda, so the flattened content is built only when a branch lacks room for a pair.
  const auto one_line = [&] { return write_on_one_line(f, format_expr_with_mode(expr, ParenthesesMode::Never)); };
  switch (need) {
    case Need::WhenMultiline:
      if (policy == Policy::IfComments) return write(ParenthesesMode::Never);
      // KeepSource also comes here, with no source parentheses left to keep, and may still gain a
      // pair; under BestFit the same policy adds none.
      return roomy ? omit_or_expand(f, expr) : one_line();
    case Need::BestFit:
      switch (policy) {
        case Policy::KeepSource:
        case Policy::IfComments: return write(ParenthesesMode::Never);
        case Policy::IfBreaksPlain:
        case Policy::IfBreaksPlainNested: return roomy ? omit_or_expand(f, expr) : one_line();
        // Leaves only the inner switch and continues with the best-fit steps below.
        case Policy::IfBreaks: break;
      }
      // Own-line comments have already returned, so whatever trails here sits at the end of a
      // line.
      if (!own.trailing.empty()) return write(ParenthesesMode::Always);
      if (!roomy) return one_line();
      {
        const formatter::GroupId id = formatter::new_group_id(f);
        // The scope and the best-fit group share one id, and the scope lives until the returned
        // call has finished, so the expression is formatted under this level.
        NodeLevelScope scope(f, NodeLevel::expression(id));
        return format_best_fit_parenthesize(f, format_expr_with_mode(expr, ParenthesesMode::Never), id);
      }
    case Need::Never:
    // Need::Always has returned before the switch; it is listed to keep the cases complete.
    case Need::Always: break;
  }
  return write(ParenthesesMode::Never);
}

}  // namespace vesk::python_formatter
