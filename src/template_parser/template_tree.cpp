// Destruction and equality of the template tree, and the small accessors.
//
// Both walk a tree whose depth the template decides, so neither recurses per
// level of bodies.
//
// Destruction drains one element list at a time from the back. An element
// whose body is not empty is popped, which frees one slot of the list being
// drained; the body's elements become the list to drain next, and the popped
// element keeps the rest of the old list in its now empty body. The element
// kept before it goes into the freed slot, so the suspended lists form a
// chain through the popped elements and no list ever grows past its capacity
// (but for a tree taken over, below). When a list is empty the chain's head hands
// back its suspended list, and the previous head at its end becomes the head
// again. Every element is destroyed with a body of leaves at most (most
// elements, which then never move), so the nested `~Template` frees one
// level and returns; each element is looked at twice and moved a few times
// at most, so the work is linear in the tree's size. An element whose node
// another tree shares is a leaf here, but for the last hold on that tree:
// its elements join the list being drained (the tree, built from Python
// objects, may be one of a chain of trees each built on the one before).
// Only those take memory of their own.
//
// Equality keeps a stack of body pairs still to compare; each pair's own
// lists are compared at once and its nested bodies pushed. The lists a parse
// gathered from a subtree (a window of its store) are not compared again
// where both sides have one: the subtrees they come from are compared.
#include "template_parser/template_tree.hpp"

#include <algorithm>
#include <optional>
#include <variant>

