// `{{ … }}` written where the template reads Python.
//
// A computed value (`c-title="{{ t }}"`, `cond="{{ a }}"`, an iterable
// `x in {{ xs }}`) is Python already, and `{{ t }}` read as Python is a set
// holding a set: valid, but it fails on every render, since a set is not
// hashable. The Python backend refuses such a value with a message naming
// what to write instead: the expression without the braces.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "python_ast/nodes.hpp"

namespace zarvo::template_parser {

// The refusal of `expr` when it is a set display whose only item is a set
// or dict display or comprehension, else nothing. Its ranges are offsets
// into `text` plus `prefix` (the bytes of the wrapper it was parsed in).
std::optional<std::string> template_braces_refusal(const vesk::python_ast::PythonExpr& expr, std::string_view text,
                                                   uint32_t prefix);

}  // namespace zarvo::template_parser
