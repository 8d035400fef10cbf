// Class and function definitions: the decorators, one per line, then one
// clause whose header holds the name, the type parameters and the bases
// or the parameters and the return annotation.
//
// A comment directly above a definition stays directly above it; one
// separated from it by a blank line gets the full separation (two empty
// lines at top level, one in a block, fewer in stubs). The same holds for
// the first own-line comment after the definition's body. `class A():`
// loses its empty brackets. A decorator line ending in `fmt: skip` (or
// `fmt: off`) is kept as written.
#pragma once

#include "python_ast/statement.hpp"
#include "python_formatter/context.hpp"

namespace vesk::python_formatter {

FormatResult format_class_def(BufferRef& f, const python_ast::StmtClassDef& statement);
FormatResult format_function_def(BufferRef& f, const python_ast::StmtFunctionDef& statement);

}  // namespace vesk::python_formatter