namespace zarvo::template_parser {

namespace {

// The root of another tree whose node `element` shares, else null.
TreeRoot* shared_root_of(const TemplateElement& element) {
  const auto* box = std::get_if<Box<Node>>(&element.value);
  return box != nullptr ? box->shared_root() : nullptr;
}

// Whether `root` is held by nothing but the box that holds it: the tree is
// then this destruction's to take over.
bool last_hold(const TreeRoot& root) { return root.keep.use_count() == 1; }

// The body of an element's own node (never one another tree shares).
NodeWithBody* with_body_of(TemplateElement& element) {
  if (shared_root_of(element) != nullptr) return nullptr;
  Node* node = element_node(element);
  return node != nullptr ? std::get_if<NodeWithBody>(&node->value) : nullptr;
}

// Whether no element of `body` has a body that is not empty, nor holds the
// last hold on another tree: then freeing `body` goes one level deep and no
// further.
bool holds_only_leaves(Template& body) {
  for (TemplateElement& element : body.elements) {
    if (const TreeRoot* root = shared_root_of(element)) {
      if (last_hold(*root)) return false;
      continue;
    }
    const NodeWithBody* node = with_body_of(element);
    if (node != nullptr && !node->body.elements.empty()) return false;
  }
  return true;
}

// Moves the elements of the tree `root` holds the last hold on into `work`,
// so that freeing the tree frees its top-level records alone. The tree is no
// longer anyone else's, and it was made as a plain (non-const) record.
void take_over(const TreeRoot& root, std::vector<TemplateElement>& work) {
  const auto move_all = [&](std::vector<TemplateElement>& elements) {
    for (TemplateElement& element : elements) work.push_back(std::move(element));
    elements.clear();
  };
  void* whole = const_cast<void*>(root.keep.get());
  switch (root.kind) {
    case TreeRoot::Kind::Template:
      move_all(static_cast<Template*>(whole)->elements);
      return;
    case TreeRoot::Kind::Node:
      if (auto* with_body = std::get_if<NodeWithBody>(&static_cast<Node*>(whole)->value)) {
        move_all(with_body->body.elements);
      }
      return;
    case TreeRoot::Kind::Element:
      work.push_back(std::move(*static_cast<TemplateElement*>(whole)));
      return;
  }
}

// Freeing a large tree is bound by memory latency: each node, its attribute
// list, its body list and the strings and lists of those are separate
// allocations, mostly no longer in cache, and each free reads the block it
// returns. While the list is drained from the back, the elements ahead are
// fetched in three stages, each once the one before has arrived: the
// node's own lines; the lists and long strings the node points to; and what
// the entries of those lists point to (an attribute's strings and lists, a
// body element's node, an expression's names). So the misses of several
// elements overlap instead of following one another.
constexpr size_t kPrefetchNodeDistance = 12;
constexpr size_t kPrefetchListsDistance = 8;
constexpr size_t kPrefetchEntriesDistance = 4;
// Only the first entries of a list are fetched ahead.
constexpr size_t kPrefetchEntries = 4;

void prefetch_bytes(const void* start, size_t size) {
  const char* bytes = static_cast<const char*>(start);
  for (size_t offset = 0; offset < size; offset += 64) __builtin_prefetch(bytes + offset);
}

template <class T>
void prefetch_list(const std::vector<T>& list) {
  if (!list.empty()) prefetch_bytes(list.data(), std::min(list.size(), kPrefetchEntries) * sizeof(T));
}

template <class T>
void prefetch_list(const RareList<T>& list) {
  prefetch_list(list.items());
}

// An unfiltered list's items are contiguous.
void prefetch_list(const NameList& list) {
  const std::span<const Token> items = list.span();
  if (!items.empty()) prefetch_bytes(items.data(), std::min(items.size(), kPrefetchEntries) * sizeof(Token));
}

// A text's own block, when it has one (owned and longer than the inline
// buffer; a parsed token's text is a view and frees nothing).
void prefetch_token(const Token& token) {
  if (const void* block = token.content.own_block()) __builtin_prefetch(block);
}

void prefetch_optional_token(const std::optional<Token>& token) {
  if (token) prefetch_token(*token);
}

template <class T>
void prefetch_first_entries(const std::vector<T>& list, void (*prefetch_entry)(const T&)) {
  const size_t count = std::min(list.size(), kPrefetchEntries);
  for (size_t i = 0; i < count; ++i) prefetch_entry(list[i]);
}

void prefetch_attr(const HtmlAttr& attr) {
  prefetch_token(attr.token);
  prefetch_token(attr.key);
  prefetch_optional_token(attr.value);
  prefetch_optional_token(attr.inner_value);
  prefetch_list(attr.comments);
  prefetch_list(attr.used_variables);
  if (attr.fill_data_pattern) prefetch_bytes(&*attr.fill_data_pattern, sizeof(FillDataPattern));
}

void prefetch_body_element(const TemplateElement& element) {
  if (const Node* node = element_node(element)) {
    prefetch_bytes(node, sizeof(Node));
  } else if (const Expr* expr = element_expr(element)) {
    prefetch_bytes(expr, sizeof(Expr));
  } else if (const auto* text = std::get_if<Text>(&element.value)) {
    prefetch_token(text->token);
  }
}

// Stage two: the blocks a node's fields point to.
void prefetch_node_lists(const Node& node) {
  std::visit(
      [](const auto& variant) {
        prefetch_token(variant.start_tag.token);
        prefetch_list(variant.start_tag.attrs);
        prefetch_list(variant.introduced_variables);
        if constexpr (requires { variant.body; }) {
          prefetch_token(variant.end_tag.token);
          prefetch_list(variant.body.elements);
        }
      },
      node.value);
}

// Stage three: the blocks the entries of those lists point to.
void prefetch_node_entries(const Node& node) {
  std::visit(
      [](const auto& variant) {
        prefetch_first_entries(variant.start_tag.attrs, prefetch_attr);
        if constexpr (requires { variant.body; }) {
          prefetch_first_entries(variant.body.elements, prefetch_body_element);
        }
      },
      node.value);
}

void prefetch_ahead(const std::vector<TemplateElement>& work) {
  const size_t size = work.size();
  if (size > kPrefetchNodeDistance) {
    prefetch_body_element(work[size - 1 - kPrefetchNodeDistance]);
  }
  if (size > kPrefetchListsDistance) {
    if (const Node* node = element_node(work[size - 1 - kPrefetchListsDistance])) prefetch_node_lists(*node);
  }
  if (size > kPrefetchEntriesDistance) {
    if (const Node* node = element_node(work[size - 1 - kPrefetchEntriesDistance])) prefetch_node_entries(*node);
  }
}

using BodyPairs = std::vector<std::pair<const Template*, const Template*>>;

// Whether a gathered list is a window of a parse: what the parse gathered
// from the elements under it, and so the same for two equal subtrees.
template <class T, bool Filtered>
bool gathered_by_parse(const TreeList<T, Filtered>& list) {
  const auto place = list.place();
  return place.store != nullptr && place.store->source != nullptr;
}

// Two gathered lists: equal when both were gathered by parses from subtrees
// the comparison compares anyway (each level would otherwise compare again
// everything below it), else item by item.
template <class T, bool Filtered>
bool gathered_equal(const TreeList<T, Filtered>& left, const TreeList<T, Filtered>& right) {
  return (gathered_by_parse(left) && gathered_by_parse(right)) || left == right;
}

// The fields of two nodes apart from their bodies; pushes the bodies of two
// `WithBody` nodes to `pending` for a later comparison.
bool shallow_node_equal(const Node& left, const Node& right, BodyPairs& pending) {
  if (left.value.index() != right.value.index()) {
    return false;
  }
  if (const auto* l = std::get_if<NodeSelfClosing>(&left.value)) {
    const auto& r = std::get<NodeSelfClosing>(right.value);
    return l->start_tag == r.start_tag && gathered_equal(l->used_variables, r.used_variables) &&
           l->introduced_variables == r.introduced_variables && gathered_equal(l->comments, r.comments) &&
           l->contains_fills == r.contains_fills;
  }
  const auto& l = std::get<NodeWithBody>(left.value);
  const auto& r = std::get<NodeWithBody>(right.value);
  if (!(l.start_tag == r.start_tag && l.end_tag == r.end_tag && gathered_equal(l.used_variables, r.used_variables) &&
        l.introduced_variables == r.introduced_variables && gathered_equal(l.comments, r.comments) &&
        l.contains_fills == r.contains_fills)) {
    return false;
  }
  pending.emplace_back(&l.body, &r.body);
  return true;
}

bool shallow_element_equal(const TemplateElement& left, const TemplateElement& right, BodyPairs& pending) {
  if (left.value.index() != right.value.index()) {
    return false;
  }
  if (std::holds_alternative<Box<Node>>(left.value)) {
    // Empty (moved-from) node elements equal each other and nothing else.
    const Node* l = element_node(left);
    const Node* r = element_node(right);
    if (l == nullptr || r == nullptr) return l == nullptr && r == nullptr;
    return shallow_node_equal(*l, *r, pending);
  }
  if (const auto* l = std::get_if<Box<Expr>>(&left.value)) {
    return *l == std::get<Box<Expr>>(right.value);
  }
  return std::get<Text>(left.value) == std::get<Text>(right.value);
}

bool shallow_elements_equal(const std::vector<TemplateElement>& left, const std::vector<TemplateElement>& right,
                            BodyPairs& pending) {
  if (left.size() != right.size()) {
    return false;
  }
  for (size_t i = 0; i < left.size(); ++i) {
    if (!shallow_element_equal(left[i], right[i], pending)) {
      return false;
    }
  }
  return true;
}

// The four lists of two templates, the elements without their bodies.
bool shallow_template_equal(const Template& left, const Template& right, BodyPairs& pending) {
  return gathered_equal(left.comments, right.comments) && gathered_equal(left.used_variables, right.used_variables) &&
         gathered_equal(left.slots, right.slots) && shallow_elements_equal(left.elements, right.elements, pending);
}

// Compares the queued body pairs until one differs or none is left.
bool drain_body_pairs(BodyPairs& pending) {
  while (!pending.empty()) {
    const auto [left, right] = pending.back();
    pending.pop_back();
    if (!shallow_template_equal(*left, *right, pending)) {
      return false;
    }
  }
  return true;
}

}  // namespace

Template::~Template() {
  std::vector<TemplateElement> work;
  work.swap(elements);
  // The head of the chain of suspended lists. Its body holds the list it
  // suspended; its `contains_fills`, no longer needed, tells whether that
  // list ends with the previous head.
  std::optional<TemplateElement> chain;
  while (true) {
    while (!work.empty()) {
      prefetch_ahead(work);
      if (const TreeRoot* root = shared_root_of(work.back())) {
        // Another tree's node: freed with that tree, which, when this is its
        // last hold, this loop takes over instead of freeing it in a call
        // of its own (a chain of trees built on each other would nest one
        // call per tree).
        TemplateElement shared = std::move(work.back());
        work.pop_back();
        if (last_hold(*root)) take_over(*root, work);
        continue;
      }
      NodeWithBody* node = with_body_of(work.back());
      if (node == nullptr || holds_only_leaves(node->body)) {
        work.pop_back();  // the body's own destructor frees leaves only
        continue;
      }
      TemplateElement link = std::move(work.back());
      work.pop_back();
      const bool has_previous = chain.has_value();
      if (has_previous) {
        work.push_back(std::move(*chain));  // into the slot just freed
        chain.reset();
      }
      NodeWithBody& link_node = *with_body_of(link);
      std::vector<TemplateElement> next;
      next.swap(link_node.body.elements);
      link_node.body.elements.swap(work);
      link_node.contains_fills = has_previous;
      work.swap(next);
      chain.emplace(std::move(link));
    }
    if (!chain.has_value()) {
      break;
    }
    NodeWithBody& head = *with_body_of(*chain);
    work.swap(head.body.elements);
    const bool has_previous = head.contains_fills;
    chain.reset();
    if (has_previous) {
      chain.emplace(std::move(work.back()));
      work.pop_back();
    }
  }
}

bool operator==(const Template& left, const Template& right) {
  BodyPairs pending;
  return shallow_template_equal(left, right, pending) && drain_body_pairs(pending);
}

bool operator==(const Node& left, const Node& right) {
  BodyPairs pending;
  return shallow_node_equal(left, right, pending) && drain_body_pairs(pending);
}

bool operator==(const TemplateElement& left, const TemplateElement& right) {
  BodyPairs pending;
  return shallow_element_equal(left, right, pending) && drain_body_pairs(pending);
}

const char* html_attr_kind_name(HtmlAttrKind kind) {
  switch (kind) {
    case HtmlAttrKind::Static:
      return "Static";
    case HtmlAttrKind::Expression:
      return "Expression";
    case HtmlAttrKind::Template:
      return "Template";
    case HtmlAttrKind::Meta:
      return "Meta";
  }
  return "Static";
}

const HtmlStartTag& node_start_tag(const Node& node) {
  return std::visit([](const auto& variant) -> const HtmlStartTag& { return variant.start_tag; }, node.value);
}

const TreeList<Token>& node_used_variables(const Node& node) {
  return std::visit([](const auto& variant) -> const TreeList<Token>& { return variant.used_variables; },
                    node.value);
}

const std::vector<Token>& node_introduced_variables(const Node& node) {
  return std::visit(
      [](const auto& variant) -> const std::vector<Token>& { return variant.introduced_variables.items(); },
      node.value);
}

const TreeList<Comment>& node_comments(const Node& node) {
  return std::visit([](const auto& variant) -> const TreeList<Comment>& { return variant.comments; }, node.value);
}

bool node_contains_fills(const Node& node) {
  return std::visit([](const auto& variant) { return variant.contains_fills; }, node.value);
}

namespace {

// A store with fewer names seen only deeper than the outermost level has no
// index: a window steps over at most that many.
constexpr size_t kIndexedNames = 256;

}  // namespace

void index_name_levels(TreeStore& store) {
  if (!store.level_index.empty() || store.name_levels.size() < kIndexedNames) return;
  const auto hidden = std::count_if(store.name_levels.begin(), store.name_levels.end(),
                                    [](uint32_t level) { return level > 0; });
  if (static_cast<size_t>(hidden) >= kIndexedNames) store.level_index = LevelIndex(store.name_levels);
}

void keep_source_alive(Template& root, std::shared_ptr<const std::string> source) {
  bool held = false;
  for (const StoreRef* store : {&root.used_variables.store(), &root.comments.store(), &root.slots.store()}) {
    if (*store) {
      (*store)->source = source;
      held = true;
    }
  }
  if (held) return;
  StoreRef store = StoreRef::make();
  store->source = std::move(source);
  root.slots = TreeList<StaticNamedSlot>::anchor(std::move(store));
}

const std::string* kept_source(const Template& root) {
  for (const StoreRef* store : {&root.used_variables.store(), &root.comments.store(), &root.slots.store()}) {
    if (*store) return (*store)->source.get();
  }
  return nullptr;
}

TreeStore* new_tree_store() { return new TreeStore(); }

void release_tree_store(TreeStore* store) {
  if (store->references.fetch_sub(1, std::memory_order_acq_rel) == 1) delete store;
}

static_assert(sizeof(TreeList<Token>) == sizeof(std::vector<Token>));
static_assert(sizeof(TreeList<Comment>) == 16 && sizeof(TreeList<StaticNamedSlot>) == 16 && sizeof(NameList) == 16);

}  // namespace zarvo::template_parser
