// Copies of changed nodes and the bodies they compile.
#include "template_parser/compiler/changed_nodes.hpp"

namespace zarvo::template_parser {

namespace {

Token offsets_of(const Token& token) {
  return Token{TokenText(), token.start_index(), token.end_index(), token.line_col()};
}

// A given `dropped_attr` must be an index into the tag's attributes: with an empty list the
// subtraction in the reserve would wrap around. Dropping 1 from attributes 0, 1, 2 leaves 0 and 2
// in order; without an index the comparison is true for each attribute, so all are copied.
HtmlStartTag start_tag_copy(const HtmlStartTag& tag, std::optional<size_t> dropped_attr) {
  HtmlStartTag copy;
  copy.token = offsets_of(tag.token);
  copy.name = tag.name;
  copy.attrs.reserve(tag.attrs.size() - (dropped_attr ? 1 : 0));
  for (size_t index = 0; index < tag.attrs.size(); ++index) {
    if (index != dropped_attr) copy.attrs.push_back(tag.attrs[index]);
  }
  copy.is_self_closing = tag.is_self_closing;
  return copy;
}

}  // namespace

// The used names are copied whole even when an attribute is dropped, so the copy's own list can
// still hold that attribute's names. `keep_wrapper` accounts for this by recording the attribute
// in `removed`. An element that is neither kind of node makes `std::get` throw.
Node copy_without_body(const Node& node, std::optional<size_t> dropped_attr) {
  if (const auto* self_closing = std::get_if<NodeSelfClosing>(&node.value)) {
    return Node{NodeSelfClosing{start_tag_copy(self_closing->start_tag, dropped_attr), self_closing->used_variables,
                                self_closing->introduced_variables, {}, self_closing->contains_fills}};
  }
  const auto& with_body = std::get<NodeWithBody>(node.value);
  HtmlEndTag end_tag;
  end_tag.token = offsets_of(with_body.end_tag.token);
  end_tag.name = with_body.end_tag.name;
  return Node{NodeWithBody{start_tag_copy(with_body.start_tag, dropped_attr), std::move(end_tag), Template(),
                           with_body.used_variables, with_body.introduced_variables, {}, with_body.contains_fills}};
}

// A node written with an empty body is not in the map and falls through to its own body.
const Template* ChangedNodes::body_of(const Node& node) const {
  const auto* with_body = std::get_if<NodeWithBody>(&node.value);
  if (with_body == nullptr) return nullptr;
  // A copy has an empty body of its own, so only such a node is looked up.
  if (with_body->body.elements.empty() && !bodies_.empty()) {
    const auto found = bodies_.find(&node);
    if (found != bodies_.end()) return found->second;
  }
  return &with_body->body;
}

const NameSource* ChangedNodes::name_source(const Node& node) const {
  if (names_.empty()) return nullptr;
  const auto found = names_.find(&node);
  return found != names_.end() ? &found->second : nullptr;
}

// The body and name source are looked up through `node`, which may itself be a copy, so the new
// entries point straight at the original. If B is a copy of A and C a copy of B, C is recorded
// with A's body and inherits B's name source, with no chain to follow.
Node& ChangedNodes::copy(const Node& node) {
  const Template* body = body_of(node);
  const NameSource* source = name_source(node);
  NameSource inherited = source != nullptr ? *source : NameSource();
  Node& kept = as_node(kept_.emplace_back(TemplateElement{copy_without_body(node)}));
  // Each kept element gets one entry in both key lists, even an empty one, because `release_to`
  // pops the three in step.
  body_keys_.push_back(nullptr);
  name_keys_.emplace_back();
  if (body != nullptr) {
    bodies_.emplace(&kept, body);
    body_keys_.back() = &kept;
  }
  if (source != nullptr) {
    names_.emplace(&kept, std::move(inherited));
    name_keys_.back().push_back(&kept);
  }
  return kept;
}

// `wrapper` must arrive with an empty body, since the copy is looked up afterwards as element 0.
// Both name sources leave out the lowered attribute's tokens, and the wrapper's adds them back at
// the end: if the node reads `x` and the attribute reads `z`, the copy has `x` and the wrapper
// `x`, `z`.
const TemplateElement& ChangedNodes::keep_wrapper(NodeWithBody&& wrapper, Node&& copy, const Node& node,
                                                  const HtmlAttr& lowered) {
  const Template* body = body_of(node);
  const NameSource* source = name_source(node);
  NameSource inner_names = source != nullptr ? *source : NameSource{&node, {}, nullptr};
  inner_names.removed.push_back(&lowered);
  NameSource wrapper_names = inner_names;
  wrapper_names.appended = &lowered;
  wrapper.body.elements.push_back(TemplateElement{std::move(copy)});
  // The addresses used as keys are taken only after this move, since the nodes change place in it.
  // Growing the deque at its end does not move the elements already kept.
  const TemplateElement& kept = kept_.emplace_back(TemplateElement{Node{std::move(wrapper)}});
  const Node& outer = as_node(kept);
  const Node& inner = as_node(std::get<NodeWithBody>(outer.value).body.elements[0]);
  body_keys_.push_back(nullptr);
  if (body != nullptr) {
    // Only the copy needs a body entry: the wrapper's own body is not empty, so `body_of` returns
    // it directly.
    bodies_.emplace(&inner, body);
    body_keys_.back() = &inner;
  }
  names_.emplace(&inner, std::move(inner_names));
  names_.emplace(&outer, std::move(wrapper_names));
  name_keys_.push_back({&inner, &outer});
  return kept;
}

// The keys go with their nodes: a node kept later may take a freed one's
// address.
void ChangedNodes::release_to(size_t count) {
  // Works from the newest back, so nested levels must release in the reverse order of their
  // counts. With a count of 2 and four nodes kept, the fourth goes, then the third, and pointers
  // to them become invalid. A count at or above the current size frees nothing.
  while (kept_.size() > count) {
    if (body_keys_.back() != nullptr) bodies_.erase(body_keys_.back());
    body_keys_.pop_back();
    for (const Node* key : name_keys_.back()) names_.erase(key);
    name_keys_.pop_back();
    kept_.pop_back();
  }
}

}  // namespace zarvo::template_parser
