// Assignment expressions, starred expressions, slices and conditional
// expressions.
//
// A slice gets blanks around its colons unless every bound is simple (a
// name or a literal, after unary operators other than `not`): `x[a:b]`,
// `x[a + 1 :]`, `x[: f(y)]`. A chain `a if b else c if d else e` breaks as
// one group before every `if` and `else`; a parenthesized inner
// conditional keeps its own group.
#pragma once

#include <cstdint>

#include "python_ast/expression.hpp"
#include "python_formatter/context.hpp"

namespace vesk::python_formatter {

enum class IfLayout : uint8_t { Default = 0, Nested = 1 };

FormatResult format_expr_named(BufferRef& f, const python_ast::ExprNamed& node);
FormatResult format_expr_starred(BufferRef& f, const python_ast::ExprStarred& node);
FormatResult format_expr_slice(BufferRef& f, const python_ast::ExprSlice& node);
FormatResult format_expr_if(BufferRef& f, const python_ast::ExprIf& node, IfLayout layout);

// A bound that keeps a slice's colons unspaced.
bool is_simple_slice_bound(const python_ast::PythonExpr* bound);

}  // namespace vesk::python_formatter
