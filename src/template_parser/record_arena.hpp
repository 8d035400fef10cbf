// One arena per parse for the boxed records of the tree (its nodes and
// expressions): a parse draws them from a few large blocks instead of one
// allocation each, and the blocks are freed together in one step.
//
// The arena is owned by what lives in it: it counts its live records, plus
// one hold for the builder while the parse adds to it, and frees every block
// when the count falls to zero. So no owner outside the records must outlive
// them (a record moved out of its tree keeps the arena alive), and nothing in
// the arena refers back to an owner (no cycle with the `TreeStore` that every
// node's lists hold). Each record is still destroyed by its box, in whatever
// order its tree frees it (the drain of `~Template`, linear and without
// recursion); only the memory goes back in one step.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <utility>

namespace zarvo::template_parser {

class RecordArena {
 public:
  // A new arena, held once by the caller.
  static RecordArena* make();

  // Room for one record of `size` bytes aligned to `align` (at most the
  // alignment of `std::max_align_t`); never freed on its own.
  void* allocate(size_t size, size_t align) {
    uintptr_t at = (reinterpret_cast<uintptr_t>(free_at_) + align - 1) & ~(uintptr_t{align} - 1);
    if (at + size > reinterpret_cast<uintptr_t>(free_end_)) return allocate_in_new_block(size, align);
    free_at_ = reinterpret_cast<char*>(at + size);
    return reinterpret_cast<void*>(at);
  }

  // A record made in the arena holds it; the last release frees it.
  void hold() { holders_.fetch_add(1, std::memory_order_relaxed); }
  void release() {
    if (holders_.fetch_sub(1, std::memory_order_acq_rel) == 1) free_blocks();
  }

  RecordArena(const RecordArena&) = delete;
  RecordArena& operator=(const RecordArena&) = delete;

 private:
  struct Block {
    Block* previous;
  };

  RecordArena() = default;
  ~RecordArena() = default;
  void* allocate_in_new_block(size_t size, size_t align);
  void free_blocks();

  std::atomic<size_t> holders_{1};
  // The blocks after the first, newest first (the first holds the arena).
  Block* newest_ = nullptr;
  char* free_at_ = nullptr;
  char* free_end_ = nullptr;
  size_t next_block_size_ = 0;
};

// The builder's hold on the arena of its parse, made when the first record
// is (a parse that boxes nothing makes none) and released when the builder
// is done; the records keep the arena as long as any of them lives.
class RecordArenaHold {
 public:
  RecordArenaHold() = default;
  RecordArenaHold(const RecordArenaHold&) = delete;
  RecordArenaHold& operator=(const RecordArenaHold&) = delete;
  RecordArenaHold(RecordArenaHold&& other) noexcept : arena_(std::exchange(other.arena_, nullptr)) {}
  RecordArenaHold& operator=(RecordArenaHold&& other) noexcept {
    std::swap(arena_, other.arena_);
    return *this;
  }
  ~RecordArenaHold() {
    if (arena_ != nullptr) arena_->release();
  }

  RecordArena& arena() {
    if (arena_ == nullptr) arena_ = RecordArena::make();
    return *arena_;
  }

 private:
  RecordArena* arena_ = nullptr;
};

}  // namespace zarvo::template_parser
