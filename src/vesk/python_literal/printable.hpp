// Which characters a generated Python literal may hold unescaped, and the
// UTF-8 reading that the escapers share.
//
// A character is printable unless its general category in the Unicode
// Character Database 17.0 is Zs, Zl, Zp, Cc, Cf, Cs, Co or Cn. The answer
// comes from a two-stage bit table generated at build time from that
// database (gen_printable_table.py): one read of a block index by the high
// bits of the code point, one read of a bit in the block. Code points past
// U+10FFFF are unassigned.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace vesk::python_literal {

// The Unicode version the table was built from ("17.0.0").
std::string_view printable_unicode_version();

// The category test above, for any code point (ASCII included: the space and
// the C0 controls are not printable by category; the escapers decide ASCII by
// their own fixed rules and never ask).
bool is_printable_char(uint32_t code_point);

// One character read from UTF-8 text.
struct DecodedChar {
  uint32_t code_point = 0;  // U+FFFD for a byte that starts no valid sequence
  uint32_t length = 1;      // bytes consumed, 1 to 4
  bool valid = true;        // false when `code_point` stands for a bad byte
};

// Reads the character at `offset` (< text.size()). Besides well-formed UTF-8
// it accepts the three-byte encoding of a surrogate (ED A0 80 to ED BF BF),
// which is how a parsed literal keeps a lone surrogate escape; it comes back
// as that surrogate code point. Any other ill-formed byte reads as U+FFFD
// with length 1 and `valid` false.
DecodedChar decode_char(std::string_view text, size_t offset);

// Whether `bytes` is well-formed UTF-8 in the strict sense (no surrogates,
// no overlong forms, nothing past U+10FFFF).
bool is_valid_utf8(std::string_view bytes);

}  // namespace vesk::python_literal
