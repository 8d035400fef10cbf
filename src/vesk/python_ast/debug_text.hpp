// The one-line debug text of expressions and the records below them.
//
// A structural rendering that names every record, field and variant, e.g.
//   Name(ExprName { node_index: NodeIndex(None), range: 0..1, id: Name("x"), ctx: Load })
// Records print "Name { field: value, ... }" in declaration order, unions
// "Variant(payload)", optional fields "None" / "Some(...)", lists "[a, b]",
// texts quoted with escapes, bytes as decimal lists, floats in their
// shortest round-trip digits. The walk is iterative (an explicit stack), so
// any depth is safe. It reads the tree only, except that it fills the
// joined-text cell of a concatenated string it prints.
#pragma once

#include <string>
#include <string_view>

#include "python_ast/nodes.hpp"

namespace vesk::python_ast {

// Appends the debug text of `expr` to `out`.
void debug_expr(const PythonExpr& expr, std::string& out);
std::string debug_expr(const PythonExpr& expr);

// The renderings of single values, for other debug texts that share them.
// A text in double quotes with \t \r \n \\ \" \0 escapes and \u{hex} for
// grapheme extenders (U+0300 and above) and unprintable characters.
void debug_quoted_text(std::string_view text, std::string& out);
// NaN, inf, -inf, or the shortest round-trip digits: exponent form ("1e16",
// "1.5e-5") when the magnitude is at least 1e16 or non-zero below 1e-4,
// else positional with at least one fractional digit ("1.0", "0.0001").
void debug_float(double value, std::string& out);
void debug_number(const Number& number, std::string& out);

}  // namespace vesk::python_ast
