// Slots, fills and control-flow chains: the checks that look at a node's
// body or at the siblings placed before it.
//
// A component tag (and `<c-component>`, `<c-element>`) is filled either by
// its whole body (the slot "default") or by `<c-fill>` tags, which may stand
// inside control-flow tags (never inside ordinary elements, not even
// `<div c-if>`). `validate_slots_and_fills` checks the fills against the
// tag's slot rules: allowed names, slot-data fields, duplicates among the
// fills outside control flow, capacity for dynamic names, required slots.
// `check_control_flow_chain` makes c-elif and c-else follow c-if or c-elif,
// and c-empty follow c-for, as tags or as attributes, with nothing but
// blank text between (template comments are no elements; HTML comments are
// text and interrupt a chain). `check_fill_grouping` keeps fills and
// control-flow tags apart from other elements among siblings.
//
// Linear time: a body's facts (`BodyFacts`) are kept as its elements are
// placed, so no check re-walks a subtree or rescans all earlier siblings.
// The fill list is collected only for tags whose slots are checked, and its
// walk (which also finds what may not stand beside the fills) descends only
// through control-flow tags, so each element is visited by at most one such
// walk. The chain check steps
// back over blank text only as far as the previous node, so each text is
// stepped over once.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "template_parser/builder/parse_context.hpp"
#include "template_parser/builder/template_parse_error.hpp"
#include "template_parser/builder/text_rules.hpp"
#include "template_parser/tag_tables.hpp"

namespace zarvo::template_parser {

// A `<c-fill>` found for a component, with what the slot checks read of it
// taken while the node is at hand: the last of its "name", "c-name" and
// "c-bind" attributes decides whether its slot is unnamed (none of them),
// static ("name": `slot` holds the value) or dynamic.
struct CollectedFill {
  enum class Naming : uint8_t { Unnamed, Static, Dynamic };

  const Node* node;
  bool in_loop;  // inside a `<c-for>`, at some depth
  bool nested;   // inside some control-flow tag
  Naming naming;
  std::string slot;
};

CollectedFill collected_fill(const Node& node, bool in_loop, bool nested);

// An element that may not stand beside fills: an expression, non-blank
// text, or a node that is no fill and no control-flow tag. What its error
// needs: its span, and for a node the node (for the tag's span and name).
struct MisplacedElement {
  uint64_t start = 0;
  uint64_t end = 0;
  const Node* node = nullptr;
  bool is_expression = false;
};

// The record of an element that may not stand beside fills, or nothing.
std::optional<MisplacedElement> misplaced_element(const TemplateElement& element);

// What is known of a body while it fills.
struct BodyFacts {
  // A `<c-fill>` is among the elements or inside their control-flow tags
  // (`contains_fills` of the body's node).
  bool has_reachable_fills = false;
  // A node named exactly "c-fill" is among the elements.
  bool has_fill_child = false;
  // Every element so far is a `<c-fill>`, a self-closing control-flow tag, a
  // control-flow tag whose body is fill-only, or blank text.
  bool fill_only = true;
  // The index of the last node among the elements, and whether its body is
  // fill-only (true when it has none).
  std::optional<size_t> last_node;
  bool last_node_fill_only = true;
  // For a body that is not a control-flow tag's: the `<c-fill>` nodes among
  // its elements and inside their control-flow tags, and the first element
  // there that may not stand beside fills, both in document order (what
  // `collect_fills` finds in the finished body). The builder adds each as
  // it is placed, in whichever body below this one it lands.
  std::vector<CollectedFill> fills;
  std::optional<MisplacedElement> misplaced;

  void note_text(std::string_view content) {
    if (fill_only && !is_html_blank_text(content)) fill_only = false;
  }
  void note_expression() { fill_only = false; }
  // A node placed at `index`; `body` holds its body's facts, null for a node
  // without a body.
  void note_node(std::string_view name, size_t index, const BodyFacts* body) {
    if (name == "c-fill") {
      has_fill_child = true;
      has_reachable_fills = true;
    } else if (is_control_flow_tag(name)) {
      if (body != nullptr) {
        fill_only = fill_only && body->fill_only;
        has_reachable_fills = has_reachable_fills || body->has_reachable_fills;
      }
    } else {
      fill_only = false;
    }
    last_node = index;
    last_node_fill_only = body == nullptr || body->fill_only;
  }
};

// The name that places the node in a chain: its own when a control-flow
// tag, else its first control-flow attribute in the order c-if, c-elif,
// c-else, c-for, c-empty, else its own.
std::string_view control_flow_name(const Node& node);

// The `<c-fill>` nodes among `elements` and inside their control-flow tags,
// in document order. The same walk finds, when `misplaced` is given, the
// first element there that may not stand beside fills (an expression,
// non-blank text, any other node), or leaves it null.
std::vector<CollectedFill> collect_fills(const std::vector<TemplateElement>& elements, bool in_loop, bool nested,
                                        std::optional<MisplacedElement>* misplaced = nullptr);

// Whether the node's fills and body are checked against its slot rules:
// `<c-component>`, `<c-element>` and component tags.
inline bool has_checked_slots(std::string_view tag_name) {
  return tag_name.size() >= 2 && tag_name.starts_with("c-") && !is_reserved_structural_tag(tag_name);
}

// `fills` and `misplaced` are those of the node's body (`collect_fills`).
BuildStatus validate_slots_and_fills(const Node& node, const std::vector<CollectedFill>& fills,
                                     const std::optional<MisplacedElement>& misplaced,
                                     const TemplateParseContext& context);

// `preceding` are the elements already placed in the node's parent.
BuildStatus check_control_flow_chain(const Node& node, const std::vector<TemplateElement>& preceding,
                                     const TemplateParseContext& context);

// `check_fill_grouping` past its cheap tests: the node follows a node, and
// it or a sibling before it is a `<c-fill>`.
BuildStatus check_fill_neighbours(const Node& node, const BodyFacts& body, const BodyFacts& parent,
                                  const std::vector<TemplateElement>& preceding, const TemplateParseContext& context);

// `body` holds the facts of the node's body, `parent` those of the elements
// already placed in its parent (`preceding`).
inline BuildStatus check_fill_grouping(const Node& node, const BodyFacts& body, const BodyFacts& parent,
                                       const std::vector<TemplateElement>& preceding,
                                       const TemplateParseContext& context) {
  if (!parent.last_node) return build_ok();
  if (!parent.has_fill_child && node_start_tag(node).name.content != "c-fill") return build_ok();
  return check_fill_neighbours(node, body, parent, preceding, context);
}

}  // namespace zarvo::template_parser
