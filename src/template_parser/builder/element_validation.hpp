// Element validation: the gate through which every completed element
// (except `<c-raw>`) enters its parent, and the tree under construction it
// enters.
//
// `validate_element` runs, in this order, and stops at the first failure:
// fill collection; the lower-case rules for the start and end tag names;
// `<c-fill>` placement (inside a component, looking past control-flow
// tags); the tag checks (client directives, rule attributes, meta
// placement); the attribute loop (duplicates, one spelling per logical
// attribute, one control-flow attribute per group); the priority of the two
// control-flow groups; attribute values; slots and fills; the control-flow
// chain; fill grouping. Then the element is accepted: its slot record, the
// slots of its template-valued attributes and of its body, its comments and
// used names go to the parent, and the element is moved in after them.
// Elements are validated as they complete, so errors surface in document
// order of element ends.
//
// Every per-body fact the checks need is kept as elements are placed
// (`BodyFacts`), and every open element knows the nearest enclosing element
// that is not a control-flow tag, so no check rescans siblings or ancestors.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "template_parser/builder/parse_context.hpp"
#include "template_parser/builder/slot_fill_checks.hpp"
#include "template_parser/builder/template_parse_error.hpp"

namespace zarvo::template_parser {

// An element whose start tag has been read and whose end tag has not.
struct OpenElement {
  HtmlStartTag start_tag;
  Template body;
  std::vector<Token> introduced_variables;
  std::vector<StaticNamedSlot> slots;
  BodyFacts facts;
  // The stack index of the innermost entry, this one or further out, whose
  // name is not a control-flow tag (where a `<c-fill>` here is placed).
  std::optional<size_t> fill_host;
};

// The template being built and its open-tag stack (innermost last).
struct TreeUnderConstruction {
  Template root;
  BodyFacts root_facts;
  std::vector<OpenElement> open_elements;
  // Some accepted node binds variables (else the scope walk has nothing to
  // check).
  bool has_bindings = false;
  // The element count of the root's body, then of each body in the order
  // they open (room reserved up front), and how many bodies have opened.
  std::vector<uint32_t> body_sizes;
  size_t opened = 0;

  Template& target() { return open_elements.empty() ? root : open_elements.back().body; }
  BodyFacts& target_facts() { return open_elements.empty() ? root_facts : open_elements.back().facts; }

  // Pushes an open element, finding its fill host.
  void open(HtmlStartTag start_tag, std::vector<Token> introduced_variables, std::vector<StaticNamedSlot> slots);
  // Places a text, an expression or an unvalidated node in the target.
  void place_text(Token token);
  void place_expression(Expr expr);
  void place_unvalidated_node(Node node);
};

// Validates `node` (its body's facts in `body_facts`) and moves it into the
// innermost open body or the root, with what it carries up.
BuildStatus validate_element(Node&& node, std::vector<StaticNamedSlot> extra_slots, const BodyFacts& body_facts,
                             TreeUnderConstruction& tree, const TemplateParseContext& context);

}  // namespace zarvo::template_parser
