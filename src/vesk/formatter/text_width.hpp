// The display width of texts, shared by the writers (`text_width_of`), the
// printer (`print_char`) and the measurer (`measure_text`), so that all
// three count every character alike.
//
// A tab counts the indent width; the C0 and C1 controls and DEL count 0;
// other ASCII counts 1; every other character counts its East Asian
// display width (UAX #11: 2 for wide and full-width characters, 0 for
// combining and other non-spacing characters), taken from utf8proc. A byte
// that starts no well-formed UTF-8 sequence counts as U+FFFD.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "formatter/format_element.hpp"

namespace vesk::formatter {

struct DecodedChar {
  char32_t code_point;
  uint32_t length;  // bytes, 1 to 4
};

// The character at `offset` (< text.size()); a malformed byte reads as
// U+FFFD of length 1.
DecodedChar decode_char(std::string_view text, size_t offset);

// The width of one character other than the line feed.
uint32_t char_width(char32_t c, uint8_t indent_width);

// The TextWidth stored in an element: width + 1, or 0 when the text holds a
// line feed. Walks printable ASCII a byte at a time first.
TextWidth text_width_of(std::string_view text, uint8_t indent_width);

}  // namespace vesk::formatter
