// The argument list of a call (also a class's base list): its brackets,
// its comments and its comma-separated entries.
//
// An empty list keeps the comments inside its brackets. A lone argument is
// written with the parentheses it has of its own (`f((a))` keeps the inner
// pair; the call's own brackets say nothing, since the argument stands
// directly inside them); other arguments keep their source parentheses,
// and keywords and positional arguments stay in source order. With preview
// off, only a lone multi-line triple-quoted string that opens on the
// bracket's line hugs the brackets, and only without a magic trailing
// comma.
#pragma once

#include "python_ast/expression.hpp"
#include "python_formatter/context.hpp"

namespace vesk::python_formatter {

FormatResult format_arguments(BufferRef& f, const python_ast::Arguments& arguments);

FormatResult format_argument_list_content(BufferRef& f, const python_ast::Arguments& arguments);

bool arguments_can_hug(const python_ast::Arguments& arguments, const PythonFormatContext& context);

// Whether a second `)` follows the lone argument (commas and trivia
// passed) before `end`, the end of the argument list.
bool single_argument_has_own_parentheses(const python_ast::PythonExpr& argument, TextSize end,
                                         const PythonFormatContext& context);
// The same test from `argument_end`, for any lone argument (a pattern too).
bool two_closing_parentheses_follow(TextSize argument_end, TextSize end, const PythonFormatContext& context);

}  // namespace vesk::python_formatter
