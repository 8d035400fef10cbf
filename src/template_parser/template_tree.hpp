// The native template tree: records copied deep and compared field by
// field. A parsed record's token texts are views into the parse's source,
// which the tree's `TreeStore` keeps alive (token_text.hpp); copies made
// for Python own their texts. A parse's nodes and expressions live in its
// record arena (record_arena.hpp); copies own their records.
//
// The template builder fills these records, the validator and the compiler
// read them, and the Python classes of `template_parser` each hold one. A
// `Template` owns its elements; a `WithBody` node owns its body `Template`
// (a tree built from Python objects shares the nodes of the trees it was
// built from instead, see `TreeRoot`); so the tree nests as deep as the
// template does (100,000 nested `<div>`s is a 1 MB template). Nothing here
// may recurse per level: destruction,
// equality, the clone operations and the nested-form writer keep their own
// work stacks. To keep an accidental recursive copy out, the records that
// can hold a body (`Template`, `Node`, `TemplateElement` and the node
// variants) are move-only; copies go through the `clone_*` operations.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <new>
#include <optional>
#include <span>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "support/internal_failure.hpp"
#include "template_parser/record_arena.hpp"
#include "template_parser/token_text.hpp"
#include "template_parser/tree_list.hpp"

namespace zarvo::template_parser {

// An optional value kept out of line: the size of a pointer while empty,
// for a large field that most records leave empty. It reads like
// `std::optional` (test, `*`, `->`, `reset`), takes a value or an optional
// by assignment, copies deep and compares by value.
template <class T>
class OptionalBox {
 public:
  OptionalBox() = default;
  OptionalBox(std::nullopt_t) {}
  OptionalBox(T value) : value_(std::make_unique<T>(std::move(value))) {}
  OptionalBox(std::optional<T> value) {
    if (value) value_ = std::make_unique<T>(std::move(*value));
  }
  OptionalBox(const OptionalBox& other) : value_(other.value_ ? std::make_unique<T>(*other.value_) : nullptr) {}
  OptionalBox(OptionalBox&&) noexcept = default;
  OptionalBox& operator=(const OptionalBox& other) {
    if (this != &other) value_ = other.value_ ? std::make_unique<T>(*other.value_) : nullptr;
    return *this;
  }
  OptionalBox& operator=(OptionalBox&&) noexcept = default;
  ~OptionalBox() = default;

  bool has_value() const { return value_ != nullptr; }
  explicit operator bool() const { return has_value(); }
  T& operator*() { return *value_; }
  const T& operator*() const { return *value_; }
  T* operator->() { return value_.get(); }
  const T* operator->() const { return value_.get(); }
  void reset() { value_.reset(); }
  // A copy as a plain optional.
  std::optional<T> as_optional() const { return value_ ? std::optional<T>(*value_) : std::nullopt; }

  friend bool operator==(const OptionalBox& left, const OptionalBox& right) {
    if (!left.value_ || !right.value_) return !left.value_ && !right.value_;
    return *left.value_ == *right.value_;
  }

 private:
  std::unique_ptr<T> value_;
};

// A list most records leave empty (a tag's comments, a node's bound
// names): the size of a pointer while empty, its items in a block of their
// own once it has any. It reads as a `std::vector` (and converts to a
// const one), takes one by assignment, copies deep and compares by value.
template <class T>
class RareList {
 public:
  using value_type = T;
  // Pointers, so that walking an empty list never makes its vector.
  using const_iterator = const T*;
  using iterator = T*;

  RareList() = default;
  RareList(std::vector<T> items) { assign(std::move(items)); }
  RareList(std::initializer_list<T> items) : RareList(std::vector<T>(items)) {}
  RareList(const RareList& other) : items_(other.items_ ? std::make_unique<std::vector<T>>(*other.items_) : nullptr) {}
  RareList(RareList&&) noexcept = default;
  RareList& operator=(const RareList& other) {
    if (this != &other) items_ = other.items_ ? std::make_unique<std::vector<T>>(*other.items_) : nullptr;
    return *this;
  }
  RareList& operator=(RareList&&) noexcept = default;
  RareList& operator=(std::vector<T> items) {
    assign(std::move(items));
    return *this;
  }
  ~RareList() = default;

