// The re-layout of one Python expression with the module's own Python
// formatter: the expression is wrapped in a small module ("x((" n e n "))"
// n), formatted and printed, cut back out, and proven unchanged (the same
// comparison form of its syntax tree and the same comments at the same
// places). An expression that carries a formatter suppression comment comes
// back as written.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "python_parser/python_parse.hpp"
#include "template_formatter/format_error.hpp"
#include "template_formatter/projection/python_comments.hpp"

namespace zarvo::template_formatter {

// The text with its lines' common indentation removed (line endings made
// "\n", leading and trailing line feeds dropped).
std::string dedent_block(std::string_view text);

bool has_format_pragma(std::string_view text, const vesk::python_parser::PythonTokens& tokens);

// Every comment of the parse, in token order, placed by its neighbours.
std::vector<PythonCommentPlace> collect_expression_comments(std::string_view text,
                                                           const vesk::python_parser::ParsedPython& parsed);

// Whether the text parses as a Python expression whose comments carry a
// formatter suppression comment.
bool check_python_expression(std::string_view text);

// The re-laid-out expression (lines joined by "\n") within `width` columns.
FormatResult<std::string> format_python_expression(std::string_view text, uint64_t width, std::string_view newline);

}  // namespace zarvo::template_formatter
