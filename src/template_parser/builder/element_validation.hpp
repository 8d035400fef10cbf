// Element validation: the gate through which every completed element
// (except `<c-raw>`) enters its parent, and the tree under construction it
// enters.
//
// This build runs the fill collection and the acceptance of the element:
// `contains_fills`, the `<c-slot>` record, the slots of template-valued
// attributes and of the body, the comments and used names, then the element
// itself. The tag, attribute, slot, fill and chain checks run here, in
// their order, with the validation of directives.
//
// Per-body facts are kept as elements complete, so no check re-walks a
// subtree: a body knows whether fills are reachable in it through
// control-flow tags, which is `contains_fills` of its node. The fill list
// itself is collected only for the tags whose slots are checked (component
// tags, `<c-component>`, `<c-element>`); its walk stops at every other tag,
// so each element is visited by at most one such walk.
#pragma once

#include <string_view>
#include <vector>

#include "template_parser/builder/parse_context.hpp"
#include "template_parser/builder/template_parse_error.hpp"

namespace zarvo::template_parser {

// What is known of a body while it fills.
struct BodyFacts {
  // A `<c-fill>` is among the elements or inside their control-flow tags.
  bool has_reachable_fills = false;
};

// An element whose start tag has been read and whose end tag has not.
struct OpenElement {
  HtmlStartTag start_tag;
  Template body;
  std::vector<Token> introduced_variables;
  std::vector<StaticNamedSlot> slots;
  BodyFacts facts;
};

// The template being built and its open-tag stack (innermost last).
struct TreeUnderConstruction {
  Template root;
  BodyFacts root_facts;
  std::vector<OpenElement> open_elements;
  // Some accepted node binds variables (else the scope walk has nothing to
  // check).
  bool has_bindings = false;

  Template& target() { return open_elements.empty() ? root : open_elements.back().body; }
  BodyFacts& target_facts() { return open_elements.empty() ? root_facts : open_elements.back().facts; }
};

// c-if, c-elif, c-else, c-for, c-empty (exact).
bool is_control_flow_tag(std::string_view name);

// "c-" (exact) and then one of the eight reserved names, A-Z folded.
bool is_reserved_structural_tag(std::string_view name);

struct CollectedFill {
  const Node* node;
  bool in_loop;
  bool nested;
};

// The `<c-fill>` nodes among `elements` and inside their control-flow tags,
// in document order.
std::vector<CollectedFill> collect_fills(const std::vector<TemplateElement>& elements, bool in_loop, bool nested);

// Validates `node` (its body's facts in `body_facts`) and moves it into the
// innermost open body or the root, with what it carries up.
BuildStatus validate_element(Node node, std::vector<StaticNamedSlot> extra_slots, const BodyFacts& body_facts,
                             TreeUnderConstruction& tree, const TemplateParseContext& context);

}  // namespace zarvo::template_parser
