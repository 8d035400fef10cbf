// The walks of LineColumnIndex. Every walk steps character by character with
// `char_length`, so it counts exactly the characters the grammar's `ANY`
// steps over; ASCII takes a word at a time or the short branch.
#include "template_parser/grammar/line_column_index.hpp"

#include <algorithm>
#include <bit>
#include <cstdint>

#include "support/internal_failure.hpp"
#include "template_parser/grammar/utf8_chars.hpp"

namespace zarvo::template_parser {
namespace {

using Walk = LineColumnIndex::Position;

// Whether the byte before `w` is a carriage return.
inline bool after_carriage_return(std::string_view text, const Walk& w) {
  return w.offset > 0 && text[w.offset - 1] == '\r';
}

// Advances `w` by one character of `text`.
inline void step(std::string_view text, Walk& w) {
  const auto byte = static_cast<unsigned char>(text[w.offset]);
  if (byte < 0x80) {
    if (byte == '\r' || byte == '\n') {
      // The "\n" of a "\r\n" ends no line of its own.
      if (byte == '\r' || !after_carriage_return(text, w)) w.line += 1;
      w.column = 1;
      w.offset += 1;
      return;
    }
    w.offset += 1;
  } else {
    w.offset += static_cast<uint32_t>(detail::char_length(text, w.offset));
  }
  w.column += 1;
}

// Walks `w` up to `offset` (or just past it, when `offset` lies inside a
// character): ASCII a word at a time while 8 bytes are readable, the last
// word cut to the bytes before `offset`, then character by character.
inline void walk_to(std::string_view text, Walk& w, uint32_t offset, uint64_t& steps) {
  while (w.offset < offset && text.size() - w.offset >= 8 &&
         LineColumnIndex::ascii_word_step(text.data() + w.offset, std::min<uint32_t>(offset - w.offset, 8), w)) {
    ++steps;
  }
  while (w.offset < offset) {
    step(text, w);
    ++steps;
  }
}

}  // namespace

namespace {

// The top bit of each byte of `v` (all ASCII) that equals `c`.
uint64_t bytes_equal(uint64_t v, char c) {
  constexpr uint64_t kOnes = 0x0101010101010101ULL;
  constexpr uint64_t kHigh = 0x8080808080808080ULL;
  constexpr uint64_t kLow = 0x7F7F7F7F7F7F7F7FULL;
  const uint64_t x = v ^ (kOnes * static_cast<unsigned char>(c));
  return ~(((x & kLow) + kLow) | x) & kHigh;
}

}  // namespace

void LineColumnIndex::step_over_breaks(uint64_t v, const char* p, uint32_t length, Position& at) {
  constexpr uint64_t kOnes = 0x0101010101010101ULL;
  const uint64_t kept = length == 8 ? ~uint64_t{0} : (uint64_t{1} << (8 * length)) - 1;
  const uint64_t feeds = bytes_equal(v, '\n') & kept;  // the top bit of each line feed byte
  const uint64_t returns = bytes_equal(v, '\r') & kept;
  const bool after_return = at.offset > 0 && p[-1] == '\r';
  at.offset += length;
  if ((feeds | returns) == 0) {
    at.column += length;
    return;
  }
  // Every "\r" ends a line, and every "\n" but one right after a "\r".
  const uint64_t paired = feeds & ((returns << 8) | (after_return ? 0x80 : 0));
  const uint64_t breaks = returns | (feeds & ~paired);
  // One bit at the top of each break byte: gathered into the top byte by a
  // multiplication (the count never exceeds 8).
  at.line += static_cast<uint32_t>(((breaks >> 7) * kOnes) >> 56);
  const auto last = static_cast<uint32_t>((63 - std::countl_zero(feeds | returns)) / 8);  // the last "\r" or "\n"
  at.column = 1 + (length - 1 - last);
}

LineColumnIndex::LineColumnIndex(std::string_view text) : text_(text) {
  support::check_invariant(text.size() < UINT32_MAX, "template text of 4 GiB or more");
}

void LineColumnIndex::build_checkpoints() const {
  const auto size = static_cast<uint32_t>(text_.size());
  checkpoints_.reserve(size / kStride + 1);
  Walk w{0, 1, 1};
  while (true) {
    while (checkpoints_.size() * kStride <= w.offset && checkpoints_.size() * kStride <= size) {
      checkpoints_.push_back({w.offset, w.line, w.column});
    }
    if (w.offset >= size) break;
    // ASCII a word at a time, never past the next checkpoint's multiple.
    const auto room = static_cast<uint32_t>(std::min<size_t>(checkpoints_.size() * kStride - w.offset, 8));
    if (size - w.offset >= 8 && ascii_word_step(text_.data() + w.offset, room, w)) continue;
    step(text_, w);
  }
}

const LineColumnIndex::Position& LineColumnIndex::nearest_start(uint32_t offset) const {
  if (checkpoints_.empty()) build_checkpoints();
  size_t k = offset / kStride;
  if (checkpoints_[k].offset > offset) --k;  // the previous checkpoint lies at most 3 bytes past its multiple
  const Position& at = checkpoints_[k];
  return cursor_.offset <= offset && cursor_.offset >= at.offset ? cursor_ : at;
}

LineColumn LineColumnIndex::walk_on(uint32_t offset, uint64_t& steps) const {
  support::check_invariant(offset <= text_.size(), "line and column asked beyond the text");
  // Ahead of the cursor by at most a stride (or with no checkpoints yet, so
  // that every query so far was at or ahead of its predecessor): on from it.
  const bool on_from_cursor =
      cursor_.offset <= offset && (offset - cursor_.offset <= kStride || checkpoints_.empty());
  const Position& from = on_from_cursor ? cursor_ : nearest_start(offset);
  Walk w{from.offset, from.line, from.column};
  walk_to(text_, w, offset, steps);
  cursor_ = {w.offset, w.line, w.column};
  return {w.line, w.column};
}

}  // namespace zarvo::template_parser
