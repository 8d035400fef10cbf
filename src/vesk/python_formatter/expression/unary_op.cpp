// Unary operations; see unary_op.hpp.
#include "python_formatter/expression/unary_op.hpp"

#include <algorithm>

#include "formatter/builders.hpp"
#include "python_formatter/comments/format_comments.hpp"
#include "python_formatter/expression/chain_layout.hpp"
#include "python_formatter/expression/dispatch.hpp"
#include "python_formatter/expression/nesting_room.hpp"
#include "python_trivia/token_queries.hpp"

namespace vesk::python_formatter {

using namespace formatter;  // NOLINT: builder vocabulary
using namespace python_ast;  // NOLINT: node records

namespace {

std::string_view operator_text(UnaryOperator op) {
  switch (op) {
    case UnaryOperator::Invert: return "~";
    case UnaryOperator::Not: return "not";
    case UnaryOperator::UAdd: return "+";
    case UnaryOperator::USub: return "-";
  }
  // Reached only for a value outside the four enumerators; it gives the function a result on that
  // path too.
  return "-";
}

}  // namespace

bool comments_before_source_parentheses(const PythonExpr& value, PythonNodeRef parent,
                                        const PythonFormatContext& context) {
  const CommentList leading = context.comments->leading(PythonNodeRef::from_expr(value));
  // Without a source pair there is no position to compare the comments with, so the token lookup
  // below is skipped.
  if (leading.empty() || !is_parenthesized_in_source(value, context)) return false;
  const std::optional<TextRange> parentheses = python_trivia::parenthesized_range(value, parent, context.tokens);
  if (!parentheses) return false;
  // Offsets decide: in `not`, newline, `# c`, newline, `(a)`, a leading comment at 4 lies before
  // the parenthesis at 8 and counts. One written after the opening parenthesis has a larger offset
  // and does not.
  return std::any_of(leading.begin(), leading.end(),
                     [&](const SourceComment& comment) { return comment.slice.start() < parentheses->start(); });
}

bool operand_comments_outside_parentheses(const ExprUnaryOp& node, const PythonFormatContext& context) {
  const PythonExpr& operand = *node.operand;
  if (!is_parenthesized_in_source(operand, context)) {
    return !context.comments->leading(PythonNodeRef::from_expr(operand)).empty();
  }
  return comments_before_source_parentheses(operand, PythonNodeRef::of(node), context);
}

bool unary_operand_parenthesized(const ExprUnaryOp& node, const PythonFormatContext& context) {
  // The cast gives null for an operand that is not a binary operation, so the operator is read
  // only after the null test.
  const auto* binary = node.operand->as<ExprBinOp>();
  return (binary != nullptr && binary->op == Operator::Pow) || is_parenthesized_in_source(*node.operand, context);
}

FormatResult format_expr_unary_op(BufferRef& f, const ExprUnaryOp& node) {
  const PythonFormatContext& context = context_of(f);
  if (FormatResult result = f.write({static_text(operator_text(node.op))}); !result) return result;
  const CommentList dangling = context.comments->dangling(PythonNodeRef::of(node));
  // Comments dangling on the node are written as trailing comments of the operator, which is why
  // this comes before any break, blank or operand.
  if (FormatResult result = format_trailing_comments(f, dangling); !result) return result;
  const PythonExpr& operand = *node.operand;
  const auto* binary = operand.as<ExprBinOp>();
  // A power operand gets parentheses of its own, unless a chain of them
  // (`-x**-x**...`) would print deeper than the parser reads.
  const bool power = binary != nullptr && binary->op == Operator::Pow &&
                     (is_parenthesized_in_source(operand, context) || has_room(context_of(f), operand));
  // A comment after the operator ends its line: the operand follows on
  // the next one, where a second pass finds it again. Comments before a
  // power operand go inside the parentheses it gets.
  if (!dangling.empty() || (!power && operand_comments_outside_parentheses(node, context))) {
    // A comment runs to the end of its line, so an operand written on the same line would become
    // part of it.
    f.write_element(FormatElement::line(LineMode::Hard));
  } else if (node.op == UnaryOperator::Not) {
    // Without the blank `not x` would turn into the name `notx`; the symbol operators need none.
    f.write_element(FormatElement::space());
  }
  // This is the power operand with neither source parentheses nor room for a new pair. With no
  // brackets of its own to break inside, it is written on one line.
  if (binary != nullptr && binary->op == Operator::Pow && !power) {
    return write_on_one_line(f, format_expr_with_mode(operand, ParenthesesMode::Preserve));
  }
  // The scope object has to be named and stay alive until the operand is formatted. For `-x**2`
  // the flag is true and the mode below is Always, giving `-(x**2)`; for `-(x**2)` the mode is the
  // same but the flag is false, since the pair is already in the source.
  const AddedParenthesesScope added(f, power && !is_parenthesized_in_source(operand, context));
  return format_expr_maybe_parenthesized(f, operand, power ? ParenthesesMode::Always : ParenthesesMode::Preserve);
}

}  // namespace vesk::python_formatter
