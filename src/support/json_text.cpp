#include "support/json_text.hpp"

#include <cstring>

namespace zarvo::support {

namespace {

constexpr uint64_t kOnes = 0x0101010101010101ULL;
constexpr uint64_t kHighBits = 0x8080808080808080ULL;

// True when one of the eight bytes of `word` needs an escape: below 0x20,
// a quotation mark or a reverse solidus. (A byte of 0x80 or more never
// does; its high bit keeps it out of every test.)
bool needs_escape(uint64_t word) {
  const uint64_t low = ~word & (word - kOnes * 0x20) & kHighBits;  // bytes < 0x20
  const uint64_t quote = word ^ (kOnes * '"');
  const uint64_t backslash = word ^ (kOnes * '\\');
  const uint64_t zero_quote = (quote - kOnes) & ~quote & kHighBits;
  const uint64_t zero_backslash = (backslash - kOnes) & ~backslash & kHighBits;
  return (low | zero_quote | zero_backslash) != 0;
}

bool is_plain(unsigned char byte) { return byte >= 0x20 && byte != '"' && byte != '\\'; }

}  // namespace

void append_json_string(std::string& out, std::string_view text) {
  static constexpr char kHex[] = "0123456789abcdef";
  out.reserve(out.size() + text.size() + 2);
  out += '"';
  size_t run = 0;  // start of the bytes not yet copied
  size_t i = 0;
  while (i < text.size()) {
    // Skip plain bytes eight at a time, then one at a time.
    while (i + 8 <= text.size()) {
      uint64_t word;
      std::memcpy(&word, text.data() + i, 8);
      if (needs_escape(word)) break;
      i += 8;
    }
    while (i < text.size() && is_plain(static_cast<unsigned char>(text[i]))) ++i;
    if (i == text.size()) break;
    const auto byte = static_cast<unsigned char>(text[i]);
    out.append(text.data() + run, i - run);
    run = ++i;
    switch (byte) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case 0x08: out += "\\b"; break;
      case 0x09: out += "\\t"; break;
      case 0x0A: out += "\\n"; break;
      case 0x0C: out += "\\f"; break;
      case 0x0D: out += "\\r"; break;
      default:
        out += "\\u00";
        out += kHex[byte >> 4];
        out += kHex[byte & 0xF];
    }
  }
  out.append(text.data() + run, text.size() - run);
  out += '"';
}

}  // namespace zarvo::support
