// The arena that owns every node of one syntax tree.
//
// A parse allocates its nodes, lists and texts from one `Arena` by bumping a
// pointer through large blocks; nothing is freed one by one. Dropping the
// arena frees the whole tree at once, which is why every node type is
// trivially destructible (a static_assert in `make` checks it) and why
// destroying a tree of any depth costs no recursion. Memory never moves, so
// a node's address is stable for the arena's life and can serve as its
// identity.
//
// `NodeList<T>` is the list type of the tree: a pointer into the arena and a
// length. Lists are built with `ListBuilder<T>` (grows inside the arena),
// copied in one go with `Arena::make_list`, or taken from a `ScratchStack<T>`
// (below), whose long lists the arena adopts as they stand.
//
// `Arena::with_first_block` makes an arena whose first block lives in the
// same allocation as the arena itself, sized by the caller: a parse of a
// short text (a template expression) then costs one allocation instead of
// two, and no 16 KiB block for a few hundred bytes of tree. Later blocks
// come from the heap, each half again as large as the one before.
//
// The arena is not thread-safe, except `lock_concurrent` and
// `copy_text_locked`, which serve compute-once cells that readers on several
// threads may fill after the parse; they draw from a separate, mutex-guarded
// pool.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <memory_resource>
#include <mutex>
#include <new>
#include <span>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "support/internal_failure.hpp"

namespace vesk::python_ast {

// A list of tree elements stored in an arena: `size` elements from `data`.
// Plain data; copying a NodeList shares the elements (a deep copy of a tree
// goes through copy.hpp). Element type may be incomplete where the list is
// declared.
template <class T>
struct NodeList {
  T* data = nullptr;
  uint32_t count = 0;

  uint32_t size() const { return count; }
  bool empty() const { return count == 0; }
  T* begin() const { return data; }
  T* end() const { return data + count; }
  T& operator[](size_t i) const { return data[i]; }
  T& front() const { return data[0]; }
  T& back() const { return data[count - 1]; }
  std::span<T> span() const { return {data, count}; }
};

class Arena {
 public:
  Arena() : main_(kFirstBlock), side_(std::pmr::new_delete_resource()) {}
  Arena(const Arena&) = delete;
  Arena& operator=(const Arena&) = delete;
  ~Arena() {
    for (void* block : adopted_) std::free(block);
  }

  // An arena whose first `first_block` bytes are allocated with it (see the
  // file comment); freed like any arena, by deleting it.
  static std::unique_ptr<Arena> with_first_block(size_t first_block) {
    return std::unique_ptr<Arena>(new (TrailingBlock{first_block}) Arena(TrailingBlock{first_block}));
  }

  // Allocation of the arena object, with room for a trailing first block
  // when made by `with_first_block`.
  static void* operator new(size_t size) { return ::operator new(size); }
  static void operator delete(void* pointer) { ::operator delete(pointer); }

  // Raw storage; never null, never freed before the arena.
  void* allocate(size_t bytes, size_t align) {
    bytes_ += bytes;
    return main_.allocate(bytes == 0 ? 1 : bytes, align);
  }

  // A node (or any trivially destructible value) placed in the arena.
  template <class T>
  T* make(T value) {
    static_assert(std::is_trivially_destructible_v<T>, "arena values are never destroyed one by one");
    return ::new (allocate(sizeof(T), alignof(T))) T(std::move(value));
  }

  // Uninitialised room for `count` elements of T.
  template <class T>
  T* allocate_array(size_t count) {
    static_assert(std::is_trivially_destructible_v<T>, "arena values are never destroyed one by one");
    zarvo::support::check_invariant(count <= UINT32_MAX, "arena list is too long");
    return static_cast<T*>(allocate(sizeof(T) * count, alignof(T)));
  }

  // A list holding copies of `items`.
  template <class T>
  NodeList<T> make_list(std::span<const T> items) {
    T* data = allocate_array<T>(items.size());
    for (size_t i = 0; i < items.size(); ++i) ::new (data + i) T(items[i]);
    return NodeList<T>{data, static_cast<uint32_t>(items.size())};
  }
  template <class T>
  NodeList<T> make_list(const std::vector<T>& items) {
    return make_list(std::span<const T>(items));
  }
  template <class T>
  NodeList<T> make_list(std::initializer_list<T> items) {
    return make_list(std::span<const T>(items.begin(), items.size()));
  }

  // A copy of `text` owned by the arena.
  std::string_view copy_text(std::string_view text) {
    if (text.empty()) return {};
    char* data = static_cast<char*>(allocate(text.size(), 1));
    std::memcpy(data, text.data(), text.size());
    return {data, text.size()};
  }
  std::span<const uint8_t> copy_bytes(std::span<const uint8_t> bytes) {
    if (bytes.empty()) return {};
    auto* data = static_cast<uint8_t*>(allocate(bytes.size(), 1));
    std::memcpy(data, bytes.data(), bytes.size());
    return {data, bytes.size()};
  }

  // Compute-once cells filled after the parse, possibly by several threads,
  // hold this lock while they check, compute and publish; the text they keep
  // comes from `copy_text_locked`, a separate pool guarded by the same lock.
  std::unique_lock<std::mutex> lock_concurrent() { return std::unique_lock<std::mutex>(side_mutex_); }
  std::string_view copy_text_locked(const std::unique_lock<std::mutex>& lock, std::string_view text) {
    zarvo::support::check_invariant(lock.owns_lock() && lock.mutex() == &side_mutex_, "arena lock not held");
    if (text.empty()) return {};
    char* data = static_cast<char*>(side_.allocate(text.size(), 1));
    std::memcpy(data, text.data(), text.size());
    return {data, text.size()};
  }