  const std::vector<T>& items() const { return items_ ? *items_ : empty_items(); }
  operator const std::vector<T>&() const { return items(); }
  operator std::span<const T>() const { return items(); }
  // The list's vector, made when first needed.
  std::vector<T>& mutable_items() {
    if (!items_) items_ = std::make_unique<std::vector<T>>();
    return *items_;
  }

  const_iterator begin() const { return items_ ? items_->data() : nullptr; }
  const_iterator end() const { return items_ ? items_->data() + items_->size() : nullptr; }
  iterator begin() { return items_ ? items_->data() : nullptr; }
  iterator end() { return items_ ? items_->data() + items_->size() : nullptr; }
  size_t size() const { return items_ ? items_->size() : 0; }
  bool empty() const { return size() == 0; }
  const T* data() const { return items().data(); }
  const T& operator[](size_t index) const { return items()[index]; }
  T& operator[](size_t index) { return mutable_items()[index]; }
  const T& front() const { return items().front(); }
  const T& back() const { return items().back(); }
  T& front() { return mutable_items().front(); }
  T& back() { return mutable_items().back(); }
  void push_back(T item) { mutable_items().push_back(std::move(item)); }
  template <class... Args>
  T& emplace_back(Args&&... args) {
    return mutable_items().emplace_back(std::forward<Args>(args)...);
  }
  template <class Iterator>
  void insert(const_iterator at, Iterator first, Iterator last) {
    if (first == last) return;
    const std::ptrdiff_t offset = at - begin();
    std::vector<T>& items = mutable_items();
    items.insert(items.begin() + offset, first, last);
  }
  void reserve(size_t count) { mutable_items().reserve(count); }
  void clear() { items_.reset(); }
  std::vector<T> to_vector() const { return items(); }

  friend bool operator==(const RareList& left, const RareList& right) { return left.items() == right.items(); }
  friend bool operator==(const RareList& left, const std::vector<T>& right) { return left.items() == right; }

 private:
  void assign(std::vector<T> items) {
    if (items.empty()) {
      items_.reset();
    } else {
      items_ = std::make_unique<std::vector<T>>(std::move(items));
    }
  }
  static const std::vector<T>& empty_items() {
    static const std::vector<T> empty;
    return empty;
  }

  std::unique_ptr<std::vector<T>> items_;
};

struct TreeRoot;
// Frees a box's hold on the tree it shares a record of (defined with
// `TreeRoot`).
void release_tree_root(TreeRoot* root);

// A value kept out of line: always present, for a large alternative of a
// variant whose other alternatives are small. It is built from a value (in a
// block of its own), in a parse's record arena (`Box::in_arena`), or over a
// record of another tree, which it shares (`Box::shared`: the record stays
// where it is, and the box holds that tree's root). It reads through `*` and
// `->`, and compares by value. A box in an arena destroys its value and
// releases its hold on the arena, which frees its blocks when its last record
// goes (record_arena.hpp); a shared box releases its hold on the root. A
// shared record is another tree's: nothing writes through the box (only the
// destruction of the last tree holding that root takes it over, see
// `~Template`). Copies go through the owner's clone operations, so it is
// move-only; a moved-from box is empty and may only be assigned to or
// destroyed.
template <class T>
class Box {
 public:
  // Moved or copied straight into the new block (a by-value parameter would
  // move a large node twice).
  Box(T&& value) : value_(new T(std::move(value))) {}
  Box(const T& value) : value_(new T(value)) {}
  // Takes a block made elsewhere (for a value built in it in place); never
  // null.
  explicit Box(std::unique_ptr<T> value) : value_(value.release()) {}
  // A value moved into `arena`.
  static Box in_arena(RecordArena& arena, T&& value) {
    return made_in_arena(arena, [&]() -> T { return std::move(value); });
  }
  // The value `make()` returns, built straight in its room in `arena`
  // (a prvalue, never moved there).
  template <class Make>
  static Box made_in_arena(RecordArena& arena, Make&& make) {
    void* room = arena.allocate(sizeof(T), alignof(T));
    T* value = ::new (room) T(make());
    arena.hold();
    return Box(value, &arena);
  }
  // A box over `value`, a record of the tree `root` (made with `new`) holds;
  // the box takes `root` over.
  static Box shared(const T& value, TreeRoot* root) {
    Box box;
    box.value_ = const_cast<T*>(&value);
    box.owner_ = reinterpret_cast<uintptr_t>(root) | kSharedTag;
    return box;
  }
  Box(const Box&) = delete;
  Box(Box&& other) noexcept
      : value_(std::exchange(other.value_, nullptr)), owner_(std::exchange(other.owner_, 0)) {}
  Box& operator=(const Box&) = delete;
  Box& operator=(Box&& other) noexcept {
    if (this != &other) {
      destroy();
      value_ = std::exchange(other.value_, nullptr);
      owner_ = std::exchange(other.owner_, 0);
    }
    return *this;
  }
  ~Box() { destroy(); }

