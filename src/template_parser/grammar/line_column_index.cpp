// The checkpoint walk of LineColumnIndex. Both the build and a query step
// character by character with `char_length`, so they count exactly the
// characters the grammar's `ANY` steps over; ASCII bytes take the short
// branch.
#include "template_parser/grammar/line_column_index.hpp"

#include <cstring>

#include "support/internal_failure.hpp"
#include "template_parser/grammar/utf8_chars.hpp"

namespace zarvo::template_parser {
namespace {

struct Walk {
  uint32_t offset;
  uint32_t line;
  uint32_t column;
};

// Advances `w` by one character of `text`.
inline void step(std::string_view text, Walk& w) {
  const auto byte = static_cast<unsigned char>(text[w.offset]);
  if (byte < 0x80) {
    w.offset += 1;
    if (byte == '\n') {
      w.line += 1;
      w.column = 1;
      return;
    }
  } else {
    w.offset += static_cast<uint32_t>(detail::char_length(text, w.offset));
  }
  w.column += 1;
}

// Whether the eight bytes at `p` are ASCII and hold no line feed: then they
// are eight characters of one line.
inline bool plain_ascii_word(const char* p) {
  constexpr uint64_t kOnes = 0x0101010101010101ULL;
  constexpr uint64_t kHigh = 0x8080808080808080ULL;
  uint64_t v;
  std::memcpy(&v, p, sizeof v);
  const uint64_t x = v ^ (kOnes * '\n');
  const uint64_t zero_byte = (x - kOnes) & ~x & kHigh;  // a byte of x is zero (exact when v is ASCII)
  return ((v & kHigh) | zero_byte) == 0;
}

}  // namespace

LineColumnIndex::LineColumnIndex(std::string_view text) : text_(text) {
  support::check_invariant(text.size() < UINT32_MAX, "template text of 4 GiB or more");
  const auto size = static_cast<uint32_t>(text.size());
  checkpoints_.reserve(size / kStride + 2);
  Walk w{0, 1, 1};
  while (true) {
    while (checkpoints_.size() * kStride <= w.offset && checkpoints_.size() * kStride <= size) {
      checkpoints_.push_back({w.offset, w.line, w.column});
    }
    if (w.offset >= size) break;
    step(text, w);
  }
}

LineColumn LineColumnIndex::line_column(uint32_t offset) const {
  uint64_t ignored = 0;
  return line_column(offset, ignored);
}

LineColumn LineColumnIndex::line_column(uint32_t offset, uint64_t& steps) const {
  support::check_invariant(offset <= text_.size(), "line and column asked beyond the text");
  size_t k = offset / kStride;
  if (checkpoints_[k].offset > offset) --k;  // the previous checkpoint lies at most 3 bytes past its multiple
  const Checkpoint& c = checkpoints_[k];
  Walk w{c.offset, c.line, c.column};
  while (offset - w.offset >= 8 && plain_ascii_word(text_.data() + w.offset)) {
    w.offset += 8;
    w.column += 8;
    ++steps;
  }
  while (w.offset < offset) {
    step(text_, w);
    ++steps;
  }
  return {w.line, w.column};
}

}  // namespace zarvo::template_parser
