// Whether a string-like literal can be written on one line, and whether a
// node or anything below it carries a comment.
//
// A string is multi-line when one of its parts holds a line break that must
// be reproduced: a triple-quoted plain or bytes part spanning lines, a
// literal piece of a triple-quoted f- or t-string spanning lines, or a
// replacement field holding a comment or a line break in its debug text
// (`f"{x=⏎}"`). A line break inside a replacement field's expression does
// not count by itself.
//
// `contains_comments` asks the comments map for the node and, failing
// that, for every node below it, walking on an explicit stack with the
// children the comment collection uses; it stops at the first hit.
#pragma once

#include "python_ast/expression.hpp"
#include "python_ast/node_kind.hpp"
#include "python_formatter/context.hpp"

namespace vesk::python_formatter {

// False for an expression that is not string-like.
bool is_multiline_string(const python_ast::PythonExpr& expr, const PythonFormatContext& context);

bool interpolated_elements_multiline(python_ast::NodeList<python_ast::InterpolatedStringElement> elements,
                                     const PythonFormatContext& context, bool not_triple);

bool contains_comments(const CommentsMap& comments, python_ast::PythonNodeRef node);

// A string, bytes, f-string or t-string literal of more than one part.
bool is_implicit_concatenation(const python_ast::PythonExpr& expr);
// A string, bytes, f-string or t-string literal.
bool is_string_like(const python_ast::PythonExpr& expr);

}  // namespace vesk::python_formatter
