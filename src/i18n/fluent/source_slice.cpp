/*
 * Makes new slices by offset arithmetic alone, and copies texts into storage that the tree's
 * slices share. A slice holds a raw pointer to a text kept alive by the store's shared_ptr, so it
 * must not outlive the last copy of its store.
 */
#include "i18n/fluent/source_slice.hpp"

#include "support/internal_failure.hpp"

namespace zarvo::i18n::fluent {

void SourceSlice::fail(const char* what) { throw support::InternalFailure(what); }

// Checks no bounds: sub(2, 5) of a slice starting at 100 spans 102 to 105, and only text() on the
// result can throw.
SourceSlice SourceSlice::sub(uint32_t from, uint32_t to) const {
  return SourceSlice(source_, start_ + from, start_ + to);
}

SourceSlice SourceSlice::trimmed() const {
  const std::string_view bytes = text();
  size_t size = bytes.size();
  while (size > 0 && (bytes[size - 1] == ' ' || bytes[size - 1] == '\n' || bytes[size - 1] == '\r')) --size;
  return SourceSlice(source_, start_, start_ + static_cast<uint32_t>(size));
}

const SourceText* SourceStore::add(std::string_view text, uint32_t base) {
  // Checked before copying, so the 32-bit cast and sum in whole() cannot overflow.
  if (!fits_slice_offsets(text.size(), base)) return nullptr;
  auto source = std::make_shared<SourceText>();
  source->bytes.assign(text);
  source->base = base;
  texts_.push_back(std::move(source));
  return texts_.back().get();
}

NodeArena& SourceStore::nodes() {
  if (nodes_ == nullptr) nodes_ = std::make_shared<NodeArena>();
  return *nodes_;
}

SourceSlice SourceStore::whole(const SourceText* source) {
  return SourceSlice(source, source->base, source->base + static_cast<uint32_t>(source->bytes.size()));
}

}  // namespace zarvo::i18n::fluent
