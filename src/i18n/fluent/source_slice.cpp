#include "i18n/fluent/source_slice.hpp"

#include "support/internal_failure.hpp"

namespace zarvo::i18n::fluent {

namespace {

bool is_continuation_byte(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

}  // namespace

std::string_view SourceSlice::text() const {
  if (source_ == nullptr) {
    if (start_ != end_) throw support::InternalFailure("source slice without a source");
    return {};
  }
  const std::string& bytes = source_->bytes;
  const uint64_t base = source_->base;
  if (start_ < base || end_ < start_ || end_ - base > bytes.size()) {
    throw support::InternalFailure("source slice outside its source");
  }
  const size_t from = start_ - base;
  const size_t to = end_ - base;
  if ((from < bytes.size() && is_continuation_byte(bytes[from])) ||
      (to < bytes.size() && is_continuation_byte(bytes[to]))) {
    throw support::InternalFailure("source slice inside a character");
  }
  return std::string_view(bytes).substr(from, to - from);
}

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
  if (!fits_slice_offsets(text.size(), base)) return nullptr;
  auto source = std::make_shared<SourceText>();
  source->bytes.assign(text);
  source->base = base;
  texts_.push_back(std::move(source));
  return texts_.back().get();
}

SourceSlice SourceStore::whole(const SourceText* source) {
  return SourceSlice(source, source->base, source->base + static_cast<uint32_t>(source->bytes.size()));
}

}  // namespace zarvo::i18n::fluent
