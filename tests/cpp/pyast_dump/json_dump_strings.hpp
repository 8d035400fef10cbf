// The JSON of string-like expressions for the dump tool: the parts of a
// string, bytes, f-string or t-string value, with every f-/t-string
// element. Texts are JSON strings; a text that holds a surrogate code point
// also gets "code_points" (the list of its code points), because a JSON
// reader joins an escaped surrogate pair into one character while a Python
// string keeps the two.
#pragma once

#include <functional>
#include <string>

#include "python_ast/nodes.hpp"

namespace pyast_dump {

// Writes `"parts":[...]` for a string-like expression `e`; `expr` writes a
// nested expression (the expressions of replacement fields).
void write_string_parts(std::string& out, const vesk::python_ast::PythonExpr& e,
                        const std::function<void(const vesk::python_ast::PythonExpr&)>& expr);

}  // namespace pyast_dump
