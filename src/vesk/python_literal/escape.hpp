// Quote choice and escaping of string and bytes literal bodies in generated
// Python source.
//
// A body is measured once: `choose_quote_and_escaped_length` counts the
// apostrophes and double quotes, picks the quote (the preferred one unless
// the body holds it and not the other) and adds up the escaped length, so
// the writer grows its output once and copies a body that needs no escape in
// one piece. Escapes: \t \n \r, a backslash before a backslash and before the
// chosen quote, \xhh for the other ASCII controls and DEL, and for
// characters from U+0080 that are not printable (printable.hpp) \xhh,
// \uhhhh or \Uhhhhhhhh; hex digits are lower-case. A bytes body escapes
// every byte outside 0x20..0x7E as \xhh.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "python_ast/string_flags.hpp"

namespace vesk::python_literal {

using python_ast::Quote;

struct QuoteChoice {
  bool length_known = true;    // false when the count overflowed a signed 64-bit number
  uint64_t escaped_length = 0; // bytes of the escaped body, without the quotes
  Quote quote = Quote::Single;
};

// Measures a string body and picks its quote, preferring `preferred`.
QuoteChoice choose_quote_and_escaped_length(std::string_view text, Quote preferred);
// The same rules over a bytes body.
QuoteChoice choose_bytes_quote_and_escaped_length(std::span<const uint8_t> bytes, Quote preferred);

// Append the escaped body (no quotes) for `quote`.
void escape_string_body(std::string& out, std::string_view text, Quote quote);
void escape_bytes_body(std::string& out, std::span<const uint8_t> bytes, Quote quote);

// The same, measuring first: picks the quote, grows `out` once, and returns
// the quote chosen.
Quote write_escaped_string_body(std::string& out, std::string_view text, Quote preferred);
Quote write_escaped_bytes_body(std::string& out, std::span<const uint8_t> bytes, Quote preferred);

}  // namespace vesk::python_literal
