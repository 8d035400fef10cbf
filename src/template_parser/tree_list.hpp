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
// A list built from Python (or changed by the compiler) has a store of its
// own instead, shared by its copies until one is changed. Either way it
// reads as a list: iteration, `size`, `empty`, equality item by item, and
// `to_vector` for a copy; a list of comments or slots also reads as a span.
// Reading a window of comments or slots costs its range; reading one of
// names costs what it shows: a run of hidden names (a nest of loops, each
// binding what the next reads, hides all but one name of every level's
// range) is skipped in logarithmic steps through the store's `LevelIndex`
// (a store hiding fewer than 256 names has none: those are stepped over).
// The store is shared and never changes once the parse is done, so a list
// copies in constant time (24 bytes for the names of a node or a body, 16 for
// any other list).
//
// An expression's or an attribute's own names (`NameList`) are windows on
// the same store, unfiltered: the names a parse stores for it when it is
// placed (an expression) or when its node completes (an attribute).
#pragma once

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <string>
#include <span>
#include <type_traits>
#include <utility>
#include <vector>

namespace zarvo::template_parser {

// Defined in template_tree.hpp, which includes this header.
class Token;
struct Comment;
struct StaticNamedSlot;

// The smallest level over any run of a store's names, kept as a tree of
// minima (leaf i is name i's level, each inner entry the smaller of its two
// children; unused leaves hold the largest level): the first name of a range
// seen at a level is found in logarithmic steps, however many names the
// range hides before it.
class LevelIndex {
 public:
  LevelIndex() = default;
  explicit LevelIndex(const std::vector<uint32_t>& levels) {
    leaves_ = 1;
    while (leaves_ < levels.size()) leaves_ *= 2;
    minima_.assign(2 * leaves_, UINT32_MAX);
    std::copy(levels.begin(), levels.end(), minima_.begin() + static_cast<std::ptrdiff_t>(leaves_));
    for (size_t node = leaves_ - 1; node > 0; --node) {
      minima_[node] = std::min(minima_[2 * node], minima_[2 * node + 1]);
    }
  }

  bool empty() const { return minima_.empty(); }

  // The first position in [from, to) whose level is at most `level`, or
  // `to`: up the tree while the subtrees to the right hide everything, then
  // down to the leftmost leaf that shows.
  size_t next_shown(size_t from, size_t to, uint32_t level) const {
    if (from >= to) return to;
    size_t node = leaves_ + from;
    while (minima_[node] > level) {
      while ((node & 1) != 0) {
        node >>= 1;
        if (node <= 1) return to;  // the rest of the store hides everything
      }
      ++node;
    }
    while (node < leaves_) {
      node *= 2;
      if (minima_[node] > level) ++node;
    }
    return std::min(node - leaves_, to);
  }

 private:
  size_t leaves_ = 0;
  std::vector<uint32_t> minima_;
};

// What the lists of one parse are windows on. It also keeps the parse's
// source alive: every parsed token's text is a view into it, and the root
// of a parsed tree always holds its store (see `TreeList::anchor`).
struct TreeStore {
  std::shared_ptr<const std::string> source;
  std::vector<Token> names;
  std::vector<uint32_t> name_levels;  // per name: the outermost level that sees it
  LevelIndex level_index;             // over `name_levels`, once the parse is done
  std::vector<Comment> comments;
  std::vector<StaticNamedSlot> slots;
  std::atomic<uint32_t> references{1};  // the `StoreRef`s that hold it
};

// A new store, and the release of one (it is freed with its last
// reference); out of line, where the records are complete.
TreeStore* new_tree_store();
void release_tree_store(TreeStore* store);

// A counted reference to a store: the size of a pointer, so a list is as
// small as a `std::vector`.
class StoreRef {
 public:
  StoreRef() = default;
  static StoreRef make() {
    StoreRef made;
    made.store_ = new_tree_store();
    return made;
  }
  StoreRef(const StoreRef& other) : store_(other.store_) {
    if (store_ != nullptr) store_->references.fetch_add(1, std::memory_order_relaxed);
  }
  StoreRef(StoreRef&& other) noexcept : store_(std::exchange(other.store_, nullptr)) {}
  StoreRef& operator=(StoreRef other) noexcept {
    std::swap(store_, other.store_);
    return *this;
  }
  ~StoreRef() {
    if (store_ != nullptr) release_tree_store(store_);
  }

  explicit operator bool() const { return store_ != nullptr; }
  TreeStore& operator*() const { return *store_; }
  TreeStore* operator->() const { return store_; }
  // Whether another reference holds the store too.
  bool shared() const { return store_ != nullptr && store_->references.load(std::memory_order_acquire) > 1; }

