// The Unicode scalar values of UTF-8 text, counted as its bytes less its
// continuation bytes (10xxxxxx), eight bytes at a time. Any byte string
// gets the count of its bytes that continue no sequence.
#pragma once

#include <cstdint>
#include <cstring>
#include <string_view>

namespace zarvo::support {

// True at the end of `text` or at a byte that starts a sequence (not a
// continuation byte): where a UTF-8 text may be cut.
inline bool is_utf8_boundary(std::string_view text, uint64_t offset) {
  return offset >= text.size() || (static_cast<unsigned char>(text[offset]) & 0xC0) != 0x80;
}

inline uint64_t count_utf8_scalars(std::string_view text) {
  constexpr uint64_t kHighBits = 0x8080808080808080u;
  uint64_t continuation = 0;
  size_t i = 0;
  for (; i + 8 <= text.size(); i += 8) {
    uint64_t word;
    std::memcpy(&word, text.data() + i, 8);
    // A continuation byte has bit 7 set and bit 6 clear: one bit per such
    // byte, moved to the byte's lowest bit and summed into the top byte
    // (a multiplication, where a population count would be a library call
    // on processors the build does not assume).
    const uint64_t marks = (word & ~(word << 1) & kHighBits) >> 7;
    continuation += (marks * 0x0101010101010101u) >> 56;
  }
  for (; i < text.size(); ++i) continuation += (static_cast<unsigned char>(text[i]) & 0xC0) == 0x80;
  return text.size() - continuation;
}

}  // namespace zarvo::support
