// `template_parser.parse_template`, and the conversion of a template parse
// error into the raised exception with its `diagnostic`.
#pragma once

#include <string_view>

#include "template_parser/builder/template_parse_error.hpp"
#include "zarvo_core_py/py_error.hpp"

namespace zarvo::py {

// Adds `parse_template` to `module` (and to its `__all__`).
PyStatus add_parse_template_function(PyObject* module);

// A SyntaxError (syntax kinds) or ValueError (value kind) whose message is
// the error's display text and whose `diagnostic` holds its positions; a
// SyntaxError is also located in `source`, the parsed text.
PyErrorValue template_parse_exception(const template_parser::TemplateParseError& error, std::string_view source);

}  // namespace zarvo::py