  T& operator*() { return *value_; }
  const T& operator*() const { return *value_; }
  T* operator->() { return value_; }
  const T* operator->() const { return value_; }
  T* get() { return value_; }
  const T* get() const { return value_; }
  // The root of the tree whose record a shared box reads, else null.
  TreeRoot* shared_root() const {
    return (owner_ & kSharedTag) != 0 ? reinterpret_cast<TreeRoot*>(owner_ & ~kSharedTag) : nullptr;
  }

  // Empty (moved-from) boxes equal each other and nothing else.
  friend bool operator==(const Box& left, const Box& right) {
    if (!left.value_ || !right.value_) return !left.value_ && !right.value_;
    return *left.value_ == *right.value_;
  }

 private:
  Box() = default;
  Box(T* value, RecordArena* arena) : value_(value), owner_(reinterpret_cast<uintptr_t>(arena)) {}
  void destroy() {
    if (value_ == nullptr) return;
    if (owner_ == 0) {
      delete value_;
    } else if (TreeRoot* root = shared_root()) {
      release_tree_root(root);
    } else {
      value_->~T();
      reinterpret_cast<RecordArena*>(owner_)->release();
    }
    value_ = nullptr;
    owner_ = 0;
  }

  // The low bit of `owner_` (both owners are aligned) tells a shared box.
  static constexpr uintptr_t kSharedTag = 1;

  T* value_ = nullptr;
  // 0: the value's block is its own; else its `RecordArena*`, or its
  // `TreeRoot*` with `kSharedTag` set (the value is another tree's).
  uintptr_t owner_ = 0;
};

// A section of the template source: its text, half-open byte range in the
// whole template, and the 1-based line and column (in characters) of its
// first character. A parsed token's text is a view into the parse's source
// (see token_text.hpp).
//
// 32 bytes: the text, then the range, line and column in 32 bits each. A
// parse never goes past them (the grammar refuses a template of 4 GiB or
// more), but a token made from Python may hold any 64-bit values: when one
// does not fit (a start, end or column above 2^32 - 1, or a line of
// 2^32 - 1 or more), the line holds `kWideLine` and the range's eight bytes
// point to a block of the four full values. The readers test the line, so a
// narrow token reads its fields with one predictable branch and never
// allocates. Equality compares the values, never the representation.
class Token {
 public:
  TokenText content;

