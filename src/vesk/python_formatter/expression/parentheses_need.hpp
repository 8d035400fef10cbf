// Whether an expression wants parentheses that the source does not have,
// and whether it can do without optional ones.
//
// `needs_parentheses` answers per kind and parent (never, always, when the
// expression runs over several lines, or only if they make a simple
// expression fit). Its rules descend through unparenthesized callees,
// values and operands, as deep as a chain of calls, attributes, subscripts
// and unary operators; the descent is a loop. The chain's fluency is asked
// once, at the chain's outermost link: links further left are never fluent
// when that one is not. The kinds that turn an inner answer (a `yield`'s
// best fit becomes never; a return annotation's subscript) only ever turn
// a best fit, so the deepest such turn that applies is the one kept.
//
// `can_omit_optional_parentheses` scans the expression in source order on
// an explicit stack, without entering brackets, and counts the operators
// of the loosest binding level: optional parentheses can be left out when
// there is at most one of them and the first or last operand brings
// brackets of its own to split in.
#pragma once

#include <cstdint>

#include "python_ast/expression.hpp"
#include "python_ast/node_kind.hpp"
#include "python_formatter/context.hpp"

namespace vesk::python_formatter {

enum class ParenthesesNeed : uint8_t { WhenMultiline = 0, Always = 1, BestFit = 2, Never = 3 };
enum class OwnBrackets : uint8_t { Empty = 0, NonEmpty = 1, None = 2 };

// Binding levels, larger = looser.
enum class ChainPrecedence : uint8_t {
  None = 0,
  Attribute = 1,
  Exponential = 2,
  BitwiseInversion = 3,
  Multiplicative = 4,
  Additive = 5,
  Shift = 6,
  BitwiseAnd = 7,
  BitwiseXor = 8,
  BitwiseOr = 9,
  Comparator = 10,
  BooleanOperation = 11,
  Conditional = 12,
};

ChainPrecedence operator_precedence(python_ast::Operator op);

ParenthesesNeed needs_parentheses(const python_ast::PythonExpr& expr, python_ast::PythonNodeRef parent,
                                  const PythonFormatContext& context);

bool can_omit_optional_parentheses(const python_ast::PythonExpr& expr, const PythonFormatContext& context);

OwnBrackets has_own_parentheses(const python_ast::PythonExpr& expr, const CommentsMap& comments);

bool is_annotation_of_parent(TextRange expr, python_ast::PythonNodeRef parent);

// Any leading, dangling or trailing comment.
bool has_comments(python_ast::PythonNodeRef node, const CommentsMap& comments);

}  // namespace vesk::python_formatter
