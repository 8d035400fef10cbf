// A filter that makes content print as if the line were infinitely wide.
//
// Written through it, soft-or-space lines become blanks, soft lines vanish,
// a best fitting becomes its most flat variant, conditional content meant
// for expanded groups vanishes (with everything inside it) and content
// meant for flat groups loses its tags. Shared lists are cleaned once into
// new shared lists (`clean_soft_lines`) and the result is cached by the
// list's identity for as long as the buffer lives.
//
// The cache owns every list it was asked about as well as the cleaned
// list: a list's identity is its address, so a key list released while the
// cache still held its address could be followed by another list of the
// same length at the same address, and the cache would hand out the first
// list's cleaned copy for it.
#pragma once

#include <cstddef>
#include <span>
#include <unordered_map>

#include "formatter/buffer.hpp"

namespace vesk::formatter {

// Cleaned shared lists by the identity of the list they were made from.
class SoftLineCache {
 public:
  struct Entry {
    FormatElement source;   // an owner of the key list, pinning its address
    FormatElement cleaned;  // a shared list, possibly `source` itself
  };

  const FormatElement* find(ListIdentity identity) const;
  void insert(const FormatElement& source, const FormatElement& cleaned);
  size_t size() const { return entries_.size(); }

 private:
  std::unordered_map<ListIdentity, Entry, ListIdentityHash> entries_;
};

// The cleaned form of the shared list held by `interned` (an Interned
// element), as a shared list: the cached one, `interned`'s own list when
// nothing changes, or a new one. Nested shared lists are cleaned too, each
// once, on an explicit stack.
FormatElement clean_soft_lines(const FormatElement& interned, SoftLineCache& cache);

class RemoveSoftLinesBuffer final : public Buffer {
 public:
  static constexpr std::string_view kSnapshotTypeName = "RemoveSoftLinesBuffer snapshot";

  explicit RemoveSoftLinesBuffer(Buffer& inner) : inner_(&inner) {}
  RemoveSoftLinesBuffer(const RemoveSoftLinesBuffer&) = delete;
  RemoveSoftLinesBuffer& operator=(const RemoveSoftLinesBuffer&) = delete;

  void write_element(FormatElement element) override;
  std::span<const FormatElement> elements() const override { return inner_->elements(); }
  FormatResult write_fmt(std::span<const FormatArgument> arguments) override;
  const FormatState& state() const override { return inner_->state(); }
  FormatState& state_mut() override { return inner_->state_mut(); }
  // An Any snapshot holding the inner buffer's snapshot and the
  // conditional-content depth; the cache is not part of it.
  BufferSnapshot snapshot() override;
  void restore_snapshot(BufferSnapshot snapshot) override;

  size_t conditional_content_depth() const { return conditional_content_depth_; }
  const SoftLineCache& cache() const { return cache_; }

 private:
  enum class Action { Drop, PassOn, Blank, CleanInterned, Flatten };
  // Applies the depth rules for `element` and says what becomes of it.
  Action action_for(const FormatElement& element);
  void apply(Action action, const FormatElement& element);

  Buffer* inner_;
  SoftLineCache cache_;
  size_t conditional_content_depth_ = 0;
};

}  // namespace vesk::formatter