  Token() noexcept { span_.narrow = {0, 0}; }
  Token(TokenText text, uint64_t start, uint64_t end, std::pair<uint64_t, uint64_t> line_col)
      : content(std::move(text)) {
    if (fits_narrow(start, end, line_col.first, line_col.second)) [[likely]] {
      store_narrow(start, end, line_col.first, line_col.second);
    } else {
      span_.wide = new WidePositions{start, end, line_col.first, line_col.second};
      line_ = kWideLine;
    }
  }
  Token(const Token& other) : content(other.content), line_(other.line_), column_(other.column_) {
    if (other.is_wide()) {
      span_.wide = new WidePositions(*other.span_.wide);
    } else {
      span_.narrow = other.span_.narrow;
    }
  }
  Token(Token&& other) noexcept
      : content(std::move(other.content)), span_(other.span_), line_(other.line_), column_(other.column_) {
    other.forget_wide();
  }
  Token& operator=(const Token& other) {
    if (this != &other) {
      content = other.content;
      set_positions(other.start_index(), other.end_index(), other.line_col().first, other.line_col().second);
    }
    return *this;
  }
  Token& operator=(Token&& other) noexcept {
    if (this != &other) {
      content = std::move(other.content);
      release_wide();
      span_ = other.span_;
      line_ = other.line_;
      column_ = other.column_;
      other.forget_wide();
    }
    return *this;
  }
  ~Token() { release_wide(); }

  uint64_t start_index() const { return is_wide() ? span_.wide->start : span_.narrow.start; }
  uint64_t end_index() const { return is_wide() ? span_.wide->end : span_.narrow.end; }
  std::pair<uint64_t, uint64_t> line_col() const {
    return is_wide() ? std::pair<uint64_t, uint64_t>{span_.wide->line, span_.wide->column}
                     : std::pair<uint64_t, uint64_t>{line_, column_};
  }
  uint64_t line() const { return is_wide() ? span_.wide->line : line_; }
  uint64_t column() const { return is_wide() ? span_.wide->column : column_; }

  void set_start_index(uint64_t start) {
    if (!is_wide() && start <= UINT32_MAX) {
      span_.narrow.start = static_cast<uint32_t>(start);
    } else {
      set_positions(start, end_index(), line(), column());
    }
  }
  void set_end_index(uint64_t end) {
    if (!is_wide() && end <= UINT32_MAX) {
      span_.narrow.end = static_cast<uint32_t>(end);
    } else {
      set_positions(start_index(), end, line(), column());
    }
  }
  void set_line_col(std::pair<uint64_t, uint64_t> line_col) {
    set_positions(start_index(), end_index(), line_col.first, line_col.second);
  }
  void set_positions(uint64_t start, uint64_t end, uint64_t line, uint64_t column) {
    if (fits_narrow(start, end, line, column)) [[likely]] {
      release_wide();
      store_narrow(start, end, line, column);
    } else {
      set_wide(start, end, line, column);
    }
  }
  // Whether the positions sit in a block of their own (values past 32 bits).
  bool is_wide() const { return line_ == kWideLine; }

  friend bool operator==(const Token& left, const Token& right) {
    return left.content == right.content && left.start_index() == right.start_index() &&
           left.end_index() == right.end_index() && left.line() == right.line() &&
           left.column() == right.column();
  }

  static constexpr uint32_t kWideLine = UINT32_MAX;

 private:
  struct WidePositions {
    uint64_t start;
    uint64_t end;
    uint64_t line;
    uint64_t column;
  };
  struct NarrowRange {
    uint32_t start;
    uint32_t end;
  };
  union Span {
    NarrowRange narrow;
    WidePositions* wide;
  };

  static bool fits_narrow(uint64_t start, uint64_t end, uint64_t line, uint64_t column) {
    return (start | end | column) <= UINT32_MAX && line < kWideLine;
  }
  void store_narrow(uint64_t start, uint64_t end, uint64_t line, uint64_t column) {
    span_.narrow = {static_cast<uint32_t>(start), static_cast<uint32_t>(end)};
    line_ = static_cast<uint32_t>(line);
    column_ = static_cast<uint32_t>(column);
  }
  void set_wide(uint64_t start, uint64_t end, uint64_t line, uint64_t column) {
    if (is_wide()) {
      *span_.wide = {start, end, line, column};
    } else {
      span_.wide = new WidePositions{start, end, line, column};
      line_ = kWideLine;
      column_ = 0;
    }
  }
  void release_wide() {
    if (is_wide()) {
      delete span_.wide;
      forget_wide();
    }
  }
  // Back to narrow zeros, without freeing (the block has moved elsewhere).
  void forget_wide() {
    if (is_wide()) {
      span_.narrow = {0, 0};
      line_ = 0;
      column_ = 0;
    }
  }

