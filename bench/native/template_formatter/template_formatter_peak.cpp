// The most heap memory one verified template formatting holds at once.
//
// template_formatter_peak FILE...
//   Formats each file once with `format_and_verify` and prints one JSON line
//   per file: "file", "bytes", "output_bytes" (0 when refused) and
//   "peak_bytes": the most heap the call held at once, in bytes (the usable
//   size of every block allocated through operator new, which this driver
//   counts; a driver of its own, so the timing driver's instruction counts
//   carry no counting).
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <new>
#include <sstream>
#include <string>

#include <malloc.h>

#include "template_formatter/format_and_verify.hpp"

namespace {

// The heap this process holds through operator new, and the most it held
// since the count was last reset (single-threaded).
struct HeapCount {
  size_t current = 0;
  size_t peak = 0;
};
HeapCount heap;

void* counted_allocation(void* block) {
  if (block == nullptr) throw std::bad_alloc();
  heap.current += malloc_usable_size(block);
  heap.peak = std::max(heap.peak, heap.current);
  return block;
}

void counted_release(void* block) noexcept {
  if (block == nullptr) return;
  heap.current -= malloc_usable_size(block);
  std::free(block);
}

void* aligned_allocation(size_t size, std::align_val_t align) {
  const size_t alignment = static_cast<size_t>(align);
  return counted_allocation(std::aligned_alloc(alignment, (std::max<size_t>(size, 1) + alignment - 1) / alignment * alignment));
}

std::string read_file(const char* path) {
  std::ifstream file(path, std::ios::binary);
  std::stringstream buffer;
  buffer << file.rdbuf();
  return buffer.str();
}

}  // namespace

void* operator new(size_t size) { return counted_allocation(std::malloc(size == 0 ? 1 : size)); }
void* operator new[](size_t size) { return counted_allocation(std::malloc(size == 0 ? 1 : size)); }
void* operator new(size_t size, std::align_val_t align) { return aligned_allocation(size, align); }
void* operator new[](size_t size, std::align_val_t align) { return aligned_allocation(size, align); }
void operator delete(void* block) noexcept { counted_release(block); }
void operator delete[](void* block) noexcept { counted_release(block); }
void operator delete(void* block, size_t) noexcept { counted_release(block); }
void operator delete[](void* block, size_t) noexcept { counted_release(block); }
void operator delete(void* block, std::align_val_t) noexcept { counted_release(block); }
void operator delete[](void* block, std::align_val_t) noexcept { counted_release(block); }
void operator delete(void* block, size_t, std::align_val_t) noexcept { counted_release(block); }
void operator delete[](void* block, size_t, std::align_val_t) noexcept { counted_release(block); }

int main(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    const std::string source = read_file(argv[i]);
    heap.peak = heap.current;
    const size_t before = heap.current;
    auto result = zarvo::template_formatter::format_and_verify(source);
    const size_t peak = heap.peak - before;
    std::printf("{\"file\": \"%s\", \"bytes\": %zu, \"output_bytes\": %zu, \"peak_bytes\": %zu}\n", argv[i],
                source.size(), result.ok() ? result.value().size() : size_t{0}, peak);
  }
  return 0;
}
