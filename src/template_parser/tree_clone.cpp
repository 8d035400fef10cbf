// Deep copies of the template tree.
//
// The records without a body are plain values and copy member by member.
// Copying elements copies each one without its body first and remembers the
// pair (source body, copy's empty body); a work stack then fills the
// remembered bodies one at a time, so a copy never recurses per level. Every
// element list is reserved to its final size before it is filled, so the
// addresses of the bodies on the stack stay valid until they are filled.
#include "template_parser/template_tree.hpp"

namespace zarvo::template_parser {

namespace {

using PendingBodies = std::vector<std::pair<const Template*, Template*>>;

// A copy of `source` with an empty body in place of its body, if it has one.
Node clone_node_shallow(const Node& source) {
  if (const auto* self_closing = std::get_if<NodeSelfClosing>(&source.value)) {
    return Node{NodeSelfClosing{self_closing->start_tag, self_closing->used_variables,
                                self_closing->introduced_variables, self_closing->comments,
                                self_closing->contains_fills}};
  }
  const auto& with_body = std::get<NodeWithBody>(source.value);
  return Node{NodeWithBody{with_body.start_tag, with_body.end_tag, Template(), with_body.used_variables,
                           with_body.introduced_variables, with_body.comments, with_body.contains_fills}};
}

TemplateElement clone_element_shallow(const TemplateElement& source) {
  if (const auto* node = element_node(source)) {
    return TemplateElement{clone_node_shallow(*node)};
  }
  if (const Expr* expr = element_expr(source)) {
    return TemplateElement{Box<Expr>(*expr)};
  }
  return TemplateElement{std::get<Text>(source.value)};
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
  target.comments = source.comments;
  target.used_variables = source.used_variables;
  target.slots = source.slots;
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

HtmlStartTag clone_html_start_tag(const HtmlStartTag& source) {
  return source;
}

std::vector<HtmlAttr> clone_html_attrs(const std::vector<HtmlAttr>& source) {
  return source;
}

HtmlAttr clone_html_attr(const HtmlAttr& source) {
  return source;
}

FillDataPattern clone_fill_data_pattern(const FillDataPattern& source) {
  return source;
}

std::vector<FillDataField> clone_fill_data_fields(const std::vector<FillDataField>& source) {
  return source;
}

std::vector<StaticNamedSlot> clone_static_named_slots(std::span<const StaticNamedSlot> source) {
  return std::vector<StaticNamedSlot>(source.begin(), source.end());
}

}  // namespace zarvo::template_parser