  Span span_;
  uint32_t line_ = 0;
  uint32_t column_ = 0;
};

static_assert(sizeof(Token) == 32);

// A `{# ... #}` or `<!-- ... -->` comment: the whole span and the text
// between the delimiters.
struct Comment {
  Token token;
  Token value;

  friend bool operator==(const Comment&, const Comment&) = default;
};

// A `{{ ... }}` expression.
struct Expr {
  Token token;
  Token value;
  NameList used_variables;
  RareList<Comment> comments;

  friend bool operator==(const Expr&, const Expr&) = default;
};

// Plain text passed through unchanged.
struct Text {
  Token token;

  friend bool operator==(const Text&, const Text&) = default;
};

enum class HtmlAttrKind : uint8_t {
  Static = 0,
  Expression = 1,
  Template = 2,
  Meta = 3,
};

// "Static", "Expression", "Template" or "Meta".
const char* html_attr_kind_name(HtmlAttrKind kind);

// One `source` or `source as target` item of a `<c-fill data="{ ... }">`
// binding.
struct FillDataField {
  Token source;
  Token target;

  friend bool operator==(const FillDataField&, const FillDataField&) = default;
};

// The parsed `data` binding of a `<c-fill>`: either `whole`, or `fields`
// and an optional `rest`.
struct FillDataPattern {
  Token token;
  std::optional<Token> whole;
  std::vector<FillDataField> fields;
  std::optional<Token> rest;

  friend bool operator==(const FillDataPattern&, const FillDataPattern&) = default;
};

struct HtmlAttr {
  Token token;
  Token key;
  std::optional<Token> value;
  std::optional<Token> inner_value;
  std::optional<char32_t> quote_char;
  HtmlAttrKind kind = HtmlAttrKind::Static;
  RareList<Comment> comments;
  NameList used_variables;
  // Only a `<c-fill>`'s `data` has one: kept out of line.
  OptionalBox<FillDataPattern> fill_data_pattern;

  friend bool operator==(const HtmlAttr&, const HtmlAttr&) = default;
};

struct HtmlStartTag {
  Token token;
  Token name;
  std::vector<HtmlAttr> attrs;
  bool is_self_closing = false;
  RareList<Comment> comments;

  friend bool operator==(const HtmlStartTag&, const HtmlStartTag&) = default;
};

struct HtmlEndTag {
  Token token;
  Token name;
  RareList<Comment> comments;

  friend bool operator==(const HtmlEndTag&, const HtmlEndTag&) = default;
};

// A `<c-slot>` with a statically known name. `required` is empty when
// unknown (the tag has `c-bind` or `c-required` but no `required`).
struct StaticNamedSlot {
  Token token;
  std::optional<bool> required;

  friend bool operator==(const StaticNamedSlot&, const StaticNamedSlot&) = default;
};

struct TemplateElement;

// A parsed template or the body of a node.
struct Template {
  std::vector<TemplateElement> elements;
  TreeList<Comment> comments;
  TreeList<Token> used_variables;
  TreeList<StaticNamedSlot> slots;

