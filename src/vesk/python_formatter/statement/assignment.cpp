// Assignment, return, del and type alias statements; see assignment.hpp.
#include "python_formatter/statement/assignment.hpp"

#include "formatter/builders.hpp"
#include "python_ast/nodes.hpp"
#include "python_formatter/builders.hpp"
#include "python_formatter/comments/format_comments.hpp"
#include "python_formatter/expression/dispatch.hpp"
#include "python_formatter/expression/maybe_parenthesize.hpp"
#include "python_formatter/expression/parentheses_need.hpp"
#include "python_formatter/expression/tuple.hpp"
#include "python_formatter/other/type_params.hpp"
#include "python_formatter/statement/assignment_value.hpp"
#include "python_trivia/tokenizer.hpp"

namespace vesk::python_formatter {

using namespace formatter;  // NOLINT: builder vocabulary
using namespace python_ast;  // NOLINT: node records
using python_trivia::SimpleTokenKind;

namespace {

// Puts one space on each side of the operator. Statement functions call this only when they write
// the target themselves; when a target is handed to format_assignment_value, the operator goes
// with it.
FormatResult write_operator_gap(BufferRef& f, AssignmentOperator op) {
  const auto written = [op](BufferRef& g) { return format_assignment_operator(g, op); };
  return f.write({space(), written, space()});
}

// A target that splits at its own brackets, or a tuple, goes with the value.
bool has_own_brackets(const PythonExpr& target, const PythonFormatContext& context) {
  // Parentheses in the source turn the answer to false even for a tuple or bracketed target, so
  // the caller writes that target up front in Preserve mode and keeps them.
  return (target.is<ExprTuple>() || has_own_parentheses(target, context.comments.map()) != OwnBrackets::None) &&
         !context.is_parenthesized_in_source(target.range());
}

// Keeps a semicolon that follows the last top-level statement of a notebook cell, where it
// suppresses the cell's output. In every other case it writes nothing and still reports success,
// so callers can return its result directly.
FormatResult write_notebook_semicolon(BufferRef& f, PythonNodeRef statement, bool target_ok) {
  const PythonFormatContext& context = context_of(f);
  if (!context.options.is_notebook() || !context.node_level.is_last_top_level_statement() || !target_ok) return {};
  python_trivia::SimpleTokenizer tokenizer =
      python_trivia::SimpleTokenizer::starts_at(statement.range().end(), context.source);
  // The first token that is not whitespace, a continuation or a newline decides. For `x = 1 ;` the
  // space is skipped and the semicolon written; for `x = 1  # a;` the comment token ends the
  // search, so a semicolon inside a comment never counts.
  while (std::optional<python_trivia::SimpleToken> token = tokenizer.next_token()) {
    if (token->kind == SimpleTokenKind::Whitespace || token->kind == SimpleTokenKind::Continuation ||
        token->kind == SimpleTokenKind::Newline) {
      continue;
    }
    if (token->kind == SimpleTokenKind::Semi) return f.write({static_text(";")});
    return {};
  }
  return {};
}

// Formats a target between the first and the last of a chain, such as `b` in `a = b = c = v`. The
// order of the tests matters: comments are checked before the target's shape.
FormatResult format_middle_target(BufferRef& f, const PythonExpr& target) {
  const PythonFormatContext& context = context_of(f);
  const CommentsMap& comments = comments_of(f);
  const PythonNodeRef node = PythonNodeRef::from_expr(target);
  // A commented target keeps its source parentheses, even a tuple or one with its own brackets,
  // which would otherwise reach the Never mode below.
  if (comments.has_leading(node) || comments.has_trailing(node)) {
    return format_expr_maybe_parenthesized(f, target, ParenthesesMode::Preserve);
  }
  if (target.is<ExprTuple>() || has_own_parentheses(target, comments) != OwnBrackets::None ||
      target_splits_at_own_brackets(target, context)) {
    return format_expr_maybe_parenthesized(f, target, ParenthesesMode::Never);
  }
  // The surrounding builder supplies parentheses when the target expands, so the inner mode is
  // Never; preserving source parentheses here could give two pairs.
  return format_parenthesize_if_expands(f, format_expr_with_mode(target, ParenthesesMode::Never), true);
}

FormatResult format_delete_targets(BufferRef& f, const StmtDelete& statement) {
  JoinCommaSeparated join(f, statement.range.end());
  for (const PythonExpr& target : statement.targets) {
    // Preserve keeps parentheses around a single target, as in `del (a), b`, apart from the pair
    // the caller may add around the whole list.
    join.entry(target.range().end(), format_expr_with_mode(target, ParenthesesMode::Preserve));
  }
  return join.finish();
}

}  // namespace

// Decides which target is laid out together with the value. In `a = b = c = v`, `a` is written at
// once, `b` goes through the loop, and `c` is passed on with `v`. A lone target is passed on only
// if it has its own brackets.
FormatResult format_assign_stmt(BufferRef& f, const StmtAssign& statement) {
  const PythonNodeRef node = PythonNodeRef::of(statement);
  const NodeList<PythonExpr>& targets = statement.targets;
  // Must come before targets[0] is read.
  if (targets.empty()) return DocumentFormatError::syntax_error("Expected at least on assignment target");
  const PythonExpr& first = targets[0];
  FormatResult result;
  if (targets.size() == 1 && has_own_brackets(first, context_of(f))) {
    result = format_assignment_value(f, {TargetSide(&first), AssignmentOperator::Assign, statement.value, node});
  } else {
    if (result = format_expr_maybe_parenthesized(f, first, ParenthesesMode::Preserve); !result) return result;
    (void)write_operator_gap(f, AssignmentOperator::Assign);
    // Stops before the last target, which is left for the value's layout: two targets give no
    // pass, three give one, for index 1.
    for (size_t i = 1; i + 1 < targets.size(); ++i) {
      if (result = format_middle_target(f, targets[i]); !result) return result;
      (void)write_operator_gap(f, AssignmentOperator::Assign);
    }
    // The lone target and its operator are already written here, so none is passed; passing
    // targets.back() would write the same target twice.
    if (targets.size() == 1) {
      result = format_assignment_value(f, {std::nullopt, AssignmentOperator::Assign, statement.value, node});
    } else {
      result =
          format_assignment_value(f, {TargetSide(&targets.back()), AssignmentOperator::Assign, statement.value, node});
    }
  }
  if (!result) return result;
  // Only a single plain name qualifies: `x = 1;` may keep its semicolon, `x[0] = 1;` and `a = b =
  // 1;` do not.
  return write_notebook_semicolon(f, node, targets.size() == 1 && first.is<ExprName>());
}

// Follows the single-target path of a plain assignment: a target with its own brackets is laid out
// with the value, any other is written first together with its operator.
FormatResult format_aug_assign_stmt(BufferRef& f, const StmtAugAssign& statement) {
  const PythonNodeRef node = PythonNodeRef::of(statement);
  const AssignmentOperator op = augmented(statement.op);
  FormatResult result;
  if (has_own_brackets(*statement.target, context_of(f))) {
    result = format_assignment_value(f, {TargetSide(statement.target), op, statement.value, node});
  } else {
    if (result = format_expr_maybe_parenthesized(f, *statement.target, ParenthesesMode::Preserve); !result) {
      return result;
    }
    (void)write_operator_gap(f, op);
    result = format_assignment_value(f, {std::nullopt, op, statement.value, node});
  }
  if (!result) return result;
  return write_notebook_semicolon(f, node, statement.target->is<ExprName>());
}

// After the target and colon, the annotation either plays the target's part beside the value, is
// written before the operator, or, with no value, takes the value's place.
FormatResult format_ann_assign_stmt(BufferRef& f, const StmtAnnAssign& statement) {
  const PythonNodeRef node = PythonNodeRef::of(statement);
  const PythonFormatContext& context = context_of(f);
  const PythonExpr& annotation = *statement.annotation;
  const bool always = needs_parentheses(annotation, node, context) == ParenthesesNeed::Always;
  if (FormatResult result = format_expr_maybe_parenthesized(f, *statement.target, ParenthesesMode::Preserve);
      !result) {
    return result;
  }
  (void)f.write({static_text(":"), space()});
  FormatResult result;
  if (statement.value != nullptr) {
    // An annotation that always needs parentheses is kept out of this path, because only the
    // branch below can request them.
    if (!always && annotation_is_splittable(annotation, context)) {
      result =
          format_assignment_value(f, {TargetSide(&annotation), AssignmentOperator::Assign, statement.value, node});
    } else {
      const CommentsMap& comments = comments_of(f);
      const PythonNodeRef annotation_node = PythonNodeRef::from_expr(annotation);
      // A comment runs to the end of its line, so without parentheses around a commented
      // annotation the line break after it would end the statement early.
      const bool parenthesize = always || comments.has_leading(annotation_node) || comments.has_trailing(annotation_node);
      if (result = format_expr_maybe_parenthesized(f, annotation,
                                                   parenthesize ? ParenthesesMode::Always : ParenthesesMode::Never);
          !result) {
        return result;
      }
      (void)write_operator_gap(f, AssignmentOperator::Assign);
      result = format_assignment_value(f, {std::nullopt, AssignmentOperator::Assign, statement.value, node});
    }
  } else if (always) {
    result = format_expr_maybe_parenthesized(f, annotation, ParenthesesMode::Always);
  } else {
    // With no target passed, the operator is not written, so `x: int` gains no equals sign.
    result = format_assignment_value(f, {std::nullopt, AssignmentOperator::Assign, &annotation, node});
  }
  if (!result) return result;
  return write_notebook_semicolon(f, node, statement.target->is<ExprName>());
}

FormatResult format_return_stmt(BufferRef& f, const StmtReturn& statement) {
  (void)f.write({static_text("return")});
  if (statement.value == nullptr) return {};
  (void)f.write({space()});
  const PythonExpr& value = *statement.value;
  // A tuple with leading comments skips this path and is laid out like an assigned value instead.
  if (const auto* tuple = value.as<ExprTuple>();
      tuple != nullptr && !comments_of(f).has_leading(PythonNodeRef::from_expr(value))) {
    return format_tuple_node(f, *tuple, TupleMode::TupleOptionalPair);
  }
  // Assign only fills the field: with no target there is no operator to print.
  return format_assignment_value(f, {std::nullopt, AssignmentOperator::Assign, &value, PythonNodeRef::of(statement)});
}

FormatResult format_delete_stmt(BufferRef& f, const StmtDelete& statement) {
  const PythonNodeRef node = PythonNodeRef::of(statement);
  (void)f.write({static_text("del"), space()});
  // `del` alone is not valid Python, so the parentheses are written even without targets, and they
  // also hold any dangling comments.
  if (statement.targets.empty()) {
    const CommentList dangling = comments_of(f).dangling(node);
    const auto comments = [dangling](BufferRef& g) { return format_dangling_comments(g, dangling); };
    (void)f.write({static_text("(")});
    if (FormatResult result = format_block_indent(f, comments, BlockIndentMode::Block); !result) return result;
    return f.write({static_text(")")});
  }
  if (statement.targets.size() == 1) {
    return maybe_parenthesize_expression(f, statement.targets[0], node, ParenthesizePolicy::IfBreaks);
  }
  const auto targets = [&statement](BufferRef& g) { return format_delete_targets(g, statement); };
  // Two or more targets share one pair of parentheses, added only when the list expands.
  return format_parenthesize_if_expands(f, targets, true);
}

FormatResult format_type_alias_stmt(BufferRef& f, const StmtTypeAlias& statement) {
  const PythonNodeRef node = PythonNodeRef::of(statement);
  (void)f.write({static_text("type"), space()});
  if (FormatResult result = format_expr_maybe_parenthesized(f, *statement.name, ParenthesesMode::Preserve); !result) {
    return result;
  }
  const PythonExpr& value = *statement.value;
  // Walrus and yield expressions cannot stand bare after the equals sign, so these values keep
  // their source parentheses and bypass the shared value layout. The type parameters then have to
  // be written here.
  if (value.is<ExprNamed>() || value.is<ExprAwait>() || value.is<ExprYield>() || value.is<ExprYieldFrom>()) {
    if (statement.type_params != nullptr) {
      if (FormatResult result = format_type_params(f, *statement.type_params); !result) return result;
    }
    (void)write_operator_gap(f, AssignmentOperator::Assign);
    return format_expr_maybe_parenthesized(f, value, ParenthesesMode::Preserve);
  }
  if (statement.type_params != nullptr) {
    // The name is already written, so in `type A[T] = v` the part `[T]` acts as the target,
    // letting one layout weigh breaks in the type parameters against breaks in the value.
    return format_assignment_value(f,
                                   {TargetSide(statement.type_params), AssignmentOperator::Assign, &value, node});
  }
  (void)write_operator_gap(f, AssignmentOperator::Assign);
  return format_assignment_value(f, {std::nullopt, AssignmentOperator::Assign, &value, node});
}

}  // namespace vesk::python_formatter
