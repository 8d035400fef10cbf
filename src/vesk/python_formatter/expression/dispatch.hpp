// The one entry every expression is written through, and the dispatch to
// the rule of each kind.
//
// `format_expr_maybe_parenthesized` keeps the parentheses an expression has
// in the source (one pair however many there are), or writes or omits
// them as the caller demands, and places the expression's comments inside
// or outside them as they stand in the source. `format_expr` writes the
// expression bare: its leading comments, its kind's layout, its trailing
// comments. Parentheses the source does not have are added elsewhere (the
// layouts of maybe_parenthesize.hpp); this file only keeps or forces them.
#pragma once

#include <cstdint>

#include "python_ast/expression.hpp"
#include "python_formatter/context.hpp"

namespace vesk::python_formatter {

enum class ParenthesesMode : uint8_t { Preserve = 0, Always = 1, Never = 2 };

FormatResult format_expr_maybe_parenthesized(BufferRef& f, const python_ast::PythonExpr& expr, ParenthesesMode mode);

FormatResult format_expr(BufferRef& f, const python_ast::PythonExpr& expr);

// The expression with its own parentheses kept as the source has them.
inline FormatResult write_preserve(BufferRef& f, const python_ast::PythonExpr& expr) {
  return format_expr_maybe_parenthesized(f, expr, ParenthesesMode::Preserve);
}

// The kind's layout between two given comment lists instead of the node's
// own; used inside source parentheses that carry comments.
FormatResult format_expr_with_inner_comments(BufferRef& f, const python_ast::PythonExpr& expr,
                                             CommentList leading, CommentList trailing);

// The kind's layout alone, without the node's leading and trailing
// comments (its dangling comments are the layout's).
FormatResult format_expr_layout(BufferRef& f, const python_ast::PythonExpr& expr);

// An expression with a mode, as content for the layout builders.
struct FormatExprWithMode {
  const python_ast::PythonExpr* expr;
  ParenthesesMode mode;
  FormatResult fmt(BufferRef& f) const { return format_expr_maybe_parenthesized(f, *expr, mode); }
};
inline FormatExprWithMode format_expr_with_mode(const python_ast::PythonExpr& expr, ParenthesesMode mode) {
  return {&expr, mode};
}

// With preview on: a collection display, possibly under `*`.
bool is_huggable_expression(const python_ast::PythonExpr& expr, const PythonFormatContext& context);

}  // namespace vesk::python_formatter
