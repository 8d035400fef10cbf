// Deep copy of an expression tree into an arena.
//
// The copy shares nothing with the source: every child node, list, text and
// byte sequence is copied into `arena` (which may be the source's own arena
// or another one), and the joined-text cell of a concatenated string is
// rebound to it, keeping its text when already computed. The walk is
// iterative, so any depth is safe.
#pragma once

#include "python_ast/nodes.hpp"

namespace vesk::python_ast {

PythonExpr* copy_expr(const PythonExpr& source, Arena& arena);

}  // namespace vesk::python_ast
