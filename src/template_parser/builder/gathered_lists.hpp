// The lists a parse gathers from beneath each node and body (used names,
// comments, slots), written once into the parse's `TreeStore` as elements
// complete; every node and body of the tree gets windows on it (see
// tree_list.hpp), so memory stays linear in the template however deep it
// nests.
//
// What goes in, in order:
// - an expression's names and comments when it is placed (its own list of
//   names is then a window on them, and so is an attribute's once its node
//   completes);
// - an HTML comment when it is placed;
// - for a node with a body, its slot record and the slots of its
//   template-valued attributes when its start tag is read (they come ahead of
//   its body's), and, once its body is complete: the body's names it binds
//   are hidden from its level outwards, then its attributes' names (on a
//   loop element the bound names of its other attributes are hidden from its
//   own level), then its tags' comments: end tag, attributes, start tag;
// - for a node without a body, all of that when it is placed (a
//   self-closing tag lists its start tag's comments ahead of its
//   attributes', a void element only its start tag's).
//
// Hiding is one step per name hidden: the names still seen are indexed by
// NFKC form (from the first node that binds anything on), each form's
// positions chained from its last one back, and a node's body is the tail
// of the store, so the names it binds are popped off the ends of their
// chains.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "support/seeded_hash.hpp"
#include "template_parser/builder/parse_context.hpp"
#include "template_parser/template_tree.hpp"

namespace zarvo::template_parser {

// The list of names an attribute reads until its node completes: a window on
// the parse's waiting names (appended there, never removed: the store lives
// while the parse does), so that building an attribute allocates no list of
// its own.
NameList waiting_attribute_names(const TemplateParseContext& context, std::span<const Token> names);

// Where a node's or a body's part of the store starts.
struct ListMarks {
  size_t names = 0;
  size_t comments = 0;
  size_t slots = 0;
};

class GatheredLists {
 public:
  GatheredLists() : store_(StoreRef::make()) {}

  // Room for `names` names, allocated once: a store grown by doubling frees
  // ever larger blocks, which a large parse pays for in the allocator.
  void reserve_names(size_t names) {
    store_->names.reserve(names);
    store_->name_levels.reserve(names);
  }

  // The parse's source, which the tokens of the lists view: the store (and
  // so every list on it) keeps it alive.
  void keep_source(std::shared_ptr<const std::string> source) { store_->source = std::move(source); }

  ListMarks mark() const { return {store_->names.size(), store_->comments.size(), store_->slots.size()}; }

  void add_names(std::span<const Token> names);
  // Stores the names of one expression or attribute and returns its own
  // list: a window on them, never filtered by level.
  NameList add_own_names(std::span<const Token> names) {
    const size_t first = store_->names.size();
    add_names(names);
    return NameList::window(store_, first, store_->names.size());
  }
  void add_comment(Comment comment) { store_->comments.push_back(std::move(comment)); }
  void add_comments(std::span<const Comment> comments);
  void add_slots(std::span<const StaticNamedSlot> slots) {
    if (!slots.empty()) store_->slots.insert(store_->slots.end(), slots.begin(), slots.end());
  }
  // The slot record of a `<c-slot>` start tag, if it has one.
  void add_slot_record(const HtmlStartTag& tag) {
    if (std::string_view(tag.name.content) == "c-slot") add_slot_record_of_slot(tag);
  }

  // Sets the three lists of a complete body of level `level` from `from`.
  void set_body_lists(Template& body, const ListMarks& from, uint32_t level) const;
  // Adds the node's own part (see above) and sets its two lists and its
  // attributes' names (each a window on what it stored): `from`
  // marks where its part began (for slots, where its own records did), the
  // node is of level `level`. A node whose comments stay its own (a
  // `<c-raw>`: they are in no list further out) keeps them out of the store.
  void finish_node(Node& node, const ListMarks& from, uint32_t level, bool comments_in_store = true);
  // The root's lists: the comments that stand alone at element level come
  // first.
  void finish_root(Template& root, std::vector<Comment> element_level_comments) const;

 private:
  void add_slot_record_of_slot(const HtmlStartTag& tag);
  void hide_bound(const std::vector<Token>& bindings, size_t from, uint32_t level);

  StoreRef store_;
  // Names still seen, by NFKC form: the last position of each form, and for
  // each position the one before it of the same form (`kNoName` for none),
  // so a form's positions are popped from the end without a list per form;
  // the names at and past `indexed_` are not in it yet.
  static constexpr uint32_t kNoName = UINT32_MAX;
  support::TextMap<uint32_t> last_by_form_;
  std::vector<uint32_t> earlier_same_form_;
  size_t indexed_ = 0;
};

}  // namespace zarvo::template_parser
