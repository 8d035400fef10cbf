// Positions in one catalog text: lines count LF only (a CR is a column),
// columns count Unicode scalar values, both from 1.
//
// A PositionIndex is made once per text: the LF offsets, the count of LFs
// before every kLineBlockBytes-byte block and the running count of scalar
// values at a checkpoint every kCheckpointBytes bytes. A lookup finds its
// line from its block's count and a scan of less than kLineBlockBytes
// bytes, then its column by a scan of at most 2 * kCheckpointBytes bytes,
// so locating every diagnostic of a text stays linear, even in one long
// line. Lookups are total: an offset past the end counts as the end, an
// offset inside a character counts that character once, and nothing
// outside the text is read.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace zarvo::i18n {

struct Span {
  uint64_t start = 0;
  uint64_t end = 0;
  bool operator==(const Span&) const = default;
};

// Entry name (message id, or "-" and term id) to its identifier's span.
using DefinitionIndex = std::map<std::string, Span, std::less<>>;

struct LineColumn {
  uint64_t line = 1;
  uint64_t column = 1;
  bool operator==(const LineColumn&) const = default;
};

class PositionIndex {
 public:
  static constexpr size_t kCheckpointBytes = 256;
  static constexpr size_t kLineBlockBytes = 64;

  explicit PositionIndex(std::string_view text);

  // `text` must be the text the index was made from. `scanned`, when
  // given, grows by the bytes this lookup read (tests check linear work).
  LineColumn line_column(std::string_view text, uint64_t offset, uint64_t* scanned = nullptr) const;

 private:
  // Scalar values (bytes that are no UTF-8 continuation) in [0, offset).
  uint64_t scalars_before(std::string_view text, size_t offset, uint64_t* scanned) const;

  std::vector<uint64_t> line_feeds_;  // offsets of the LF bytes
  std::vector<uint64_t> line_feeds_before_block_;  // LFs before k * kLineBlockBytes
  std::vector<uint64_t> checkpoints_;  // scalars before k * kCheckpointBytes
};

// One lookup without a kept index (builds one; for single use).
LineColumn line_column_at(std::string_view text, uint64_t offset);

}  // namespace zarvo::i18n
