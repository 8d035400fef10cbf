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
#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

#include "template_parser/builder/expression_builder.hpp"
#include "template_parser/builder/gathered_lists.hpp"
#include "template_parser/builder/parse_context.hpp"
#include "template_parser/builder/slot_fill_checks.hpp"
#include "template_parser/builder/template_parse_error.hpp"
#include "template_parser/builder/variable_scopes.hpp"

namespace zarvo::template_parser {

// Appends an element made from one of its parts (a text, a boxed expression,
// or a node, which goes into its box), built in its slot. A compiler without
// parenthesized aggregate initialization (clang before 16, which builds the
// fuzzers) builds it beside the list and moves it in.
template <class Part>
void append_element(std::vector<TemplateElement>& elements, Part&& part) {
#if defined(__cpp_aggregate_paren_init)
  elements.emplace_back(std::forward<Part>(part));
#else
  elements.push_back(TemplateElement{std::forward<Part>(part)});
#endif
}

// An element whose start tag has been read and whose end tag has not. Its
// node is made in its box when the start tag is read, and its parts are
// written there in place: the node moves into its parent as the box alone.
struct OpenElement {
  OpenElement(Box<Node>&& made, const ListMarks& body_marks, std::optional<size_t> host, bool loop,
              std::optional<size_t> own_site, std::optional<size_t> enclosing)
      : node(std::move(made)),
        parts(&std::get<NodeWithBody>(node->value)),
        marks(body_marks),
        fill_host(host),
        in_loop(loop),
        site(own_site),
        enclosing_site(enclosing) {}

  Box<Node> node;
  NodeWithBody* parts;  // the node's, in its box (its body's gathered lists are set when it is complete)
  ListMarks marks;  // where the body's part of the gathered lists starts
  BodyFacts facts;
  // The stack index of the innermost entry, this one or further out, whose
  // name is not a control-flow tag (where a `<c-fill>` here is placed).
  std::optional<size_t> fill_host;
  // A control-flow tag that is a `<c-for>` or stands in one, counting only
  // control-flow tags up to the fill host.
  bool in_loop = false;
  // Its fills are checked against slot rules (`has_checked_slots`): only
  // then are the fills and misplaced elements beneath it recorded; and
  // whether its fill host's are (what is placed in its body is noted there).
  bool checks_slots = false;
  bool notes_for_host = false;
  // The element's binding site, if it is one, and the innermost site whose
  // body holds the element's body (its own, or one further out).
  std::optional<size_t> site;
  std::optional<size_t> enclosing_site;
  // The start tag's own error, reported when the element ends: an element
  // of its body ends first, and its error goes first (errors come in the
  // order in which elements end). Null for a tag read whole.
  std::unique_ptr<TemplateParseError> failure;

  const HtmlStartTag& start_tag() const { return parts->start_tag; }
};

// A new node of either shape, in its box in the parse's arena.
Box<Node> new_node_with_body(RecordArena& arena);
Box<Node> new_self_closing_node(RecordArena& arena);

// The template being built and its open-tag stack (innermost last).
struct TreeUnderConstruction {
  // The parse's hold on the arena its nodes and expressions are made in.
  RecordArenaHold arena;
  Template root;  // its elements; its gathered lists are set at the end
  GatheredLists lists;
  BodyFacts root_facts;
  std::vector<OpenElement> open_elements;
  // The binding sites in document order of their start tags (see
  // variable_scopes.hpp), each completed when its node is placed.
  std::vector<BindingSite> sites;
  // The element count of the root's body, then of each body in the order
  // they open (room reserved up front; from the grammar tree, which outlives
  // the build), and how many bodies have opened.
  std::span<const uint32_t> body_sizes;
  size_t opened = 0;
  // The first "<!--" no "-->" closes (an offset of the source), if any.
  std::optional<uint64_t> unclosed_comment;

  Template& target() { return open_elements.empty() ? root : open_elements.back().parts->body; }
  BodyFacts& target_facts() { return open_elements.empty() ? root_facts : open_elements.back().facts; }
  // The level of a node placed in the target now.
  uint32_t level() const { return static_cast<uint32_t>(open_elements.size()); }

  // Records the binding site of an element whose start tag was just read,
  // if it is one, and gives its index.
  std::optional<size_t> add_site(const HtmlStartTag& start_tag, const std::vector<Token>& bindings,
                                 const TemplateParseContext& context) {
    // A tag is a site only by its bindings or those of its template-valued
    // attributes (none recorded yet: no site).
    if (bindings.empty() && context.nested_bindings->empty()) return std::nullopt;
    return add_binding_site(start_tag, bindings, context);
  }
  std::optional<size_t> add_binding_site(const HtmlStartTag& start_tag, const std::vector<Token>& bindings,
                                         const TemplateParseContext& context);
  // Marks where a node's part of the gathered lists starts, and adds its
  // slot records: the `<c-slot>` record of its start tag, if any, then
  // `attribute_slots`, those of its template-valued attributes.
  ListMarks start_node(const HtmlStartTag& start_tag, std::span<const StaticNamedSlot> attribute_slots);
  // Pushes an open element (its node made by `new_node_with_body`, its
  // start tag and bindings in place; `site` from `add_site`), finding its
  // fill host; its slot records are added.
  void open(Box<Node>&& node, std::span<const StaticNamedSlot> slots, std::optional<size_t> site);
  // Places a text, an expression or an unvalidated node (`<c-raw>`, whose
  // tags' comments stay on the node) in the target.
  void place_text(Token token);
  void place_expression(UnplacedExpr unplaced);
  void place_unvalidated_node(Box<Node>&& node, const ListMarks& marks, std::optional<size_t> site);
  // Completes a site with its node, the last element of `body`.
  void complete_site(std::optional<size_t> site, const Template& body);
  // Tells the fill host of the target body about the element just placed
  // last in it: a `<c-fill>`, or one that may not stand beside fills (only
  // a host whose slots are checked keeps them).
  void note_for_fill_host() {
    if (!open_elements.empty() && open_elements.back().notes_for_host) note_in_fill_host();
  }
  void note_in_fill_host();
};

// Validates `node` (its body's facts in `body_facts`, its binding site in
// `site`, its part of the gathered lists from `marks`, its body's lists
// already set) and moves it into the innermost open body or the root.
BuildStatus validate_element(Box<Node>&& node, const ListMarks& marks, const BodyFacts& body_facts,
                             std::optional<size_t> site, TreeUnderConstruction& tree,
                             const TemplateParseContext& context);

// The record a `<c-slot>` start tag adds to its parent, if any.
std::optional<StaticNamedSlot> slot_record(const HtmlStartTag& tag);

}  // namespace zarvo::template_parser
