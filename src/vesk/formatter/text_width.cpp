// Character widths through utf8proc's East Asian width table.
#include "formatter/text_width.hpp"

#include <utf8proc.h>

namespace vesk::formatter {

// Measures text by decoding one character at a time and adding up column widths, after a quick
// pass over leading printable ASCII. A line feed ends the measuring at once, as the result then
// carries no width.
DecodedChar decode_char(std::string_view text, size_t offset) {
  const auto byte = static_cast<unsigned char>(text[offset]);
  if (byte < 0x80) return {byte, 1};
  utf8proc_int32_t code_point = 0;
  const utf8proc_ssize_t length =
      utf8proc_iterate(reinterpret_cast<const utf8proc_uint8_t*>(text.data() + offset),
                       static_cast<utf8proc_ssize_t>(text.size() - offset), &code_point);
  // Length 1 keeps a caller's loop moving past a bad byte.
  if (length <= 0) return {0xFFFD, 1};
  return {static_cast<char32_t>(code_point), static_cast<uint32_t>(length)};
}

uint32_t char_width(char32_t c, uint8_t indent_width) {
  if (c == '\t') return indent_width;
  if (c < 0x20 || (c >= 0x7F && c <= 0x9F)) return 0;
  if (c < 0x7F) return 1;
  const int width = utf8proc_charwidth(static_cast<utf8proc_int32_t>(c));
  return width > 0 ? static_cast<uint32_t>(width) : 0;
}

TextWidth text_width_of(std::string_view text, uint8_t indent_width) {
  size_t offset = 0;
  while (offset < text.size()) {
    const auto byte = static_cast<unsigned char>(text[offset]);
    if (byte < 0x20 || byte > 0x7E) break;
    ++offset;
  }
  // The prefix has one column per byte, so the offset is its width: "ab\tc" with indent 4 gives 2
  // + 4 + 1 = 7.
  uint64_t width = offset;
  while (offset < text.size()) {
    const DecodedChar c = decode_char(text, offset);
    if (c.code_point == '\n') return TextWidth::multiline();
    width += char_width(c.code_point, indent_width);
    offset += c.length;
  }
  return TextWidth::of_width(width);
}

}  // namespace vesk::formatter
