// The value after `=`, an augmented operator, `return` or `type X =`, and
// in the target form the last target in front of the operator.
//
// The layouts follow one principle: a value that cannot be split (a name,
// a number, a one-line string) gets parentheses only when they make it
// fit, and its end-of-line comment then moves inside them; a value that
// can be split (a call, a subscript, a list) splits at its own brackets
// before the whole value is parenthesized. Where several layouts are
// possible the printer picks the first that fits among best-fitting
// variants; the target, the value and the comments are formatted once
// and re-emitted in every variant (their comments are marked unformatted
// again before each variant writes them).
//
// Joined forms of implicitly concatenated strings and of f-strings whose
// replacement fields span lines are chosen by the string rules; until
// those exist such values take the plain layouts.
#pragma once

#include <cstdint>
#include <variant>

#include "python_ast/statement.hpp"
#include "python_formatter/context.hpp"

namespace vesk::python_formatter {

// 0..12: an augmented assignment with that operator; 13: `=`.
enum class AssignmentOperator : uint8_t { Assign = 13 };
inline AssignmentOperator augmented(python_ast::Operator op) { return static_cast<AssignmentOperator>(op); }

// What stands in front of the operator: an expression or a type alias's
// type parameters.
using TargetSide = std::variant<const python_ast::PythonExpr*, const python_ast::TypeParams*>;

struct AssignmentValue {
  std::optional<TargetSide> target;  // none: the value alone
  AssignmentOperator op = AssignmentOperator::Assign;
  const python_ast::PythonExpr* value = nullptr;
  python_ast::PythonNodeRef statement;
};

FormatResult format_assignment_value(BufferRef& f, const AssignmentValue& request);

FormatResult format_assignment_operator(BufferRef& f, AssignmentOperator op);

// Whether the expression splits at brackets of its own: a subscript, a
// call with arguments, an attribute whose value has brackets (or holds
// such a link further left). A loop over the chain.
bool target_splits_at_own_brackets(const python_ast::PythonExpr& expr, const PythonFormatContext& context);

// Whether an annotation has a place where it can break. A loop over chains
// of single children.
bool annotation_is_splittable(const python_ast::PythonExpr& expr, const PythonFormatContext& context);

}  // namespace vesk::python_formatter
