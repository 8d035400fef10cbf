// The one-line text of a comparison form.
//
// `debug_comparable_expr` writes a form the way the tree's debug text writes
// a tree (debug_text.hpp), with the form's own names: a variant as
// "Name(record)", a record as "Record { field: value, ... }", lists as
// "[a, b]", optional values as "None" / "Some(...)", texts in double quotes
// with escapes, bytes as decimal lists. Numbers show what the form compares:
// "Int(12)", "Float(4607182418800017408)" (the 64-bit pattern in decimal),
// "Complex { real: 0, imag: 0 }". Two forms render the same text exactly
// when they are equal. The walk is iterative.
#pragma once

#include <string>
#include <string_view>

#include "python_ast/comparable.hpp"

namespace vesk::python_ast {

// Appends the text of `form` to `out` (an in-memory sink, which never fails).
void debug_comparable_expr(const ComparableExpr& form, std::string& out);
void debug_comparable_expr(const comparable::Form& form, std::string& out);
std::string debug_comparable_expr(const ComparableExpr& form);

// A text field: double quotes; \t \r \n \0 \\ \" escapes; \u{hex} for
// grapheme extenders from U+0300, for characters that are not printable and
// for lone surrogates kept in their three-byte form; everything else as is.
void debug_comparable_text(std::string_view text, std::string& out);

}  // namespace vesk::python_ast
