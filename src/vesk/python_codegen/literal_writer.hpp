// Writers of the literal pieces of generated source: string and bytes
// parts, the literal text of interpolated strings, and numbers. Used by the
// generator (generator.cpp); each appends to one output text.
#pragma once

#include <string>
#include <string_view>

#include "python_ast/nodes.hpp"

namespace vesk::python_codegen {

// A plain string part: a raw part verbatim, otherwise an optional "u", the
// quote chosen for the value (the part's own style preferred), once or three
// times, and the escaped value.
void write_string_part(std::string& out, const python_ast::StringLiteral& part);

// A bytes part: a raw part whose bytes are valid UTF-8 verbatim, otherwise
// "b", the chosen quote and the escaped bytes.
void write_bytes_part(std::string& out, const python_ast::BytesLiteral& part);

// The literal text of an f-string or t-string element or format spec: braces
// doubled, then escaped for the part's own quote unless the part is raw.
void write_interpolated_literal(std::string& out, std::string_view text, python_ast::AnyStringFlags flags);

// A number literal. Negative or NaN floats and complex parts that are NaN
// cannot come from the parser and are internal failures.
void write_number(std::string& out, const python_ast::Number& number);

}  // namespace vesk::python_codegen
