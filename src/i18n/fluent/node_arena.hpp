// Where the nodes of a Fluent syntax tree live.
//
// A parse puts every node of its tree (the lists of elements, variants,
// arguments and attributes, and the boxed expressions and call arguments)
// in one arena, so a catalog of thousands of messages costs a handful of
// allocations and frees its tree at once. The arena belongs to the tree's
// `SourceStore`, which every holder of the tree already keeps (the slices
// point into its texts), declared before the nodes so it is destroyed after
// them.
//
// Trees built otherwise (read back from link units, made by tests) use the
// same types on the heap: a list made without an arena allocates from the
// default resource, and `make_node` boxes a node with `new`. A list copied
// from a parsed tree is a heap list of its own; a list moved keeps its
// memory, so a parsed pattern moved into another node stays in the arena.
// The arena is filled by one parse, on one thread; the finished tree is
// only read.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <memory_resource>
#include <new>
#include <utility>
#include <vector>

namespace zarvo::i18n::fluent {

template <typename T>
using NodeList = std::pmr::vector<T>;

// Deletes a node boxed on the heap; a node in an arena is only destroyed
// (its memory goes with the arena).
struct NodeDelete {
  bool in_arena = false;
  template <typename T>
  void operator()(T* node) const {
    if (in_arena) {
      node->~T();
    } else {
      delete node;
    }
  }
};

template <typename T>
using NodePtr = std::unique_ptr<T, NodeDelete>;

// A node boxed on the heap, its members initialised from `args` in order.
template <typename T, typename... Args>
NodePtr<T> make_node(Args&&... args) {
  return NodePtr<T>(new T{std::forward<Args>(args)...});
}

// Memory handed out in order from blocks, freed all at once. The blocks
// grow from kFirstBlock to kBlockSize, so a tree of one message holds a
// block of its own size (a project may cache thousands) while a large one
// takes a block per 32 KiB, small enough that the C library serves it from
// its heap (a block larger than its mapping threshold would be mapped and
// unmapped anew by every parse); a request of more than a quarter of that
// gets a block of its own.
class NodeArena final : public std::pmr::memory_resource {
 public:
  NodeArena() = default;
  NodeArena(const NodeArena&) = delete;
  NodeArena& operator=(const NodeArena&) = delete;
  ~NodeArena() override {
    for (void* block : blocks_) ::operator delete(block);
  }

  std::pmr::memory_resource* memory() { return this; }

  // A node in the arena, its members initialised from `args` in order.
  template <typename T, typename... Args>
  NodePtr<T> make(Args&&... args) {
    void* at = allocate(sizeof(T), alignof(T));
    return NodePtr<T>(::new (at) T{std::forward<Args>(args)...}, NodeDelete{true});
  }

 private:
  static constexpr size_t kFirstBlock = 512 - 64;
  static constexpr size_t kBlockSize = 32 * 1024 - 64;  // leaves room for the allocator's header

  void* do_allocate(size_t bytes, size_t alignment) override {
    // Whether the request fits after the padding, in addresses, so a
    // padding past the block's end reads as not fitting.
    const auto free_from = reinterpret_cast<uintptr_t>(next_);
    const uintptr_t padded = (free_from + alignment - 1) & ~(alignment - 1);
    std::byte* at = next_ + (padded - free_from);
    if (next_ == nullptr || padded - free_from + bytes > static_cast<size_t>(end_ - next_)) {
      if (bytes + alignment > kBlockSize / 4) {
        // A request too big to share a block: a block of its own, the
        // current one kept for what follows.
        blocks_.push_back(::operator new(bytes + alignment));
        return align(static_cast<std::byte*>(blocks_.back()), alignment);
      }
      const size_t size = std::max(next_block_, bytes + alignment);
      blocks_.push_back(::operator new(size));
      next_ = static_cast<std::byte*>(blocks_.back());
      end_ = next_ + size;
      next_block_ = std::min(2 * next_block_ + 64, kBlockSize);
      at = align(next_, alignment);
    }
    next_ = at + bytes;
    return at;
  }
  void do_deallocate(void*, size_t, size_t) override {}
  bool do_is_equal(const std::pmr::memory_resource& other) const noexcept override { return this == &other; }

  // `alignment` is a power of two.
  static std::byte* align(std::byte* at, size_t alignment) {
    const auto address = reinterpret_cast<uintptr_t>(at);
    return at + (((address + alignment - 1) & ~(alignment - 1)) - address);
  }

  std::vector<void*> blocks_;
  std::byte* next_ = nullptr;
  std::byte* end_ = nullptr;
  size_t next_block_ = kFirstBlock;
};

}  // namespace zarvo::i18n::fluent
