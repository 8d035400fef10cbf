#include "i18n/compiler/positions.hpp"

#include <algorithm>

namespace zarvo::i18n {

namespace {

bool is_continuation(char byte) { return (static_cast<unsigned char>(byte) & 0xC0) == 0x80; }

}  // namespace

PositionIndex::PositionIndex(std::string_view text) {
  checkpoints_.reserve(text.size() / kCheckpointBytes + 1);
  uint64_t scalars = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    if (i % kCheckpointBytes == 0) checkpoints_.push_back(scalars);
    if (text[i] == '\n') line_feeds_.push_back(i);
    if (!is_continuation(text[i])) ++scalars;
  }
  if (text.size() % kCheckpointBytes == 0) checkpoints_.push_back(scalars);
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
  auto after = std::lower_bound(line_feeds_.begin(), line_feeds_.end(), p);
  uint64_t line = 1 + static_cast<uint64_t>(after - line_feeds_.begin());
  size_t line_start = after == line_feeds_.begin() ? 0 : static_cast<size_t>(*(after - 1)) + 1;
  // The line start is a boundary; inside a character, its lead byte (before
  // p) counts it once.
  uint64_t column = 1 + scalars_before(text, p, scanned) - scalars_before(text, line_start, scanned);
  return {line, column};
}

LineColumn line_column_at(std::string_view text, uint64_t offset) {
  return PositionIndex(text).line_column(text, offset);
}

}  // namespace zarvo::i18n
