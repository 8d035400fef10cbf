// The values of JavaScript literals as module code reads them: strings and
// template chunks with their escapes decoded, numeric literals checked and
// turned into the text of their value, and regular-expression flags checked.
//
// Decoded text is WTF-8: a `\uD800`-style escape of a lone surrogate keeps
// its three-byte form, and an escaped high surrogate followed by an escaped
// low one becomes the one character that the pair encodes.
#pragma once

#include <string>
#include <string_view>

namespace zarvo::template_parser::browser {

// Decodes the body of a string literal (without its quotes) into `out`.
// False for what strict code refuses: a malformed \x or \u escape, a \u{...}
// past U+10FFFF, a legacy octal escape (`\1`, `\01`) and `\8`, `\9`.
bool cook_string_body(std::string_view body, std::string& out);

// Whether the body of a string literal holds a CR or LF that no backslash
// escapes (a line continuation): a string may not span lines that way.
bool has_unescaped_line_break(std::string_view body);

// Decodes one chunk of a template literal (the text between a backtick or
// `}` and the next `${` or backtick) into `out`, with CR and CR LF read as
// LF. False when the chunk has no cooked value: a malformed \x or \u escape,
// `\0` before a digit, or `\1` to `\9`.
bool cook_template_chunk(std::string_view chunk, std::string& out);

// The source text of one numeric literal, checked: separators only between
// two digits (never after a leading 0), no legacy octal (`010`) or
// non-octal decimal (`08`) literal, a BigInt suffix only on an integer
// without a leading 0 (`0n` aside).
bool is_valid_numeric_literal(std::string_view text);

// The value of a valid numeric literal in plain decimal: the fewest
// significant digits that read back to the same double, padded with zeros
// and never in exponent form (`0x10` "16", `1.50` "1.5", `1e21`
// "1000000000000000000000", `2**60` "1152921504606847000"), "Infinity" past
// the largest double; a BigInt's decimal digits without the `n`.
std::string numeric_literal_name(std::string_view text);

// The value of a hex digit, or -1.
int hex_digit_value(char c);

// Reads the body of a `\u` escape at `text[offset]` (four hex digits, or
// one to six in braces up to 10FFFF) and moves `offset` past it; -1 when
// it is malformed.
int32_t read_unicode_escape(std::string_view text, size_t& offset);

// Regular-expression flags: each of `d g i m s u y` at most once.
bool are_valid_regex_flags(std::string_view flags);

// Whether `text` (WTF-8) holds a lone surrogate.
bool has_lone_surrogate(std::string_view text);

}  // namespace zarvo::template_parser::browser
