// SourceSlice: the text type of every Fluent syntax tree.
//
// A slice is a pointer to a shared source text and three 32-bit offsets in
// document coordinates: `start` and `end` of the slice, and `base`, the
// document offset of the source's first byte. The source is owned by the
// tree (a `SourceStore`), so references are counted per tree, not per slice;
// trees read back from link units own one small text per slice and use the
// same types. Texts of 4 GiB or more are refused.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "i18n/fluent/node_arena.hpp"

namespace zarvo::i18n::fluent {

struct SourceText {
  std::string bytes;
  uint32_t base = 0;  // document offset of bytes[0]
};

class SourceSlice {
 public:
  SourceSlice() = default;
  SourceSlice(const SourceText* source, uint32_t start, uint32_t end)
      : source_(source), start_(start), end_(end) {}

  uint32_t start() const { return start_; }
  uint32_t end() const { return end_; }
  uint32_t base() const { return source_ == nullptr ? start_ : source_->base; }
  uint32_t size() const { return end_ - start_; }
  bool empty() const { return start_ == end_; }
  const SourceText* source() const { return source_; }

  // The bytes of the slice. A slice that breaks its invariant (outside its
  // source, end before start, an offset inside a character) throws
  // InternalFailure; slices made by the parser and the operations below
  // always keep it.
  std::string_view text() const {
    if (source_ == nullptr) {
      if (start_ != end_) fail("source slice without a source");
      return {};
    }
    const std::string& bytes = source_->bytes;
    const uint64_t base = source_->base;
    if (start_ < base || end_ < start_ || end_ - base > bytes.size()) fail("source slice outside its source");
    const size_t from = start_ - base;
    const size_t to = end_ - base;
    if ((from < bytes.size() && is_continuation_byte(bytes[from])) ||
        (to < bytes.size() && is_continuation_byte(bytes[to]))) {
      fail("source slice inside a character");
    }
    return std::string_view(bytes).substr(from, to - from);
  }

  // Bytes [from, to) of this slice's own text, sharing source and base.
  SourceSlice sub(uint32_t from, uint32_t to) const;
  // Moves `end` back over trailing U+0020, U+000A and U+000D.
  SourceSlice trimmed() const;

 private:
  static bool is_continuation_byte(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }
  // Throws InternalFailure.
  [[noreturn]] static void fail(const char* what);

  const SourceText* source_ = nullptr;
  uint32_t start_ = 0;
  uint32_t end_ = 0;
};

// The sources one tree's slices point into, and the arena a parse puts
// the tree's nodes in. Copies share the texts and the arena. A holder of a
// tree declares its store before the tree's nodes.
class SourceStore {
 public:
  // The arena, made on first use.
  NodeArena& nodes();
  // Copies `text` into a new source whose first byte has document offset
  // `base`; nullptr when base + size reaches 4 GiB.
  const SourceText* add(std::string_view text, uint32_t base = 0);
  // The slice over all of the most recent source added by `add`.
  static SourceSlice whole(const SourceText* source);

 private:
  std::vector<std::shared_ptr<const SourceText>> texts_;
  std::shared_ptr<NodeArena> nodes_;
};

// Whether a text is small enough for 32-bit slice offsets.
inline bool fits_slice_offsets(size_t size, uint64_t base = 0) {
  return base + size < (uint64_t{1} << 32);
}

}  // namespace zarvo::i18n::fluent
