// Turns a match pattern into the expression written the same way, for the
// places where the tree must hold an expression but a pattern was parsed
// (after an error was recorded there): a mapping key, a class name, an
// operand of a complex literal.
#pragma once

#include "python_ast/nodes.hpp"

namespace vesk::python_parser {

// Names, stars and lists get the store context; `p as n` becomes an empty
// name in the invalid context over the pattern. Recurses over the pattern,
// whose depth the parser's nesting budget bounds.
python_ast::PythonExpr pattern_to_expression(python_ast::Arena& arena, const python_ast::PythonPattern& pattern);

}  // namespace vesk::python_parser
