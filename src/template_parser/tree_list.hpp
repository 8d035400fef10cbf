// The lists a node or a body gathers from everything beneath it: its used
// names, its comments and its slots.
//
// Each such list holds, for a body nested n levels deep, items that every one
// of its n ancestors holds too; copied into every ancestor, a deeply nested
// template would cost memory in the square of its depth. So a parse keeps one
// `TreeStore` per template, written as the builder completes elements, and
// every gathered list of the parsed tree is a window on it:
//
// - comments and slots are stored in the order the lists give them, so the
//   list of a node or a body is the contiguous range written while it was
//   open;
// - names are stored the same way, each with the level from which on it is
//   seen: the node that binds a name hides it from its own list and every
//   list further out. The root template and a top-level node are level 0,
//   the body of a level-n node is level n+1; a name stored with level k shows
//   in the lists of level k and deeper. A window's names are its range
//   filtered by its level.
//
// A list built from Python (or changed by the compiler) owns its items
// instead. Either way it reads as a list: iteration, `size`, `empty`,
// equality item by item, and `to_vector` for a copy; a window of comments or
// slots also reads as a span. Reading a window costs its range; the store is
// shared and never changes once the parse is done, so a window copies in
// constant time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <span>
#include <type_traits>
#include <utility>
#include <vector>

namespace zarvo::template_parser {

// Defined in template_tree.hpp, which includes this header.
struct Token;
struct Comment;
struct StaticNamedSlot;

// What the lists of one parse are windows on.
struct TreeStore {
  std::vector<Token> names;
  std::vector<uint32_t> name_levels;  // per name: the outermost level that sees it
  std::vector<Comment> comments;
  std::vector<StaticNamedSlot> slots;
};

namespace tree_list_detail {

template <class T>
const std::vector<T>& store_items(const TreeStore& store) {
  if constexpr (std::is_same_v<T, Token>) {
    return store.names;
  } else if constexpr (std::is_same_v<T, Comment>) {
    return store.comments;
  } else {
    static_assert(std::is_same_v<T, StaticNamedSlot>);
    return store.slots;
  }
}

}  // namespace tree_list_detail

template <class T>
class TreeList {
 public:
  // Names are filtered by level; comments and slots are whole ranges.
  static constexpr bool kFiltered = std::is_same_v<T, Token>;

  TreeList() = default;
  TreeList(std::vector<T> items) : owned_(std::move(items)) {}
  TreeList(std::initializer_list<T> items) : owned_(items) {}

  // The items of `store` in [begin, end) seen at `level`.
  static TreeList window(std::shared_ptr<const TreeStore> store, size_t begin, size_t end, uint32_t level = 0) {
    TreeList list;
    if (begin == end) return list;
    list.store_ = std::move(store);
    list.begin_ = static_cast<uint32_t>(begin);
    list.end_ = static_cast<uint32_t>(end);
    list.level_ = level;
    return list;
  }

  class const_iterator {
   public:
    using iterator_category = std::forward_iterator_tag;
    using value_type = T;
    using difference_type = std::ptrdiff_t;
    using pointer = const T*;
    using reference = const T&;

    const_iterator() = default;
    const_iterator(const T* at, const T* end, const uint32_t* levels, uint32_t level)
        : at_(at), end_(end), levels_(levels), level_(level) {
      skip_hidden();
    }
    const T& operator*() const { return *at_; }
    const T* operator->() const { return at_; }
    const_iterator& operator++() {
      ++at_;
      if (levels_ != nullptr) ++levels_;
      skip_hidden();
      return *this;
    }
    const_iterator operator++(int) {
      const_iterator before = *this;
      ++*this;
      return before;
    }
    friend bool operator==(const const_iterator& left, const const_iterator& right) { return left.at_ == right.at_; }

   private:
    void skip_hidden() {
      if (levels_ == nullptr) return;
      while (at_ != end_ && *levels_ > level_) {
        ++at_;
        ++levels_;
      }
    }
    const T* at_ = nullptr;
    const T* end_ = nullptr;
    const uint32_t* levels_ = nullptr;  // null: every item shows
    uint32_t level_ = 0;
  };

  const_iterator begin() const {
    if (!store_) return const_iterator(owned_.data(), owned_.data() + owned_.size(), nullptr, 0);
    const T* items = tree_list_detail::store_items<T>(*store_).data();
    const uint32_t* levels = nullptr;
    if constexpr (kFiltered) levels = store_->name_levels.data() + begin_;
    return const_iterator(items + begin_, items + end_, levels, level_);
  }
  const_iterator end() const {
    if (!store_) return const_iterator(owned_.data() + owned_.size(), owned_.data() + owned_.size(), nullptr, 0);
    const T* items = tree_list_detail::store_items<T>(*store_).data();
    return const_iterator(items + end_, items + end_, nullptr, 0);
  }

  // The item count: for a window of names, a walk over its range.
  size_t size() const {
    if (!store_) return owned_.size();
    if constexpr (kFiltered) return static_cast<size_t>(std::distance(begin(), end()));
    return end_ - begin_;
  }
  bool empty() const { return begin() == end(); }

  // A window of comments or slots is contiguous.
  std::span<const T> span() const
    requires(!kFiltered)
  {
    if (!store_) return owned_;
    return std::span<const T>(tree_list_detail::store_items<T>(*store_)).subspan(begin_, end_ - begin_);
  }
  operator std::span<const T>() const
    requires(!kFiltered)
  {
    return span();
  }
  const T& operator[](size_t index) const
    requires(!kFiltered)
  {
    return span()[index];
  }

  std::vector<T> to_vector() const {
    if (!store_) return owned_;
    return std::vector<T>(begin(), end());
  }

  // The items as a list of this one's own, made from the window first.
  std::vector<T>& owned() {
    if (store_) {
      owned_ = to_vector();
      store_.reset();
      begin_ = end_ = level_ = 0;
    }
    return owned_;
  }

  const T& front() const { return *begin(); }

  // Changes, for lists built by hand (tests, the compiler's copies): each
  // makes the list its own first.
  void push_back(T item) { owned().push_back(std::move(item)); }
  template <class... Args>
  T& emplace_back(Args&&... args) {
    return owned().emplace_back(std::forward<Args>(args)...);
  }
  void clear() { owned().clear(); }
  T& operator[](size_t index) { return owned()[index]; }
  T& front() { return owned().front(); }

  friend bool operator==(const TreeList& left, const TreeList& right) {
    if (!left.store_ && !right.store_) return left.owned_ == right.owned_;
    auto l = left.begin();
    auto r = right.begin();
    const auto l_end = left.end();
    const auto r_end = right.end();
    for (; l != l_end && r != r_end; ++l, ++r) {
      if (!(*l == *r)) return false;
    }
    return l == l_end && r == r_end;
  }
  friend bool operator==(const TreeList& left, const std::vector<T>& right) { return left == TreeList(right); }

 private:
  std::vector<T> owned_;
  std::shared_ptr<const TreeStore> store_;
  uint32_t begin_ = 0;
  uint32_t end_ = 0;
  uint32_t level_ = 0;
};

}  // namespace zarvo::template_parser
