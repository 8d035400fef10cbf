// The blocks of a record arena. The first is small (a template of a few
// tags boxes a few hundred bytes), the later ones double up to a cap, so a
// large parse makes a few dozen blocks and leaves at most one cap's worth
// unused at its end.
#include "template_parser/record_arena.hpp"

#include <algorithm>
#include <new>

namespace zarvo::template_parser {

namespace {

constexpr size_t kFirstBlockSize = 2048;
constexpr size_t kLargestBlockSize = 32768;

constexpr size_t round_up(size_t value, size_t align) { return (value + align - 1) & ~(align - 1); }

}  // namespace

RecordArena* RecordArena::make() {
  char* block = static_cast<char*>(::operator new(kFirstBlockSize));
  RecordArena* arena = new (block) RecordArena();
  arena->free_at_ = block + round_up(sizeof(RecordArena), alignof(std::max_align_t));
  arena->free_end_ = block + kFirstBlockSize;
  arena->next_block_size_ = kFirstBlockSize * 2;
  return arena;
}

void* RecordArena::allocate_in_new_block(size_t size, size_t align) {
  const size_t header = round_up(sizeof(Block), alignof(std::max_align_t));
  const size_t block_size = std::max(next_block_size_, header + round_up(size, align));
  next_block_size_ = std::min(next_block_size_ * 2, kLargestBlockSize);
  char* bytes = static_cast<char*>(::operator new(block_size));
  Block* block = new (bytes) Block{newest_};
  newest_ = block;
  free_at_ = bytes + header;
  free_end_ = bytes + block_size;
  return allocate(size, align);
}

void RecordArena::free_blocks() {
  Block* block = newest_;
  while (block != nullptr) {
    Block* previous = block->previous;
    block->~Block();
    ::operator delete(static_cast<void*>(block));
    block = previous;
  }
  void* first = this;
  this->~RecordArena();
  ::operator delete(first);
}

}  // namespace zarvo::template_parser