  Template();
  Template(Template&&) noexcept;
  Template& operator=(Template&&) noexcept;
  Template(const Template&) = delete;
  Template& operator=(const Template&) = delete;
  // Frees nested bodies with a work stack, never recursing per level.
  ~Template();
};

// Deep structural equality, without recursion.
bool operator==(const Template& left, const Template& right);

struct NodeSelfClosing {
  HtmlStartTag start_tag;
  TreeList<Token> used_variables;
  RareList<Token> introduced_variables;
  TreeList<Comment> comments;
  bool contains_fills = false;
};

struct NodeWithBody {
  HtmlStartTag start_tag;
  HtmlEndTag end_tag;
  Template body;
  TreeList<Token> used_variables;
  RareList<Token> introduced_variables;
  TreeList<Comment> comments;
  bool contains_fills = false;
};

// An element or component tag; the variant order is the Python one.
struct Node {
  std::variant<NodeSelfClosing, NodeWithBody> value;
};

// One element of a template; the variant order is the Python one. The node
// and the expression are kept out of line, so an element is the size of a
// `Text` and a body list (most hold one or a few elements) stays small.
struct TemplateElement {
  std::variant<Box<Node>, Box<Expr>, Text> value;
};

// The node of an element, or null for an expression or a text.
inline const Node* element_node(const TemplateElement& element) {
  const auto* box = std::get_if<Box<Node>>(&element.value);
  return box ? box->get() : nullptr;
}
inline Node* element_node(TemplateElement& element) {
  auto* box = std::get_if<Box<Node>>(&element.value);
  return box ? box->get() : nullptr;
}
// The expression of an element, or null for a node or a text.
inline const Expr* element_expr(const TemplateElement& element) {
  const auto* box = std::get_if<Box<Expr>>(&element.value);
  return box ? box->get() : nullptr;
}
inline Expr* element_expr(TemplateElement& element) {
  auto* box = std::get_if<Box<Expr>>(&element.value);
  return box ? box->get() : nullptr;
}
// The node of an element known to hold one; a broken expectation is an
// internal failure, never a null dereference.
inline Node& as_node(TemplateElement& element) {
  Node* node = element_node(element);
  zarvo::support::check_invariant(node != nullptr, "template element holds no node");
  return *node;
}
inline const Node& as_node(const TemplateElement& element) {
  const Node* node = element_node(element);
  zarvo::support::check_invariant(node != nullptr, "template element holds no node");
  return *node;
}

// The root of a tree that Python objects (and the trees built from them)
// hold: a counted reference to the whole record (a template, a node or an
// element) that every record of the tree sits in.
struct TreeRoot {
  enum class Kind : uint8_t { Template, Node, Element };

  // The whole record (a `Template`, a `Node` or a `TemplateElement`, as
  // `kind` says), which `keep.get()` points to.
  std::shared_ptr<const void> keep;
  Kind kind = Kind::Template;

  template <class Whole>
  static TreeRoot of(std::shared_ptr<const Whole> record) {
    if constexpr (std::is_same_v<Whole, Template>) {
      return TreeRoot{std::move(record), Kind::Template};
    } else if constexpr (std::is_same_v<Whole, Node>) {
      return TreeRoot{std::move(record), Kind::Node};
    } else {
      static_assert(std::is_same_v<Whole, TemplateElement>);
      return TreeRoot{std::move(record), Kind::Element};
    }
  }
};

// A record of a tree and the root that keeps it alive: what the Python
// object of a template, a node or an element holds. It reads like a pointer
// to the record.
template <class Part>
class TreeHandle {
 public:
  TreeHandle(TreeRoot root, const Part* part) : root_(std::move(root)), part_(part) {}
  // A new tree made of `record` alone.
  static TreeHandle made_of(Part record) {
    std::shared_ptr<const Part> whole = std::make_shared<Part>(std::move(record));
    const Part* part = whole.get();
    return TreeHandle(TreeRoot::of(std::move(whole)), part);
  }
  // A record of the same tree.
  template <class Other>
  TreeHandle<Other> part(const Other& other) const {
    return TreeHandle<Other>(root_, &other);
  }

  const Part& operator*() const { return *part_; }
  const Part* operator->() const { return part_; }
  const Part* get() const { return part_; }
  const TreeRoot& root() const { return root_; }

