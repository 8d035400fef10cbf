// Scalar values and the two XID properties, from ICU.
#include "template_parser/grammar/utf8_chars.hpp"

#include <unicode/uchar.h>

namespace zarvo::template_parser::detail {

// Decodes without validating: `length` must come from `char_length` at the same `pos`. A malformed
// byte gives -1, which both property tests answer with false.
int32_t char_value(std::string_view text, size_t pos, size_t length) {
  const auto b0 = static_cast<unsigned char>(text[pos]);
  if (length == 1) return b0 < 0x80 ? b0 : -1;
  // The mask keeps the lead byte's payload bits: length 3 gives 0x0F, so E2 82 AC runs 0x2, 0x82,
  // 0x20AC.
  int32_t value = b0 & (0x7F >> length);
  for (size_t i = 1; i < length; ++i) value = (value << 6) | (static_cast<unsigned char>(text[pos + i]) & 0x3F);
  return value;
}

bool is_xid_start(int32_t value) { return value >= 0 && u_hasBinaryProperty(value, UCHAR_XID_START); }

bool is_xid_continue(int32_t value) { return value >= 0 && u_hasBinaryProperty(value, UCHAR_XID_CONTINUE); }

}  // namespace zarvo::template_parser::detail
