// Replaced allocation functions that count what operator new holds
// (counted_heap.hpp).
#include "counted_heap.hpp"

#include <algorithm>
#include <cstdlib>
#include <new>

#include <malloc.h>

namespace {

// The sum over the live blocks: the forms of new below add to it and the forms of delete subtract.
size_t held = 0;
size_t most_held = 0;

void* counted_allocation(void* block) {
  if (block == nullptr) throw std::bad_alloc();
  // The allocator may round a request up, so the count uses the usable size, which
  // `counted_release` can read again from the pointer alone.
  held += malloc_usable_size(block);
  most_held = std::max(most_held, held);
  return block;
}

void* counted_nothrow(void* block) noexcept {
  if (block == nullptr) return nullptr;
  held += malloc_usable_size(block);
  most_held = std::max(most_held, held);
  return block;
}

void counted_release(void* block) noexcept {
  if (block == nullptr) return;
  // The size has to be read before the block is freed.
  held -= malloc_usable_size(block);
  std::free(block);
}

void* aligned_block(size_t size, std::align_val_t align) noexcept {
  const size_t alignment = static_cast<size_t>(align);
  // `aligned_alloc` is given a multiple of the alignment: 100 bytes at 64 become 163 / 64 * 64 =
  // 128, and 0 bytes become 64.
  return std::aligned_alloc(alignment, (std::max<size_t>(size, 1) + alignment - 1) / alignment * alignment);
}

}  // namespace

namespace counted_heap {

size_t current_bytes() { return held; }
size_t peak_bytes() { return most_held; }
// Not zero: blocks still held belong to the next peak.
void reset_peak() { most_held = held; }

}  // namespace counted_heap

// `malloc(0)` may return null, which would be taken for a failure, so an empty request asks for
// one byte.
void* operator new(size_t size) { return counted_allocation(std::malloc(size == 0 ? 1 : size)); }
void* operator new[](size_t size) { return counted_allocation(std::malloc(size == 0 ? 1 : size)); }
void* operator new(size_t size, const std::nothrow_t&) noexcept {
  return counted_nothrow(std::malloc(size == 0 ? 1 : size));
}
void* operator new[](size_t size, const std::nothrow_t&) noexcept {
  return counted_nothrow(std::malloc(size == 0 ? 1 : size));
}
void* operator new(size_t size, std::align_val_t align) { return counted_allocation(aligned_block(size, align)); }
void* operator new[](size_t size, std::align_val_t align) { return counted_allocation(aligned_block(size, align)); }
void operator delete(void* block) noexcept { counted_release(block); }
void operator delete[](void* block) noexcept { counted_release(block); }
// The size passed in is the one asked for, not the one counted, so it is ignored.
void operator delete(void* block, size_t) noexcept { counted_release(block); }
void operator delete[](void* block, size_t) noexcept { counted_release(block); }
void operator delete(void* block, std::align_val_t) noexcept { counted_release(block); }
void operator delete[](void* block, std::align_val_t) noexcept { counted_release(block); }
void operator delete(void* block, size_t, std::align_val_t) noexcept { counted_release(block); }
void operator delete[](void* block, size_t, std::align_val_t) noexcept { counted_release(block); }
