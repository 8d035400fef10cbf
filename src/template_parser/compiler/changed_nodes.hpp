// The nodes the compiler changes before compiling them, beside the tree it
// only reads.
//
// `compile_template` reads the caller's tree in place. Two steps compile a
// node other than the one written: lowering a control-flow attribute wraps
// the node, less that attribute, in a new `c-if`/`c-for` node, and the
// static `is` of `<c-component>`/`<c-element>` renames the node. Each such
// node is a copy made without its body, kept here until the compile ends
// (so pointers to it stay valid), and compiles the body of the node it was
// copied from. `body_of` is therefore the one way to reach a node's body.
#pragma once

#include <deque>
#include <optional>
#include <unordered_map>
#include <vector>

#include "template_parser/template_tree.hpp"

namespace zarvo::template_parser {

// Where the used names of a changed node come from (see `used_names.hpp`).
struct NameSource {
  const Node* list_node = nullptr;  // whose `used_variables` are read
  // The control-flow attributes lowered off the node: their tokens are not
  // among its names.
  std::vector<const HtmlAttr*> removed;
  // A wrapper's attribute, whose tokens follow the names; or null.
  const HtmlAttr* appended = nullptr;
};

class ChangedNodes {
 public:
  // The body `node` compiles: none for a self-closing node, the original's
  // for a copy made here, otherwise its own.
  const Template* body_of(const Node& node) const;

  // A copy of `node` without its body, compiling `node`'s body.
  Node& copy(const Node& node);

  // Keeps `wrapper`, a new node whose body holds `copy`, a copy of `node`
  // without its body (see `copy`) and without `lowered`, the attribute of
  // `node` the wrapper took. Returns the wrapper kept.
  const TemplateElement& keep_wrapper(NodeWithBody&& wrapper, Node&& copy, const Node& node, const HtmlAttr& lowered);

  // Where a changed node's used names come from; null for a node that is
  // not a lowered wrapper or copy (its own list holds them).
  const NameSource* name_source(const Node& node) const;

  // How many nodes are kept; `release_to` frees those kept after that
  // count was taken. The compiler takes it when it starts a level and
  // releases when the level is done, since nothing made for a level's
  // elements is read after it: a large template then keeps only the nodes
  // of the levels open, not every node changed so far.
  size_t kept_count() const { return kept_.size(); }
  void release_to(size_t count);

 private:
  std::deque<TemplateElement> kept_;
  // For each kept node, the node whose body `bodies_` records, or null.
  std::deque<const Node*> body_keys_;
  std::unordered_map<const Node*, const Template*> bodies_;
  // For each kept node, the nodes whose name sources `names_` records.
  std::deque<std::vector<const Node*>> name_keys_;
  std::unordered_map<const Node*, NameSource> names_;
};

// `node` with an empty body in place of its own, and without its attribute
// at `dropped_attr` if one is given. Only what the compile steps read is
// copied: the texts of the tag tokens (their offsets are kept) and the
// comments, which none of them reads, are left empty, so that a copy
// neither allocates nor reads them.
Node copy_without_body(const Node& node, std::optional<size_t> dropped_attr = std::nullopt);

}  // namespace zarvo::template_parser