 private:
  TreeStore* store_ = nullptr;
};

namespace tree_list_detail {

// The level of a list whose items are not filtered: always 0, no room.
struct NoLevel {
  NoLevel() = default;
  NoLevel(uint32_t) {}
  operator uint32_t() const { return 0; }
};

// The store's vector of `T` (`Store` is `TreeStore`, const or not).
template <class T, class Store>
auto& store_items(Store& store) {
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

// `Filtered`: whether the window's items are filtered by level (a node's or
// a body's names); an unfiltered list reads its whole range.
template <class T, bool Filtered = std::is_same_v<T, Token>>
class TreeList {
 public:
  // A node's and a body's names are filtered by level; comments, slots and
  // the names of one expression or attribute are whole ranges.
  static constexpr bool kFiltered = Filtered;
  using value_type = T;

  TreeList() = default;
  TreeList(std::vector<T> items) {
    if (items.empty()) return;
    store_ = StoreRef::make();
    tree_list_detail::store_items<T>(*store_) = std::move(items);
    begin_ = kOwn;
  }
  TreeList(std::initializer_list<T> items) : TreeList(std::vector<T>(items)) {}

  // The items of `store` in [begin, end) seen at `level`. The store is not
  // changed through the window.
  static TreeList window(StoreRef store, size_t begin, size_t end, uint32_t level = 0) {
    TreeList list;
    if (begin == end) return list;
    list.store_ = std::move(store);
    list.begin_ = static_cast<uint32_t>(begin);
    list.end_ = static_cast<uint32_t>(end);
    list.level_ = level;
    return list;
  }

  // An empty list that holds `store`: what keeps a parsed tree's source
  // alive when its root has no gathered items.
  static TreeList anchor(StoreRef store) {
    TreeList list;
    list.store_ = std::move(store);
    return list;
  }

  // The store the list reads (null for an empty list that holds none).
  const StoreRef& store() const { return store_; }

  class const_iterator {
   public:
    using iterator_category = std::forward_iterator_tag;
    using value_type = T;
    using difference_type = std::ptrdiff_t;
    using pointer = const T*;
    using reference = const T&;

    const_iterator() = default;
    const_iterator(const T* at, const T* end, const uint32_t* levels, uint32_t level,
                   const TreeStore* store = nullptr)
        : at_(at), end_(end), levels_(levels), store_(store), level_(level) {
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
    // A few hidden names are stepped over; a longer run is skipped through
    // the store's index, when it has one.
    void skip_hidden() {
      if (levels_ == nullptr) return;
      for (int step = 0; step < kSteps; ++step) {
        if (at_ == end_ || *levels_ <= level_) return;
        ++at_;
        ++levels_;
      }
      if (store_ == nullptr || store_->level_index.empty()) {
        while (at_ != end_ && *levels_ > level_) {
          ++at_;
          ++levels_;
        }
        return;
      }
      const size_t from = static_cast<size_t>(levels_ - store_->name_levels.data());
      const size_t to = from + static_cast<size_t>(end_ - at_);
      const size_t skipped = store_->level_index.next_shown(from, to, level_) - from;
      at_ += skipped;
      levels_ += skipped;
    }
    static constexpr int kSteps = 8;
    const T* at_ = nullptr;
    const T* end_ = nullptr;
    const uint32_t* levels_ = nullptr;  // null: every item shows
    const TreeStore* store_ = nullptr;  // the store `levels_` reads, for its index
    uint32_t level_ = 0;
  };

  const_iterator begin() const {
    const std::span<const T> items = range();
    const uint32_t* levels = nullptr;
    const TreeStore* store = nullptr;
    if constexpr (kFiltered) {
      if (store_ && !own()) {
        levels = store_->name_levels.data() + begin_;
        store = &*store_;
      }
    }
    return const_iterator(items.data(), items.data() + items.size(), levels, level_, store);
  }
  const_iterator end() const {
    const std::span<const T> items = range();
    return const_iterator(items.data() + items.size(), items.data() + items.size(), nullptr, 0);
  }

  // The item count: for a window of names, a walk over its range.
  size_t size() const {
    if constexpr (kFiltered) {
      if (store_ && !own()) return static_cast<size_t>(std::distance(begin(), end()));
    }
    return range().size();
  }
  bool empty() const { return begin() == end(); }

  // An unfiltered list is contiguous.
  std::span<const T> span() const
    requires(!kFiltered)
  {
    return range();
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
  const T& front() const { return *begin(); }

  std::vector<T> to_vector() const { return std::vector<T>(begin(), end()); }

  // Where a window lies in its store, for a reader that walks the store
  // itself (the compiler's name lists); null `store` for a list of its own
  // or an empty one.
  struct Place {
    const TreeStore* store = nullptr;
    uint32_t begin = 0;
    uint32_t end = 0;
    uint32_t level = 0;
  };
  // A window is the one list whose range is not empty.
  Place place() const {
    if (!store_ || begin_ >= end_) return {};
    return Place{&*store_, begin_, end_, level_};
  }

  // The items as a list of this one's own, copied first unless it already
  // is one that no copy shares.
  std::vector<T>& owned() {
    if (!own() || store_.shared()) {
      std::vector<T> items = to_vector();
      // The items may view the source the old store keeps alive.
      std::shared_ptr<const std::string> source = store_ ? store_->source : nullptr;
      store_ = StoreRef::make();
      store_->source = std::move(source);
      tree_list_detail::store_items<T>(*store_) = std::move(items);
      begin_ = kOwn;
      end_ = 0;
      level_ = 0;
    }
    return tree_list_detail::store_items<T>(*store_);
  }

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
  // The items the list reads, hidden names included.
  std::span<const T> range() const {
    if (!store_) return {};
    const std::vector<T>& items = tree_list_detail::store_items<T>(std::as_const(*store_));
    if (own()) return items;
    return std::span<const T>(items).subspan(begin_, end_ - begin_);
  }

  // Null for an empty list; a list of its own holds the whole of its
  // store's vector.
  StoreRef store_;
  // A list of its own marks its begin.
  static constexpr uint32_t kOwn = UINT32_MAX;
  bool own() const { return begin_ == kOwn; }

  uint32_t begin_ = 0;
  uint32_t end_ = 0;
  // Only a node's or a body's names are filtered by level: any other list
  // is 16 bytes.
  [[no_unique_address]] std::conditional_t<kFiltered, uint32_t, tree_list_detail::NoLevel> level_{};
};

// An expression's or an attribute's own names: every name it reads, in
// order, whatever binds it (levels only hide names from the lists of nodes
// and bodies). A parse makes it a window on the names it stored for the
// expression or the attribute.
using NameList = TreeList<Token, false>;

}  // namespace zarvo::template_parser
