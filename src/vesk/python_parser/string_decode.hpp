// Decoding of string and bytes literal contents: escape sequences resolved
// to the values CPython gives them.
//
// The decoders read the text between a literal's quotes (or one literal
// run of an f-string or t-string) and append the decoded value to a
// caller's buffer; they never fail the parse: the first problem is returned
// as a `LexicalError` with source offsets and decoding stops there. Texts
// are UTF-8; a `\ud800`-style escape of a lone surrogate keeps its code
// point, written as its own three-byte sequence (ED A0..BF xx) and never
// joined with a neighbouring surrogate, since Python strings hold surrogates
// as separate code points. Line breaks written in the source as CR LF or a
// lone CR become LF in every value, raw ones included, because Python reads
// source text with its line breaks translated.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "python_parser/parse_error.hpp"

namespace vesk::python_parser {

// Appends `c` in UTF-8; surrogate code points get their three-byte form.
void append_code_point(std::string& out, char32_t c);

// Whether `content` differs from its value: it holds a CR, or (unless
// `raw`) a backslash. Bytes still need the ASCII check either way.
bool literal_needs_decoding(std::string_view content, bool raw);

// The content of a plain string with escapes resolved (none when `raw`).
// `content_start` is the content's source offset.
std::optional<LexicalError> decode_text_content(std::string_view content, uint32_t content_start, bool raw,
                                                std::string& out);

// The content of a bytes literal: the ASCII check, then (unless `raw`) the
// escapes; bytes are appended as chars.
std::optional<LexicalError> decode_bytes_content(std::string_view content, uint32_t content_start, bool raw,
                                                 std::string& out);

// The text of one f-string or t-string middle token: `{{` and `}}` give one
// brace each, a backslash before a brace or at the end of the text (or any
// backslash of a raw string) stays as it is, and every other escape is
// resolved as in a plain string.
std::optional<LexicalError> decode_interpolated_literal(std::string_view text, uint32_t text_start, bool raw,
                                                        std::string& out);

// Whether `text` holds `{`, `}`, `\` or a CR, so that an f-string literal
// needs decoding.
bool needs_interpolated_decoding(std::string_view text);

}  // namespace vesk::python_parser
