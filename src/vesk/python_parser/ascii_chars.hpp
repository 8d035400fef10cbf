// The ASCII letters and digits, as the lexer tests bytes.
#pragma once

namespace vesk::python_parser {

constexpr bool is_ascii_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
constexpr bool is_ascii_digit(char c) { return c >= '0' && c <= '9'; }

}  // namespace vesk::python_parser
