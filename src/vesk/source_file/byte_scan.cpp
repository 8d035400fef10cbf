// Word-at-a-time scans over UTF-8 bytes.
//
// A 64-bit word is loaded with memcpy (no alignment needs) and a byte is
// matched with the exact mask  ~(((v & 0x7F..) + 0x7F..) | v | 0x7F..),
// whose top bit is set exactly in the bytes of v that are zero. XOR-ing the
// word with a repeated byte first turns "equals that byte" into "is zero".
// Bytes are numbered little-endian after the load, so the lowest set bit is
// the first match and the highest the last.
#include "source_file/byte_scan.hpp"

#include <bit>
#include <cstdint>
#include <cstring>

namespace vesk::source_file::detail {
namespace {

constexpr uint64_t kOnes = 0x0101010101010101ULL;
constexpr uint64_t kLow7 = 0x7F7F7F7F7F7F7F7FULL;
constexpr uint64_t kHigh = 0x8080808080808080ULL;

inline uint64_t load(const char* p) {
  uint64_t v;
  std::memcpy(&v, p, sizeof v);
  if constexpr (std::endian::native == std::endian::big) v = __builtin_bswap64(v);
  return v;
}

// Top bit set in each byte of v that is zero.
inline uint64_t zero_bytes(uint64_t v) { return ~(((v & kLow7) + kLow7) | v | kLow7); }

inline uint64_t break_bytes(uint64_t v) { return zero_bytes(v ^ (kOnes * '\n')) | zero_bytes(v ^ (kOnes * '\r')); }

inline bool is_break(char c) { return c == '\n' || c == '\r'; }

}  // namespace

size_t find_line_break(std::string_view text, size_t from) {
  const char* data = text.data();
  size_t i = from;
  for (; i + 8 <= text.size(); i += 8) {
    uint64_t m = break_bytes(load(data + i));
    if (m != 0) return i + static_cast<size_t>(std::countr_zero(m) / 8);
  }
  for (; i < text.size(); ++i) {
    if (is_break(data[i])) return i;
  }
  return text.size();
}

size_t rfind_line_break(std::string_view text, size_t before) {
  const char* data = text.data();
  size_t i = before;
  for (; i >= 8; i -= 8) {
    uint64_t m = break_bytes(load(data + i - 8));
    if (m != 0) return i - 8 + static_cast<size_t>(7 - std::countl_zero(m) / 8);
  }
  while (i > 0) {
    --i;
    if (is_break(data[i])) return i;
  }
  return std::string_view::npos;
}

bool is_ascii(std::string_view text) {
  const char* data = text.data();
  size_t i = 0;
  uint64_t acc = 0;
  for (; i + 8 <= text.size(); i += 8) acc |= load(data + i);
  if ((acc & kHigh) != 0) return false;
  for (; i < text.size(); ++i) {
    if (static_cast<unsigned char>(data[i]) >= 0x80) return false;
  }
  return true;
}

size_t count_chars(std::string_view text) {
  const char* data = text.data();
  size_t i = 0;
  size_t continuation = 0;
  for (; i + 8 <= text.size(); i += 8) {
    uint64_t v = load(data + i);
    // A continuation byte has bit 7 set and bit 6 clear; shifting left by one
    // moves each byte's bit 6 to its own bit 7 (the bit carried into the next
    // byte lands in bit 0, which the mask drops).
    continuation += static_cast<size_t>(std::popcount(v & ~(v << 1) & kHigh));
  }
  for (; i < text.size(); ++i) {
    if ((static_cast<unsigned char>(data[i]) & 0xC0) == 0x80) ++continuation;
  }
  return text.size() - continuation;
}

}  // namespace vesk::source_file::detail
