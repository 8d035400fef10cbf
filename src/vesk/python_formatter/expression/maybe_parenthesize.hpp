// Parentheses at a statement or clause position: kept from the source,
// added only when the expression breaks, added by best fit, or left out.
//
// `maybe_parenthesize_expression` chooses from the caller's policy, the
// expression's comments (a leading or own-line trailing comment always
// gets brackets) and the advice of parentheses_need.hpp. Inside brackets
// that are already there (the node level says so) no second, optional pair
// is added, except with IfBreaksPlainNested, and source parentheses go
// unless they hold an end-of-line comment of the expression.
#pragma once

#include <cstdint>

#include "python_ast/expression.hpp"
#include "python_ast/node_kind.hpp"
#include "python_formatter/context.hpp"

namespace vesk::python_formatter {

enum class ParenthesizePolicy : uint8_t {
  KeepSource = 0,           // source parentheses stay; otherwise only where a multi-line layout needs them
  IfBreaks = 1,             // when the expression breaks; simple expressions by best fit
  IfComments = 2,           // only for comments, or where the expression always needs them
  IfBreaksPlain = 3,        // like IfBreaks, simple expressions with conditional parentheses
  IfBreaksPlainNested = 4,  // like IfBreaksPlain, also inside enclosing parentheses
};

FormatResult maybe_parenthesize_expression(BufferRef& f, const python_ast::PythonExpr& expr,
                                           python_ast::PythonNodeRef parent, ParenthesizePolicy policy);

}  // namespace vesk::python_formatter
