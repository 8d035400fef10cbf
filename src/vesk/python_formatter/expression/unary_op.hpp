// Unary operations: `-x`, `+x`, `~x`, `not x`.
//
// The operator is written directly before its operand (one blank after
// `not` only); a comment right after the operator trails it, and a leading
// comment of the operand that stands outside the operand's parentheses
// puts the operand on a new line (so does a comment after the operator). A `**` operand always gets parentheses:
// `-x**2` reads as `-(x**2)` and is written so; the parentheses decisions
// count that pair as the source's, so a second pass decides the same.
#pragma once

#include "python_ast/expression.hpp"
#include "python_formatter/context.hpp"

namespace vesk::python_formatter {

FormatResult format_expr_unary_op(BufferRef& f, const python_ast::ExprUnaryOp& node);

// Whether `value`, parenthesized in the source, has a leading comment
// before the outermost pair around it inside `parent`. Such a value of
// `await` or `yield` starts a line of its own after the keyword, so the
// keyword's expression needs brackets around it. (A value without source
// parentheses gets a pair for its comments.)
bool comments_before_source_parentheses(const python_ast::PythonExpr& value, python_ast::PythonNodeRef parent,
                                        const PythonFormatContext& context);

// Whether the operand has a leading comment outside its source parentheses
// (any leading comment when it has none).
bool operand_comments_outside_parentheses(const python_ast::ExprUnaryOp& node, const PythonFormatContext& context);

// Whether the operand is written in parentheses: those of the source, or
// the pair a `**` operand gets.
bool unary_operand_parenthesized(const python_ast::ExprUnaryOp& node, const PythonFormatContext& context);

}  // namespace vesk::python_formatter
