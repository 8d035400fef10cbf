// The nested text form used inside the reprs of the template classes.
//
// Texts are written in double quotes with `\\ \" \t \r \n \0` escaped and
// every character that is not printable (general categories Cc, Cf, Cs, Co,
// Cn, Zl, Zp, and Zs other than the space) or that extends a grapheme written
// as `\u{hex}`; optional integers as `Some(N)` or `None`.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace zarvo::template_parser {

void append_nested_text(std::string& out, std::string_view text);
// The same form with another choice of the characters written as `\u{hex}`
// (the catalog side decides by its own Unicode tables).
using NeedsUnicodeEscape = bool (*)(char32_t);
void append_nested_text(std::string& out, std::string_view text, NeedsUnicodeEscape needs_escape);
void append_nested_char(std::string& out, char32_t character);
void append_nested_optional(std::string& out, const std::optional<uint64_t>& value);

}  // namespace zarvo::template_parser
