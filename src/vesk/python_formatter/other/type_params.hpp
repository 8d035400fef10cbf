// Type parameter lists (`[T: int = str, *Ts, **P]`) of classes, functions
// and type aliases: a bracketed comma-separated list that breaks one
// parameter per line with a trailing comma. A comment after a `*` or `**`
// prefix is written right after that prefix.
#pragma once

#include "python_ast/pattern.hpp"
#include "python_formatter/context.hpp"

namespace vesk::python_formatter {

FormatResult format_type_params(BufferRef& f, const python_ast::TypeParams& type_params);

}  // namespace vesk::python_formatter
