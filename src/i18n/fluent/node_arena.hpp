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

// Memory handed out in order from blocks of a fixed size, freed all at
// once. The blocks are kept small enough that the C library serves them
// from its heap (a block larger than its mapping threshold would be mapped
// and unmapped anew by every parse); a request too big for a block gets one
// of its own.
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
  static constexpr size_t kBlockSize = 32 * 1024 - 64;  // leaves room for the allocator's header
  static constexpr size_t kOwnBlock = kBlockSize / 4;   // larger requests get a block of their own

  void* do_allocate(size_t bytes, size_t alignment) override {
    if (bytes > kOwnBlock) {
      blocks_.push_back(::operator new(bytes + alignment));
      return align(static_cast<std::byte*>(blocks_.back()), alignment);
    }
    std::byte* at = align(next_, alignment);
    if (next_ == nullptr || at + bytes > end_) {
      blocks_.push_back(::operator new(kBlockSize));
      next_ = static_cast<std::byte*>(blocks_.back());
      end_ = next_ + kBlockSize;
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
};

}  // namespace zarvo::i18n::fluent
