// An expression standing alone as a statement.
//
// An addition, subtraction, shift, `|` or `^` may get parentheses that
// appear only when it breaks (and keeps the ones it has); every other value
// keeps exactly the parentheses of the source. In a notebook, the module's
// last statement keeps a `;` that follows it, which hides the cell's
// output.
#pragma once

#include "python_ast/statement.hpp"
#include "python_formatter/context.hpp"

namespace vesk::python_formatter {

FormatResult format_expr_stmt(BufferRef& f, const python_ast::StmtExpr& statement);

}  // namespace vesk::python_formatter
