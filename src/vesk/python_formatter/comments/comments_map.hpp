// The comments map: every comment of a root, attached to one node as a
// leading, dangling or trailing comment.
//
// Keys are `PythonNodeRef`s (kind and record address). The common case is
// that a node's comments arrive together, leading before dangling before
// trailing: such a node keeps an in-order entry, four one-based positions
// into the shared `parts` list (its three lists are adjacent ranges there).
// A node whose comments arrive interleaved with another node's, or out of
// that order, is converted once into an out-of-order entry: three lists of
// its own in `out_of_order_parts`, at 3k, 3k + 1 and 3k + 2. Copies left
// behind in `parts` by a conversion are never read again.
//
// The hash of a key uses the address alone (multiply, rotate); the kind
// takes part only in equality.
//
// The map is filled once, by comment collection, and read afterwards; the
// lists it hands out stay valid while nothing is pushed. It is shared by a
// plain reference count (`SharedCommentsMap`): a run is single-threaded.
#pragma once

#include <cstdint>
#include <unordered_map>
#include <utility>
#include <vector>

#include "python_ast/node_kind.hpp"
#include "python_formatter/comments/source_comment.hpp"

namespace vesk::python_formatter {

struct LeadingDanglingTrailing {
  CommentList leading;
  CommentList dangling;
  CommentList trailing;
};

struct CommentsMapKeyHash {
  size_t operator()(const python_ast::PythonNodeRef& key) const;
};

class CommentsMap {
 public:
  // An in-order entry: one-based positions into `parts` (0: none). An
  // out-of-order entry has `leading_start` 0 and its list index in
  // `dangling_start`.
  struct Entry {
    uint32_t leading_start = 0;
    uint32_t dangling_start = 0;
    uint32_t trailing_start = 0;
    uint32_t trailing_end = 0;
    bool is_in_order() const { return leading_start != 0; }
  };

  void push_leading(python_ast::PythonNodeRef key, SourceComment comment);
  void push_dangling(python_ast::PythonNodeRef key, SourceComment comment);
  void push_trailing(python_ast::PythonNodeRef key, SourceComment comment);

  CommentList leading(python_ast::PythonNodeRef key) const { return leading_dangling_trailing(key).leading; }
  CommentList dangling(python_ast::PythonNodeRef key) const { return leading_dangling_trailing(key).dangling; }
  CommentList trailing(python_ast::PythonNodeRef key) const { return leading_dangling_trailing(key).trailing; }
  LeadingDanglingTrailing leading_dangling_trailing(python_ast::PythonNodeRef key) const;

  bool has_leading(python_ast::PythonNodeRef key) const { return !leading(key).empty(); }
  bool has_trailing(python_ast::PythonNodeRef key) const { return !trailing(key).empty(); }
  bool has_trailing_own_line(python_ast::PythonNodeRef key) const;

  // Whether the key has an entry, and whether it is still in order (tests).
  bool has_entry(python_ast::PythonNodeRef key) const { return index_.contains(key); }
  bool is_in_order(python_ast::PythonNodeRef key) const;

  // Every stored comment in source order (by ordinal); `count` is the
  // number of comments of the root. Used by the end-of-run check.
  std::vector<const SourceComment*> comments_in_source_order(size_t count) const;

  size_t entry_count() const { return index_.size(); }

 private:
  using Index = std::unordered_map<python_ast::PythonNodeRef, Entry, CommentsMapKeyHash>;

  // Appends to `parts` and returns the one-based position just past it.
  uint32_t append_part(SourceComment comment);
  // Appends the comment and inserts the entry `make_entry` builds from the
  // position past it; a failed insertion takes the comment back.
  template <class MakeEntry>
  void insert_entry(python_ast::PythonNodeRef key, SourceComment comment, MakeEntry make_entry);
  // Replaces an in-order entry by its three own lists.
  Entry entry_to_out_of_order(const Entry& entry);
  // The zero-based end of an in-order entry.
  static uint32_t entry_end(const Entry& entry);

  std::vector<SourceComment> parts_;
  std::vector<std::vector<SourceComment>> out_of_order_parts_;
  Index index_;
};

// A counted reference to one map, created by comment collection. Copying
// adds a reference; the last reference frees the map's contents and then
// the block. Counting past the count's range is an internal failure.
class SharedCommentsMap {
 public:
  SharedCommentsMap() = default;
  static SharedCommentsMap make(CommentsMap map);
  SharedCommentsMap(const SharedCommentsMap& other);
  SharedCommentsMap(SharedCommentsMap&& other) noexcept : block_(other.block_) { other.block_ = nullptr; }
  SharedCommentsMap& operator=(SharedCommentsMap other) noexcept {
    std::swap(block_, other.block_);
    return *this;
  }
  ~SharedCommentsMap() { release(); }

  explicit operator bool() const { return block_ != nullptr; }
  const CommentsMap& map() const;
  const CommentsMap* operator->() const { return &map(); }
  uint32_t strong_count() const { return block_ == nullptr ? 0 : block_->strong; }

  static constexpr uint32_t kMaxStrongCount = UINT32_MAX;

 private:
  struct Block {
    uint32_t strong = 1;
    uint32_t weak = 1;
    CommentsMap map;
  };
  void release() noexcept;

  Block* block_ = nullptr;
};

}  // namespace vesk::python_formatter
