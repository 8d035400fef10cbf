// Number literals, written in one normal form without changing the value.
//
// Integer prefixes become lower case and hexadecimal digits upper case;
// floats get a digit on both sides of the point, a lower-case exponent
// letter without a plus sign; an imaginary suffix is always "j". The text
// always comes from the source range (digit separators and leading zeros
// stay), and a literal already in normal form is written as a source slice,
// so the common case copies nothing.
#pragma once

#include <string>
#include <string_view>
#include <variant>

#include "python_ast/expression.hpp"
#include "python_formatter/context.hpp"

namespace vesk::python_formatter {

FormatResult format_number_literal(BufferRef& f, const python_ast::ExprNumberLiteral& literal);

// The text unchanged (a view of `text`) or a new text.
using NormalizedText = std::variant<std::string_view, std::string>;

// The float rules alone: a leading "." gains a "0", a trailing "." a "0",
// "." before the exponent a "0"; the exponent letter becomes "e" and loses a
// "+" sign.
NormalizedText normalize_float_text(std::string_view text);

}  // namespace vesk::python_formatter
