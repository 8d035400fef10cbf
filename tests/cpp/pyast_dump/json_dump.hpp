// A plain typed JSON dump of a parsed Python tree, for the differential
// test against CPython and for developers.
//
// Every node is an object with "_type" (the variant name of our tree) and
// "range" ([start, end] in bytes), then its fields under our field names.
// Ints are text ({"small": "12"} or {"big": "0x..."}), floats are hex text,
// and texts are JSON strings with every non-ASCII character escaped as
// \uXXXX, so surrogate code points survive. Trees deeper than the writer's
// limit are cut with {"_type": "TooDeep"}.
#pragma once

#include <string>

#include "python_parser/parse_options.hpp"

namespace pyast_dump {

void write_module(std::string& out, const vesk::python_ast::PythonModule& module);
void write_errors(std::string& out, const std::vector<vesk::python_parser::PythonParseError>& errors);
void write_json_string(std::string& out, std::string_view text);

}  // namespace pyast_dump
