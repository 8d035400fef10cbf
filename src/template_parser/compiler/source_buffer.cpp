// The `std::string` storage of the generated source.
#include "template_parser/compiler/source_buffer.hpp"

#include <utility>

namespace zarvo::template_parser {

namespace {

// How far ahead of the writing the string is lengthened at a time.
constexpr size_t kWritableStep = size_t{64} << 10;

}  // namespace

StringSourceBuffer::StringSourceBuffer(std::string text) : text_(std::move(text)) {
  data_ = text_.data();
  size_ = capacity_ = text_.size();
}

// The string's storage is allocated once for what is wanted, but made
// writable (lengthened, which fills the new bytes) a step at a time, just
// ahead of the writing, so that the filling and the writing meet the same
// bytes while they are in the cache.
void StringSourceBuffer::grow(size_t needed, size_t wanted) {
  if (wanted > text_.capacity()) text_.reserve(wanted);
  text_.resize(std::max(needed, std::min(text_.capacity(), size_ + kWritableStep)));
  data_ = text_.data();
  capacity_ = text_.size();
}

std::string StringSourceBuffer::take() {
  text_.resize(size_);
  data_ = nullptr;
  size_ = capacity_ = 0;
  return std::move(text_);
}

}  // namespace zarvo::template_parser
