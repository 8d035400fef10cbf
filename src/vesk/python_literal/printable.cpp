// The printability test over the generated table, and the UTF-8 reader.
#include "python_literal/printable.hpp"

#include <cstdint>

#include "printable_table.inc"

namespace vesk::python_literal {

std::string_view printable_unicode_version() { return VESK_PRINTABLE_UNICODE_VERSION; }

bool is_printable_char(uint32_t code_point) {
  uint32_t high = code_point >> 8;
  if (high >= sizeof kPrintableIndex / sizeof kPrintableIndex[0]) return false;
  const uint64_t* block = kPrintableBlocks[kPrintableIndex[high]];
  uint32_t low = code_point & 0xFF;
  return ((block[low >> 6] >> (low & 63)) & 1) != 0;
}

namespace {

bool is_continuation(uint8_t byte) { return (byte & 0xC0) == 0x80; }

// The lead byte's allowed range for the second byte of the sequence
// (narrower than 80..BF after E0, F0 and F4, which exclude overlong forms
// and code points past U+10FFFF). ED allows A0..BF here: surrogates are
// accepted by decode_char and refused by is_valid_utf8.
struct Lead {
  uint32_t length;
  uint8_t second_min;
  uint8_t second_max;
};

Lead lead_of(uint8_t byte) {
  if (byte >= 0xC2 && byte <= 0xDF) return {2, 0x80, 0xBF};
  if (byte == 0xE0) return {3, 0xA0, 0xBF};
  if (byte >= 0xE1 && byte <= 0xEF) return {3, 0x80, 0xBF};
  if (byte == 0xF0) return {4, 0x90, 0xBF};
  if (byte >= 0xF1 && byte <= 0xF3) return {4, 0x80, 0xBF};
  if (byte == 0xF4) return {4, 0x80, 0x8F};
  return {0, 0, 0};
}

}  // namespace

DecodedChar decode_char(std::string_view text, size_t offset) {
  const auto* s = reinterpret_cast<const uint8_t*>(text.data());
  size_t size = text.size();
  uint8_t first = s[offset];
  if (first < 0x80) return {first, 1, true};
  Lead lead = lead_of(first);
  if (lead.length == 0 || offset + lead.length > size) return {0xFFFD, 1, false};
  uint8_t second = s[offset + 1];
  if (second < lead.second_min || second > lead.second_max) return {0xFFFD, 1, false};
  for (uint32_t i = 2; i < lead.length; ++i) {
    if (!is_continuation(s[offset + i])) return {0xFFFD, 1, false};
  }
  uint32_t cp;
  switch (lead.length) {
    case 2: cp = ((first & 0x1Fu) << 6) | (second & 0x3Fu); break;
    case 3: cp = ((first & 0x0Fu) << 12) | ((second & 0x3Fu) << 6) | (s[offset + 2] & 0x3Fu); break;
    default:
      cp = ((first & 0x07u) << 18) | ((second & 0x3Fu) << 12) | ((s[offset + 2] & 0x3Fu) << 6) |
           (s[offset + 3] & 0x3Fu);
      break;
  }
  return {cp, lead.length, true};
}

bool is_valid_utf8(std::string_view bytes) {
  size_t i = 0;
  while (i < bytes.size()) {
    DecodedChar c = decode_char(bytes, i);
    if (!c.valid || (c.code_point >= 0xD800 && c.code_point <= 0xDFFF)) return false;
    i += c.length;
  }
  return true;
}

}  // namespace vesk::python_literal
