// Writing one statement of any kind.
//
// `format_stmt` writes what every statement shares (leading comments,
// source positions when the source map is on, trailing comments) and
// hands the layout to the rule of the statement's kind. `import`,
// `from ... import`, `global`, `nonlocal`, `pass`, `break`, `continue` and
// IPython escape commands are laid out here; every other kind is written
// as its source text until its own rule exists (statement/source_copy.hpp).
#pragma once

#include "python_ast/statement.hpp"
#include "python_formatter/context.hpp"

namespace vesk::python_formatter {

FormatResult format_stmt(BufferRef& f, const python_ast::PythonStmt& statement);

}  // namespace vesk::python_formatter
