// Fill collection and element acceptance.
#include "template_parser/builder/element_validation.hpp"

#include "html_transform/ascii.hpp"
#include "template_parser/tag_tables.hpp"

namespace zarvo::template_parser {

namespace {

// Tags whose fills and slots are checked against their rules.
bool has_checked_slots(std::string_view name) {
  return name.size() >= 2 && name.starts_with("c-") && !is_reserved_structural_tag(name);
}

// The record a `<c-slot>` adds to its parent, if any.
std::optional<StaticNamedSlot> slot_record(const HtmlStartTag& tag) {
  const HtmlAttr* name_attr = nullptr;
  const HtmlAttr* required_attr = nullptr;
  for (auto it = tag.attrs.rbegin(); it != tag.attrs.rend(); ++it) {
    const std::string_view key = it->key.content;
    if (name_attr == nullptr && (key == "c-name" || key == "c-bind" || key == "name")) name_attr = &*it;
    if (required_attr == nullptr && (key == "c-required" || key == "required" || key == "c-bind")) {
      required_attr = &*it;
    }
  }
  // "required" says true; "c-required" and "c-bind" leave it unknown.
  const std::optional<bool> required =
      required_attr == nullptr ? std::optional<bool>(false)
                               : (required_attr->key.content == "required" ? std::optional<bool>(true) : std::nullopt);
  if (name_attr == nullptr) {
    const Token& at = tag.token;
    return StaticNamedSlot{Token{"default", at.start_index, at.end_index, at.line_col}, required};
  }
  if (name_attr->key.content != "name" || !name_attr->inner_value) return std::nullopt;
  return StaticNamedSlot{*name_attr->inner_value, required};
}

template <class T>
void append_copies(std::vector<T>& to, const std::vector<T>& from) {
  to.insert(to.end(), from.begin(), from.end());
}

}  // namespace

bool is_control_flow_tag(std::string_view name) {
  return name == "c-if" || name == "c-elif" || name == "c-else" || name == "c-for" || name == "c-empty";
}

bool is_reserved_structural_tag(std::string_view name) {
  if (name.size() < 2 || !name.starts_with("c-")) return false;
  for (const std::string_view reserved : kReservedTagNames) {
    if (html_transform::ascii_iequals(name, reserved)) return true;
  }
  return false;
}

std::vector<CollectedFill> collect_fills(const std::vector<TemplateElement>& elements, bool in_loop, bool nested) {
  struct Frame {
    const std::vector<TemplateElement>* elements;
    size_t next;
    bool in_loop;
    bool nested;
  };
  std::vector<CollectedFill> fills;
  std::vector<Frame> stack{{&elements, 0, in_loop, nested}};
  while (!stack.empty()) {
    Frame& frame = stack.back();
    if (frame.next == frame.elements->size()) {
      stack.pop_back();
      continue;
    }
    const Node* node = std::get_if<Node>(&(*frame.elements)[frame.next++].value);
    if (node == nullptr) continue;
    const std::string_view name = node_start_tag(*node).name.content;
    if (name == "c-fill") {
      fills.push_back(CollectedFill{node, frame.in_loop, frame.nested});
    } else if (is_control_flow_tag(name)) {
      if (const NodeWithBody* with_body = std::get_if<NodeWithBody>(&node->value)) {
        const bool loop = frame.in_loop || name == "c-for";
        stack.push_back(Frame{&with_body->body.elements, 0, loop, true});  // `frame` is stale from here
      }
    }
  }
  return fills;
}

BuildStatus validate_element(Node node, std::vector<StaticNamedSlot> extra_slots, const BodyFacts& body_facts,
                             TreeUnderConstruction& tree, const TemplateParseContext&) {
  const std::string_view name = node_start_tag(node).name.content;
  NodeWithBody* with_body = std::get_if<NodeWithBody>(&node.value);

  // The fills of the node's body. The list is wanted only where slots are
  // checked; elsewhere the body's facts say whether it would be empty.
  if (with_body != nullptr) {
    if (has_checked_slots(name)) {
      const std::vector<CollectedFill> fills = collect_fills(with_body->body.elements, false, false);
      with_body->contains_fills = !fills.empty();
    } else {
      with_body->contains_fills = body_facts.has_reachable_fills;
    }
  }

  // Acceptance.
  Template& parent = tree.target();
  if (name == "c-slot") {
    if (std::optional<StaticNamedSlot> record = slot_record(node_start_tag(node))) {
      parent.slots.push_back(std::move(*record));
    }
  }
  parent.slots.insert(parent.slots.end(), std::make_move_iterator(extra_slots.begin()),
                      std::make_move_iterator(extra_slots.end()));
  if (with_body != nullptr) append_copies(parent.slots, with_body->body.slots);
  append_copies(parent.comments, node_comments(node));
  append_copies(parent.used_variables, node_used_variables(node));

  tree.has_bindings = tree.has_bindings || !node_introduced_variables(node).empty();
  BodyFacts& parent_facts = tree.target_facts();
  if (name == "c-fill" || (is_control_flow_tag(name) && node_contains_fills(node))) {
    parent_facts.has_reachable_fills = true;
  }
  parent.elements.push_back(TemplateElement{std::move(node)});
  return build_ok();
}

}  // namespace zarvo::template_parser
