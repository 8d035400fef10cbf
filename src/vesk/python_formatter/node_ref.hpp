// An expression's node reference, as the comment placement and the
// parenthesis rules key nodes: `ref(expr)`.
#pragma once

#include "python_ast/node_kind.hpp"

namespace vesk::python_formatter {

inline python_ast::PythonNodeRef ref(const python_ast::PythonExpr& expr) {
  return python_ast::PythonNodeRef::from_expr(expr);
}

}  // namespace vesk::python_formatter
