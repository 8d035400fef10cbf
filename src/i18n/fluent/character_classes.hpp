// The Fluent syntax's character classes and the forms of its names and
// literals, shared by the parser and by every reader that must accept only
// what the parser could have produced.
#pragma once

#include <string_view>

namespace zarvo::i18n::fluent {

constexpr bool is_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
constexpr bool is_digit(char c) { return c >= '0' && c <= '9'; }
constexpr bool is_hex(char c) { return is_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
constexpr bool is_identifier_char(char c) { return is_letter(c) || is_digit(c) || c == '_' || c == '-'; }
constexpr bool is_callee_char(char c) { return (c >= 'A' && c <= 'Z') || is_digit(c) || c == '_' || c == '-'; }

// [a-zA-Z][a-zA-Z0-9_-]*
bool is_identifier(std::string_view text);
// [A-Z][A-Z0-9_-]*
bool is_callee(std::string_view text);
// -?[0-9]+(\.[0-9]+)?
bool is_number_literal(std::string_view text);
// The raw text between a string literal's quotes: no line end, no bare `"`,
// and a backslash only in \\, \", \uXXXX or \UXXXXXX.
bool is_string_literal_body(std::string_view text);
// A text element as the parser cuts them: not empty, no braces, a line end
// (LF or CR LF) only as its last bytes. A text that starts a continuation
// line (`line_head`) does not start, after its blanks, with "[", "*" or
// "."; the last element of a pattern does not end in blanks or line ends.
bool is_text_element(std::string_view text, bool line_head, bool last);

}  // namespace zarvo::i18n::fluent
