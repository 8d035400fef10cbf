#include "i18n/compiler/positions.hpp"

#include <algorithm>
#include <bit>
#include <cstring>

namespace zarvo::i18n {

namespace {

bool is_continuation(char byte) { return (static_cast<unsigned char>(byte) & 0xC0) == 0x80; }

// Bytes that are no UTF-8 continuation, eight at a time: a continuation
// byte has bit 7 set and bit 6 clear.
uint64_t count_scalars(std::string_view bytes) {
  constexpr uint64_t kHighBits = 0x8080808080808080ULL;
  uint64_t continuations = 0;
  size_t i = 0;
  for (; i + 8 <= bytes.size(); i += 8) {
    uint64_t word;
    std::memcpy(&word, bytes.data() + i, 8);
    continuations += static_cast<uint64_t>(std::popcount(word & ~(word << 1) & kHighBits));
  }
  for (; i < bytes.size(); ++i) continuations += is_continuation(bytes[i]) ? 1 : 0;
  return bytes.size() - continuations;
}

}  // namespace

PositionIndex::PositionIndex(std::string_view text) {
  // Scalars counted a block at a time, line feeds found by memchr.
  checkpoints_.reserve(text.size() / kCheckpointBytes + 1);
  uint64_t scalars = 0;
  for (size_t from = 0; from < text.size(); from += kCheckpointBytes) {
    checkpoints_.push_back(scalars);
    scalars += count_scalars(text.substr(from, kCheckpointBytes));
  }
  if (text.size() % kCheckpointBytes == 0) checkpoints_.push_back(scalars);
  const char* begin = text.data();
  const char* end = begin + text.size();
  for (const char* p = begin; p < end; ++p) {
    p = static_cast<const char*>(std::memchr(p, '\n', static_cast<size_t>(end - p)));
    if (p == nullptr) break;
    line_feeds_.push_back(static_cast<size_t>(p - begin));
  }
  line_feeds_before_block_.reserve(text.size() / kLineBlockBytes + 1);
  size_t feeds = 0;
  for (size_t from = 0; from <= text.size(); from += kLineBlockBytes) {
    while (feeds < line_feeds_.size() && line_feeds_[feeds] < from) ++feeds;
    line_feeds_before_block_.push_back(feeds);
  }
}

uint64_t PositionIndex::scalars_before(std::string_view text, size_t offset, uint64_t* scanned) const {
  size_t checkpoint = offset / kCheckpointBytes;
  uint64_t scalars = checkpoints_[checkpoint];
  size_t from = checkpoint * kCheckpointBytes;
  for (size_t i = from; i < offset; ++i) {
    if (!is_continuation(text[i])) ++scalars;
  }
  if (scanned != nullptr) *scanned += offset - from;
  return scalars;
}

LineColumn PositionIndex::line_column(std::string_view text, uint64_t offset, uint64_t* scanned) const {
  size_t p = static_cast<size_t>(std::min<uint64_t>(offset, text.size()));
  // The LFs before p: those before its block, and those in the block
  // before p.
  const size_t block = p / kLineBlockBytes;
  uint64_t feeds = line_feeds_before_block_[block];
  for (size_t i = block * kLineBlockBytes; i < p; ++i) feeds += text[i] == '\n' ? 1 : 0;
  if (scanned != nullptr) *scanned += p - block * kLineBlockBytes;
  const uint64_t line = 1 + feeds;
  const size_t line_start = feeds == 0 ? 0 : static_cast<size_t>(line_feeds_[feeds - 1]) + 1;
  // The line start is a boundary; inside a character, its lead byte (before
  // p) counts it once. A short line is counted directly; a long one from
  // the checkpoints, so no lookup reads more than 2 * kCheckpointBytes.
  if (p - line_start <= 2 * kCheckpointBytes) {
    if (scanned != nullptr) *scanned += p - line_start;
    return {line, 1 + count_scalars(text.substr(line_start, p - line_start))};
  }
  uint64_t column = 1 + scalars_before(text, p, scanned) - scalars_before(text, line_start, scanned);
  return {line, column};
}

LineColumn line_column_at(std::string_view text, uint64_t offset) {
  return PositionIndex(text).line_column(text, offset);
}

}  // namespace zarvo::i18n