 private:
  TreeRoot root_;
  const Part* part_;
};

inline Template::Template() = default;
inline Template::Template(Template&&) noexcept = default;
inline Template& Template::operator=(Template&&) noexcept = default;

bool operator==(const Node& left, const Node& right);
bool operator==(const TemplateElement& left, const TemplateElement& right);

// The fields both node variants share.
const HtmlStartTag& node_start_tag(const Node& node);
const TreeList<Token>& node_used_variables(const Node& node);
const std::vector<Token>& node_introduced_variables(const Node& node);
const TreeList<Comment>& node_comments(const Node& node);
bool node_contains_fills(const Node& node);

// Indexes the levels of a finished parse's names (`LevelIndex`), where a
// window may hide a long run of them: some name is seen only deeper than the
// outermost level. Called once, before any list of the store is read.
void index_name_levels(TreeStore& store);

// Makes the parsed tree `root` keep `source` alive, which its tokens' texts
// view: the stores its lists hold keep it (the builder gives it to the
// store every list of the parse is a window on), and the root holds a store
// even when it has no gathered items.
void keep_source_alive(Template& root, std::shared_ptr<const std::string> source);
// The source that `keep_source_alive` gave `root`, or null (a tree made
// otherwise). The tokens of a parsed tree view it.
const std::string* kept_source(const Template& root);

// Makes every token text of the record its own (see token_text.hpp), for a
// record that goes where the tree's store does not: the Python objects.
// A body's gathered lists hold their store, so they stay as they are. None
// recurses per nesting level.
void own_texts(Token& token);
void own_texts(Comment& comment);
void own_texts(Expr& expr);
void own_texts(Text& text);
void own_texts(FillDataField& field);
void own_texts(FillDataPattern& pattern);
void own_texts(HtmlAttr& attr);
void own_texts(HtmlStartTag& tag);
void own_texts(HtmlEndTag& tag);
void own_texts(StaticNamedSlot& slot);
// A window whose store keeps the parse's source stays as it is; a list of
// its own made from parsed tokens gets texts of its own.
void own_texts(NameList& names);
void own_texts(Node& node);
void own_texts(TemplateElement& element);
void own_texts(Template& template_value);
template <class Record>
void own_texts(std::vector<Record>& records) {
  for (Record& record : records) own_texts(record);
}
template <class Record>
void own_texts(RareList<Record>& records) {
  if (!records.empty()) own_texts(records.mutable_items());
}
template <class Record>
void own_texts(std::optional<Record>& record) {
  if (record) own_texts(*record);
}

// Records for a new tree made of parts of trees that Python objects hold:
// each node is shared where it is (its box holds `root`, the root of the
// tree it sits in), an expression or a text copied (its texts its own), so
// the work is that of the top-level records, never of the subtrees below
// them. A template's gathered lists are shared too, but for a list whose
// token texts only the old tree's source keeps alive (then copied).
TemplateElement share_template_element(const TemplateElement& source, const TreeRoot& root);
TemplateElement share_node(const Node& source, const TreeRoot& root);
Template share_template(const Template& source, const TreeRoot& root);

// Deep copies that share nothing with their argument but the stores of
// their gathered lists; their token texts are their own. None recurses per
// nesting level of bodies.
Template clone_template(const Template& source);
std::vector<TemplateElement> clone_template_elements(const std::vector<TemplateElement>& source);
TemplateElement clone_template_element(const TemplateElement& source);
Node clone_node(const Node& source);
HtmlStartTag clone_html_start_tag(const HtmlStartTag& source);
std::vector<HtmlAttr> clone_html_attrs(const std::vector<HtmlAttr>& source);
HtmlAttr clone_html_attr(const HtmlAttr& source);
FillDataPattern clone_fill_data_pattern(const FillDataPattern& source);
std::vector<FillDataField> clone_fill_data_fields(const std::vector<FillDataField>& source);
std::vector<StaticNamedSlot> clone_static_named_slots(std::span<const StaticNamedSlot> source);

}  // namespace zarvo::template_parser