  // Bytes handed out by allocate (not counting block overhead), and those of
  // adopted blocks.
  size_t bytes_allocated() const { return bytes_; }

  // Makes room to record one more adopted block, so that `adopt` cannot fail.
  void reserve_adoption() { adopted_.reserve(adopted_.size() + 1); }
  // Takes over `block` (from std::malloc or std::realloc, `bytes` long),
  // freed with the arena. `reserve_adoption` must have been called first.
  void adopt(void* block, size_t bytes) noexcept {
    bytes_ += bytes;
    adopted_.push_back(block);
  }

 private:
  static constexpr size_t kFirstBlock = 16 * 1024;

  struct TrailingBlock {
    size_t bytes;
  };
  static void* operator new(size_t size, TrailingBlock block) { return ::operator new(size + block.bytes); }
  static void operator delete(void* pointer, TrailingBlock) { ::operator delete(pointer); }
  // The first block is the memory right after the object.
  explicit Arena(TrailingBlock block)
      : main_(reinterpret_cast<std::byte*>(this) + sizeof(Arena), block.bytes, std::pmr::new_delete_resource()),
        side_(std::pmr::new_delete_resource()) {}

  std::pmr::monotonic_buffer_resource main_;
  std::mutex side_mutex_;
  std::pmr::monotonic_buffer_resource side_;
  std::vector<void*> adopted_;
  size_t bytes_ = 0;
};

// Collects list elements while the parser reads them, growing by doubling
// inside the arena (outgrown blocks stay unused until the arena is dropped),
// then hands out the finished NodeList.
template <class T>
class ListBuilder {
 public:
  explicit ListBuilder(Arena& arena) : arena_(&arena) {}

  void push_back(T value) {
    if (size_ == capacity_) grow();
    ::new (data_ + size_) T(std::move(value));
    ++size_;
  }
  uint32_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  T& operator[](size_t i) { return data_[i]; }
  T& back() { return data_[size_ - 1]; }

  NodeList<T> finish() {
    NodeList<T> list{data_, size_};
    data_ = nullptr;
    size_ = capacity_ = 0;
    return list;
  }

 private:
  void grow() {
    uint32_t capacity = capacity_ == 0 ? 4 : capacity_ * 2;
    T* data = arena_->allocate_array<T>(capacity);
    for (uint32_t i = 0; i < size_; ++i) ::new (data + i) T(std::move(data_[i]));
    data_ = data;
    capacity_ = capacity;
  }

  Arena* arena_;
  T* data_ = nullptr;
  uint32_t size_ = 0;
  uint32_t capacity_ = 0;
};

// The elements of the lists a parser is reading, nested lists included: a
// list pushes its elements above its mark (the size when it began) and
// takes them when it ends, so the lists enclosing it keep theirs below.
//
// A short list is copied into the arena. A long one (kHandOverBytes or more)
// would be held twice by a copy, on the stack and in the arena, so it keeps
// the stack's block instead, which the arena adopts as it stands; the
// elements below the list's mark (the enclosing lists') move to a fresh
// block, which is done only when they are fewer than the list's, so the
// move never costs more than the copy it saves. The block grows through
// std::realloc: for a large block the C library moves pages instead of
// copying bytes, so even a growing list is not held twice.
template <class T>
class ScratchStack {
  static_assert(std::is_trivially_copyable_v<T>, "scratch elements move as bytes");

 public:
  static constexpr size_t kHandOverBytes = 64 * 1024;

  ScratchStack() = default;
  ScratchStack(const ScratchStack&) = delete;
  ScratchStack& operator=(const ScratchStack&) = delete;
  ~ScratchStack() { std::free(data_); }

  size_t size() const { return size_; }
  void push_back(T value) {
    if (size_ == capacity_) grow();
    ::new (data_ + size_) T(std::move(value));
    ++size_;
  }

  // The elements above `mark` as a list of `arena`'s; the stack keeps those
  // below it.
  NodeList<T> take(size_t mark, Arena& arena) {
    const size_t count = size_ - mark;
    if (count * sizeof(T) < kHandOverBytes || mark >= count) {
      NodeList<T> list = arena.make_list(std::span<const T>(data_ + mark, count));
      size_ = mark;
      return list;
    }
    zarvo::support::check_invariant(count <= UINT32_MAX, "arena list is too long");
    arena.reserve_adoption();
    T* below = nullptr;
    size_t below_capacity = 0;
    if (mark > 0) {
      below_capacity = mark + mark / 2 + 16;
      below = static_cast<T*>(std::malloc(below_capacity * sizeof(T)));
      if (below == nullptr) throw std::bad_alloc();
      std::memcpy(static_cast<void*>(below), static_cast<const void*>(data_), mark * sizeof(T));
    }
    // The room past the list goes back first (a shrinking realloc).
    void* block = data_;
    if (void* trimmed = std::realloc(block, size_ * sizeof(T)); trimmed != nullptr) block = trimmed;
    arena.adopt(block, size_ * sizeof(T));
    const NodeList<T> list{static_cast<T*>(block) + mark, static_cast<uint32_t>(count)};
    data_ = below;
    size_ = mark;
    capacity_ = below_capacity;
    return list;
  }

 private:
  void grow() {
    const size_t capacity = capacity_ == 0 ? 16 : capacity_ * 2;
    void* data = std::realloc(static_cast<void*>(data_), capacity * sizeof(T));
    if (data == nullptr) throw std::bad_alloc();
    data_ = static_cast<T*>(data);
    capacity_ = capacity;
  }

  T* data_ = nullptr;
  size_t size_ = 0;
  size_t capacity_ = 0;
};

}  // namespace vesk::python_ast
