// Deep copies of the template tree, the shallow records that share the
// parts of other trees, and making a record's token texts its own.
//
// A copy's token texts are its own: copies go where the parsed tree's store
// (which keeps the source its views read) may not, the Python objects.
// The records without a body are plain values and copy member by member.
// Copying elements copies each one without its body first and remembers the
// pair (source body, copy's empty body); a work stack then fills the
// remembered bodies one at a time, so a copy never recurses per level. Every
// element list is reserved to its final size before it is filled, so the
// addresses of the bodies on the stack stay valid until they are filled.
#include "template_parser/template_tree.hpp"

namespace zarvo::template_parser {

namespace {

// A copy of a gathered list: shared when its store keeps the parse's source
// (or it has no store), else a list of its own whose texts are its own (a
// list the builder or the compiler made from a vector of parsed tokens).
template <class T, bool Filtered>
TreeList<T, Filtered> kept_list(const TreeList<T, Filtered>& list) {
  if (!list.store() || list.store()->source) return list;
  std::vector<T> items = list.to_vector();
  own_texts(items);
  return TreeList<T, Filtered>(std::move(items));
}

// The texts of a node's own fields, its body aside.
void own_node_fields(Node& node) {
  std::visit(
      [](auto& variant) {
        own_texts(variant.start_tag);
        own_texts(variant.introduced_variables);
        if constexpr (requires { variant.end_tag; }) own_texts(variant.end_tag);
      },
      node.value);
}

using PendingBodies = std::vector<std::pair<const Template*, Template*>>;

// A copy of `source` with an empty body in place of its body, if it has one.
Node clone_node_shallow(const Node& source) {
  if (const auto* self_closing = std::get_if<NodeSelfClosing>(&source.value)) {
    return Node{NodeSelfClosing{self_closing->start_tag, kept_list(self_closing->used_variables),
                                self_closing->introduced_variables, kept_list(self_closing->comments),
                                self_closing->contains_fills}};
  }
  const auto& with_body = std::get<NodeWithBody>(source.value);
  return Node{NodeWithBody{with_body.start_tag, with_body.end_tag, Template(), kept_list(with_body.used_variables),
                           with_body.introduced_variables, kept_list(with_body.comments), with_body.contains_fills}};
}

TemplateElement clone_element_shallow(const TemplateElement& source) {
  if (const auto* node = element_node(source)) {
    Node copy = clone_node_shallow(*node);
    own_node_fields(copy);
    return TemplateElement{std::move(copy)};
  }
  if (const Expr* expr = element_expr(source)) {
    Expr copy = *expr;
    own_texts(copy);
    return TemplateElement{Box<Expr>(std::move(copy))};
  }
  Text copy = std::get<Text>(source.value);
  own_texts(copy);
  return TemplateElement{std::move(copy)};
}

// Queues the body of `source` to be copied into the empty body of `copy`,
// which must not move until the queue is drained.
void queue_body(const Node& source, Node& copy, PendingBodies& pending) {
  if (const auto* with_body = std::get_if<NodeWithBody>(&source.value)) {
    pending.emplace_back(&with_body->body, &std::get<NodeWithBody>(copy.value).body);
  }
}

void queue_body(const TemplateElement& source, TemplateElement& copy, PendingBodies& pending) {
  if (const auto* node = element_node(source)) {
    queue_body(*node, as_node(copy), pending);
  }
}

// Fills `target` (empty) with shallow copies of `source` and queues their
// bodies; `target` never grows past its reservation, so the queued
// addresses stay valid.
void clone_elements_shallow(const std::vector<TemplateElement>& source, std::vector<TemplateElement>& target,
                            PendingBodies& pending) {
  target.reserve(source.size());
  for (const TemplateElement& element : source) {
    target.push_back(clone_element_shallow(element));
    queue_body(element, target.back(), pending);
  }
}

// Copies the lists of `source` into the empty `target`, queueing the bodies.
void clone_template_shallow(const Template& source, Template& target, PendingBodies& pending) {
  target.comments = kept_list(source.comments);
  target.used_variables = kept_list(source.used_variables);
  target.slots = kept_list(source.slots);
  clone_elements_shallow(source.elements, target.elements, pending);
}

void fill_pending_bodies(PendingBodies& pending) {
  while (!pending.empty()) {
    const auto [source, target] = pending.back();
    pending.pop_back();
    clone_template_shallow(*source, *target, pending);
  }
}

}  // namespace

Template clone_template(const Template& source) {
  Template copy;
  PendingBodies pending;
  clone_template_shallow(source, copy, pending);
  fill_pending_bodies(pending);
  return copy;
}

std::vector<TemplateElement> clone_template_elements(const std::vector<TemplateElement>& source) {
  std::vector<TemplateElement> copy;
  PendingBodies pending;
  clone_elements_shallow(source, copy, pending);
  fill_pending_bodies(pending);
  return copy;
}

TemplateElement clone_template_element(const TemplateElement& source) {
  TemplateElement copy = clone_element_shallow(source);
  PendingBodies pending;
  queue_body(source, copy, pending);
  fill_pending_bodies(pending);
  return copy;
}

Node clone_node(const Node& source) {
  Node copy = clone_node_shallow(source);
  PendingBodies pending;
  queue_body(source, copy, pending);
  fill_pending_bodies(pending);
  return copy;
}

void release_tree_root(TreeRoot* root) { delete root; }

TemplateElement share_node(const Node& source, const TreeRoot& root) {
  return TemplateElement{Box<Node>::shared(source, new TreeRoot(root))};
}

TemplateElement share_template_element(const TemplateElement& source, const TreeRoot& root) {
  const auto* box = std::get_if<Box<Node>>(&source.value);
  if (box == nullptr || box->get() == nullptr) return clone_element_shallow(source);
  // A node its tree already shares is held through that tree's root.
  return share_node(**box, box->shared_root() != nullptr ? *box->shared_root() : root);
}

Template share_template(const Template& source, const TreeRoot& root) {
  Template copy;
  copy.comments = kept_list(source.comments);
  copy.used_variables = kept_list(source.used_variables);
  copy.slots = kept_list(source.slots);
  copy.elements.reserve(source.elements.size());
  for (const TemplateElement& element : source.elements) {
    copy.elements.push_back(share_template_element(element, root));
  }
  return copy;
}

namespace {

template <class Record>
Record owned_copy(const Record& source) {
  Record copy = source;
  own_texts(copy);
  return copy;
}

}  // namespace

HtmlStartTag clone_html_start_tag(const HtmlStartTag& source) { return owned_copy(source); }

std::vector<HtmlAttr> clone_html_attrs(const std::vector<HtmlAttr>& source) { return owned_copy(source); }

HtmlAttr clone_html_attr(const HtmlAttr& source) { return owned_copy(source); }

FillDataPattern clone_fill_data_pattern(const FillDataPattern& source) { return owned_copy(source); }

std::vector<FillDataField> clone_fill_data_fields(const std::vector<FillDataField>& source) {
  return owned_copy(source);
}

std::vector<StaticNamedSlot> clone_static_named_slots(std::span<const StaticNamedSlot> source) {
  std::vector<StaticNamedSlot> copy(source.begin(), source.end());
  own_texts(copy);
  return copy;
}

void own_texts(Token& token) { token.content.own(); }

void own_texts(Comment& comment) {
  own_texts(comment.token);
  own_texts(comment.value);
}

void own_texts(Expr& expr) {
  own_texts(expr.token);
  own_texts(expr.value);
  own_texts(expr.used_variables);
  own_texts(expr.comments);
}

void own_texts(Text& text) { own_texts(text.token); }

void own_texts(NameList& names) {
  if (!names.store() || names.store()->source) return;
  own_texts(names.owned());
}

void own_texts(FillDataField& field) {
  own_texts(field.source);
  own_texts(field.target);
}

void own_texts(FillDataPattern& pattern) {
  own_texts(pattern.token);
  own_texts(pattern.whole);
  own_texts(pattern.fields);
  own_texts(pattern.rest);
}

void own_texts(HtmlAttr& attr) {
  own_texts(attr.token);
  own_texts(attr.key);
  own_texts(attr.value);
  own_texts(attr.inner_value);
  own_texts(attr.comments);
  own_texts(attr.used_variables);
  if (attr.fill_data_pattern) own_texts(*attr.fill_data_pattern);
}

void own_texts(HtmlStartTag& tag) {
  own_texts(tag.token);
  own_texts(tag.name);
  own_texts(tag.attrs);
  own_texts(tag.comments);
}

void own_texts(HtmlEndTag& tag) {
  own_texts(tag.token);
  own_texts(tag.name);
  own_texts(tag.comments);
}

void own_texts(StaticNamedSlot& slot) { own_texts(slot.token); }

void own_texts(Template& template_value) {
  std::vector<Template*> pending{&template_value};
  while (!pending.empty()) {
    Template* body = pending.back();
    pending.pop_back();
    for (TemplateElement& element : body->elements) {
      const auto* box = std::get_if<Box<Node>>(&element.value);
      if (box != nullptr && box->shared_root() != nullptr) continue;  // another tree's, which keeps its source
      if (Node* node = element_node(element)) {
        own_node_fields(*node);
        if (auto* with_body = std::get_if<NodeWithBody>(&node->value)) pending.push_back(&with_body->body);
      } else if (Expr* expr = element_expr(element)) {
        own_texts(*expr);
      } else {
        own_texts(std::get<Text>(element.value));
      }
    }
  }
}

void own_texts(Node& node) {
  own_node_fields(node);
  if (auto* with_body = std::get_if<NodeWithBody>(&node.value)) own_texts(with_body->body);
}

void own_texts(TemplateElement& element) {
  const auto* box = std::get_if<Box<Node>>(&element.value);
  if (box != nullptr && box->shared_root() != nullptr) return;  // another tree's, which keeps its source
  if (Node* node = element_node(element)) {
    own_texts(*node);
  } else if (Expr* expr = element_expr(element)) {
    own_texts(*expr);
  } else {
    own_texts(std::get<Text>(element.value));
  }
}

}  // namespace zarvo::template_parser
