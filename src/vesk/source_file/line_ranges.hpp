// Line queries on a text and an offset or range.
//
// `line_start` finds the start of the line that holds an offset by searching
// backwards for the nearest "\n" or "\r"; `contains_line_break` tells whether
// a range holds one. Both search words at a time.
#pragma once

#include <string_view>

#include "text_size/text_size.hpp"

namespace vesk::source_file {

// Start of the line that holds `offset`: one past the nearest "\n" or "\r"
// before it. On the first line the start is 0, or 3 when the text begins with
// the byte-order mark EF BB BF, but never past `offset` itself (offset 0 of
// such a text gives 0). An offset past the end of the text or inside a
// multi-byte character is an internal failure.
TextSize line_start(std::string_view text, TextSize offset);

// Whether the bytes of `text` inside `range` hold "\n" or "\r". The range must
// lie within the text with both ends on character boundaries (else an
// internal failure).
bool contains_line_break(std::string_view text, TextRange range);

}  // namespace vesk::source_file
