// Lambdas: the parameter list without brackets, and the body's layout.
//
// The parameter list never breaks unless it carries comments; a trailing
// comma is kept exactly when the source has one. A comment after the colon
// gives the body parentheses of its own, so that the comment stays inside
// them. A body that is a call or a subscript first tries to stay flat, then
// to break inside its own brackets, then gets parentheses of its own; its
// content is formatted once for the three tries. Other bodies break inside
// their own brackets or get parentheses only when they break.
#pragma once

#include <cstdint>

#include "python_ast/expression.hpp"
#include "python_formatter/context.hpp"

namespace vesk::python_formatter {

enum class LambdaLayout : uint8_t { Default = 0, BodyFitsExpanded = 1 };

FormatResult format_expr_lambda(BufferRef& f, const python_ast::ExprLambda& node, LambdaLayout layout);

// With the lambda's leading and trailing comments.
FormatResult format_lambda_node(BufferRef& f, const python_ast::ExprLambda& node, LambdaLayout layout);

}  // namespace vesk::python_formatter
