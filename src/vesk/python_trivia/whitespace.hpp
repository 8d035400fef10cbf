// Line counts, indentation and whitespace trimming around trivia.
//
// Python whitespace is space, tab and form feed; a line break is "\n", "\r"
// or "\r\n", which counts once. These helpers scan bytes from an offset and
// never allocate: results are counts or views into the caller's text.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "text_size/text_size.hpp"

namespace vesk::python_trivia {

constexpr bool is_python_whitespace(char c) { return c == ' ' || c == '\t' || c == '\f'; }

std::string_view trim_python_whitespace(std::string_view text);
std::string_view trim_leading_python_whitespace(std::string_view text);
std::string_view trim_trailing_python_whitespace(std::string_view text);

// Line breaks from `offset` up to the next character that is neither Python
// whitespace nor a line break (or the end of the text).
uint32_t lines_after(TextSize offset, std::string_view source);

// Line breaks between the last character before `offset` that is neither
// Python whitespace nor a line break (or the start of the text) and `offset`.
uint32_t lines_before(TextSize offset, std::string_view source);

// Line breaks after `offset`, looking through whitespace, continuations and
// a comment on the offset's own line: 0 when something other than a line
// break follows them; otherwise 1 plus each further line break separated
// only by whitespace (a comment on a later line ends the count).
uint32_t lines_after_ignoring_trivia(TextSize offset, std::string_view source);

// The text from the start of the offset's line to the offset when it is all
// Python whitespace; none otherwise.
std::optional<std::string_view> indentation_at_offset(TextSize offset, std::string_view source);

}  // namespace vesk::python_trivia
