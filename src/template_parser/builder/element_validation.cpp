// The steps of `validate_element` and the placing of elements in the tree
// under construction.
#include "template_parser/builder/quoted_input.hpp"
#include "template_parser/builder/element_validation.hpp"

#include <algorithm>
#include <array>
#include <iterator>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "html_transform/ascii.hpp"
#include "support/seeded_hash.hpp"
#include "template_parser/builder/directive_attributes.hpp"
#include "template_parser/builder/pair_tokens.hpp"
#include "template_parser/builder/tag_checks.hpp"
#include "template_parser/builder/text_rules.hpp"
#include "template_parser/builder/variable_scopes.hpp"
#include "template_parser/short_text.hpp"
#include "template_parser/tag_tables.hpp"

namespace zarvo::template_parser {

namespace {

// Plain HTML elements and `<c-element>` compare attribute names with A-Z
// folded; components and structural tags compare them exactly.
bool has_case_insensitive_attribute_names(std::string_view tag_name) {
  return tag_name.size() <= 1 || !tag_name.starts_with("c-") || is_prefixed_name(tag_name, "element");
}

// A `<c-fill>` must stand in a component, looking past control-flow tags.
BuildStatus check_fill_placement(const HtmlStartTag& tag, const TreeUnderConstruction& tree,
                                 const TemplateParseContext& context) {
  const std::optional<size_t> host = tree.open_elements.empty() ? std::nullopt : tree.open_elements.back().fill_host;
  if (!host) {
    return token_error(context, tag.token,
                       "Tag '<c-fill>' must be inside a component tag (e.g., '<c-component>' or '<c-MyComp>').");
  }
  const std::string_view host_name = tree.open_elements[*host].start_tag().name.content;
  if (!is_reserved_structural_tag(host_name) && host_name.size() >= 2 && host_name.starts_with("c-")) {
    return build_ok();
  }
  return token_error(context, tag.token,
                     fmt::format("Tag '<c-fill>' cannot be inside '<{}>'. It must be inside a component tag (e.g., "
                                 "'<c-component>' or '<c-MyComp>').",
                                 quoted(host_name)));
}

// The first key recorded under each name, names compared exactly or with
// A-Z folded: a scan of a few entries kept in place (most tags have a
// handful of attributes), beyond them a list of the entries in order and an
// open-addressed table of 8-byte slots (a hash over the folded bytes beside
// the entry's place in the list). Names are views of the tag's keys;
// nothing is copied, and a tag of many attributes probes one small array.
class FirstKeys {
 public:
  // `expected`: how many names may come (the tag's attribute count), so
  // that the table beyond the in-place scan is made once.
  FirstKeys(bool folded, size_t expected) : folded_(folded), expected_(expected) {}

  // The key recorded under `name`, or none after recording `key` there.
  std::optional<std::string_view> find_or_add(std::string_view name, std::string_view key) {
    if (slots_.empty()) {
      for (size_t i = 0; i < count_; ++i) {
        if (same_name(in_place_[i].name, name)) return in_place_[i].key;
      }
      if (count_ < kInPlace) {
        in_place_[count_++] = {name, key};
        return std::nullopt;
      }
    }
    if ((entries_.size() + 1) * 2 > slots_.size()) grow();
    const uint64_t hash = hash_name(name);
    const uint64_t tag = hash & kTagMask;
    for (size_t at = hash & (slots_.size() - 1);; at = (at + 1) & (slots_.size() - 1)) {
      const uint64_t slot = slots_[at];
      if (slot == 0) {
        slots_[at] = tag | (entries_.size() + 1);
        entries_.push_back({name, key});
        return std::nullopt;
      }
      if ((slot & kTagMask) == tag) {
        const Entry& entry = entries_[(slot & ~kTagMask) - 1];
        if (same_name(entry.name, name)) return entry.key;
      }
    }
  }

 private:
  static constexpr size_t kInPlace = 8;
  // A slot: the hash's upper half beside the entry's place plus one (zero
  // marks an empty slot). Attribute counts stay far below 2^32.
  static constexpr uint64_t kTagMask = 0xffffffff00000000ULL;

  struct Entry {
    std::string_view name;
    std::string_view key;
  };

  bool same_name(std::string_view a, std::string_view b) const {
    return folded_ ? html_transform::ascii_iequals(a, b) : a == b;
  }

  // Seeded, so that no tag's names can be chosen to share a run of slots.
  uint64_t hash_name(std::string_view name) const {
    return folded_ ? support::seeded_folded_hash(name) : support::seeded_hash(name);
  }

  // Makes the table room for twice the expected names (at least 32
  // slots), or doubles it when more come, and places every entry again; the
  // first growth moves the in-place entries into the list.
  void grow() {
    size_t size = std::max<size_t>(32, slots_.size() * 2);
    if (slots_.empty()) {
      entries_.reserve(expected_);
      entries_.assign(in_place_.begin(), in_place_.begin() + static_cast<std::ptrdiff_t>(count_));
      while (size < expected_ * 2) size *= 2;
    }
    slots_.assign(size, 0);
    for (size_t index = 0; index < entries_.size(); ++index) {
      const uint64_t hash = hash_name(entries_[index].name);
      size_t at = hash & (slots_.size() - 1);
      while (slots_[at] != 0) at = (at + 1) & (slots_.size() - 1);
      slots_[at] = (hash & kTagMask) | (index + 1);
    }
  }

  bool folded_;
  size_t expected_;
  std::array<Entry, kInPlace> in_place_;
  size_t count_ = 0;
  std::vector<Entry> entries_;
  std::vector<uint64_t> slots_;
};

// Duplicates, one spelling per logical attribute, one control-flow
// attribute per group; then the priority of the two groups.
BuildStatus check_attribute_names(const HtmlStartTag& tag, const TemplateParseContext& context) {
  // One attribute cannot clash with another.
  if (tag.attrs.size() < 2) return build_ok();
  const std::string_view tag_name = tag.name.content;
  const bool folded = has_case_insensitive_attribute_names(tag_name);
  const bool component = is_component_tag(tag_name);
  FirstKeys seen(folded, tag.attrs.size());
  FirstKeys logical(folded, tag.attrs.size());
  std::array<const HtmlAttr*, kControlFlowGroups.size()> groups{};
  for (const HtmlAttr& attr : tag.attrs) {
    const std::string_view key = attr.key.content;
    if (key == "c-bind") continue;
    if (seen.find_or_add(key, key)) {
      return token_error(context, attr.token,
                         fmt::format("Duplicate attribute '{}' found. Each attribute name can only appear once "
                                     "(except 'c-bind').",
                                     quoted(key)));
    }
    const std::optional<size_t> group = control_flow_group(key);
    if (!group && attr.kind != HtmlAttrKind::Meta) {
      const std::string_view unprefixed = key.starts_with("c-") ? key.substr(2) : key;
      if (!folded ||
          !(html_transform::ascii_iequals(unprefixed, "class") || html_transform::ascii_iequals(unprefixed, "style"))) {
        const std::optional<std::string_view> first = logical.find_or_add(unprefixed, key);
        if (first && *first != key && !(component && is_client_directive_name(*first) && is_client_directive_name(key))) {
          const std::string name = folded ? ascii_lowercase(unprefixed) : std::string(unprefixed);
          return token_error(context, attr.token,
                             fmt::format("Attributes '{}' and '{}' provide the same logical attribute '{}'. Choose "
                                         "one explicit spelling; use 'c-bind' for values supplied dynamically.",
                                         quoted(*first), quoted(key), quoted(name)));
        }
      }
    }
    if (group) {
      if (const HtmlAttr* other = groups[*group]) {
        std::string members;
        for (const std::string_view member : kControlFlowGroups[*group]) {
          members += (members.empty() ? "" : ", ") + std::string(member);
        }
        return token_error(context, attr.token,
                           fmt::format("Cannot have both '{}' and '{}' attributes on the same tag. Only one control "
                                       "flow attribute from the group [{}] is allowed.",
                                       quoted(other->key.content), quoted(key), members));
      }
      groups[*group] = &attr;
    }
  }
  // c-if, c-elif or c-else may wrap a c-for, never a c-empty.
  if (groups[0] != nullptr && groups[1] != nullptr && groups[1]->key.content != kControlFlowGroups[1][0]) {
    const std::string_view conditional = groups[0]->key.content;
    const std::string_view loop = groups[1]->key.content;
    return token_error(context, groups[1]->token,
                       fmt::format("Cannot have '{0}' together with '{1}'. '{0}' has higher priority and will wrap "
                                   "the content before '{1}'.",
                                   quoted(conditional), quoted(loop)));
  }
  return build_ok();
}

// Whether the tag takes its name, or its slot's, from a static attribute:
// `<c-element>` and `<c-component>` (`is`), `<c-slot>` and `<c-fill>`
// (`name`).
bool names_by_static_value(std::string_view tag_name) {
  switch (tag_name.size()) {
    case 6:
      return tag_name == "c-slot" || tag_name == "c-fill";
    case 9:
      return is_prefixed_name(tag_name, "element");
    case 11:
      return is_prefixed_name(tag_name, "component");
    default:
      return false;
  }
}

// The static `is` or `name` of such a tag must hold a value, used as
// written: braces in it would name a component or a slot "{{ x }}".
[[gnu::noinline]] BuildStatus check_static_name(std::string_view tag_name, const HtmlAttr& attr,
                                                const TemplateParseContext& context) {
  const std::string_view key = attr.key.content;
  const bool static_is = is_static_is_attribute(tag_name, key);
  if (!static_is && !(key == "name" && (tag_name == "c-slot" || tag_name == "c-fill"))) return build_ok();
  if (!has_non_blank_value(attr)) {
    return token_error(context, attr.token,
                       fmt::format("Tag '<{}>' static '{}' must have a non-empty value.", quoted(tag_name),
                                   static_is ? "is" : "name"));
  }
  if (attr.inner_value->content.find("{{") == std::string_view::npos) return build_ok();
  return token_error(context, attr.token,
                     fmt::format("Tag '<{0}>' static '{1}' holds a '{{{{ }}}}' expression, which a static value never "
                                 "evaluates. Write the expression as c-{1}=\"...\" instead.",
                                 quoted(tag_name), quoted(key)));
}

// Values that must not be blank, and expressions that must not be templates.
[[gnu::noinline]] BuildStatus check_attribute_values(const HtmlStartTag& tag, const TemplateParseContext& context) {
  const std::string_view tag_name = tag.name.content;
  const bool names_by_value = names_by_static_value(tag_name);
  for (const HtmlAttr& attr : tag.attrs) {
    const std::string_view key = attr.key.content;
    const bool non_blank = has_non_blank_value(attr);
    const auto fail = [&](std::string message) { return token_error(context, attr.token, std::move(message)); };
    if (names_by_value) TEMPLATE_RETURN_IF_ERROR(check_static_name(tag_name, attr, context));
    if (attr.kind == HtmlAttrKind::Template) {
      if (key == "c-bind") {
        return fail("'c-bind' must be an expression that resolves to a mapping; template values are not allowed.");
      }
      if (is_dynamic_is_attribute(tag_name, key) || (tag_name == "c-fill" && key == "c-name") ||
          (tag_name == "c-slot" && (key == "c-name" || key == "c-required"))) {
        return fail(fmt::format("'{}' on '<{}>' must be an expression; template values are not allowed.", quoted(key),
                                quoted(tag_name)));
      }
    }
    if ((attr.kind == HtmlAttrKind::Expression || attr.kind == HtmlAttrKind::Template) && key != "c-else" &&
        key != "c-empty" && !non_blank) {
      if (key == "c-bind" || is_control_flow_tag(key)) {
        return fail(fmt::format("'{}' attribute must have a non-empty value.", quoted(key)));
      }
      return fail(fmt::format("Dynamic attribute '{0}' must have a non-empty value. Write '{1}' for a static boolean "
                              "attribute, or give it an expression: {0}=\"...\".",
                              quoted(key), quoted(key.size() >= 2 ? key.substr(2) : std::string_view())));
    }
  }
  return build_ok();
}

}  // namespace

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
    return StaticNamedSlot{Token{"default", at.start_index(), at.end_index(), at.line_col()}, required};
  }
  if (name_attr->key.content != "name" || !name_attr->inner_value) return std::nullopt;
  return StaticNamedSlot{*name_attr->inner_value, required};
}

std::optional<size_t> TreeUnderConstruction::add_binding_site(const HtmlStartTag& start_tag,
                                                             const std::vector<Token>& bindings,
                                                             const TemplateParseContext& context) {
  const std::optional<size_t> parent = open_elements.empty() ? std::nullopt : open_elements.back().enclosing_site;
  std::optional<BindingSite> site = binding_site(start_tag, bindings, parent, context);
  if (!site) return std::nullopt;
  sites.push_back(std::move(*site));
  return sites.size() - 1;
}

void TreeUnderConstruction::complete_site(std::optional<size_t> site, const Template& body) {
  if (!site) return;
  const Node* node = element_node(body.elements.back());
  sites[*site].node = node;
  sites[*site].has_body = node != nullptr && std::holds_alternative<NodeWithBody>(node->value);
}

// The variant is built straight in the new block (a prvalue initializing
// the member), never moved there.
Box<Node> new_node_with_body(RecordArena& arena) {
  return Box<Node>::made_in_arena(
      arena, [] { return Node{std::variant<NodeSelfClosing, NodeWithBody>(std::in_place_type<NodeWithBody>)}; });
}

Box<Node> new_self_closing_node(RecordArena& arena) {
  return Box<Node>::made_in_arena(
      arena, [] { return Node{std::variant<NodeSelfClosing, NodeWithBody>(std::in_place_type<NodeSelfClosing>)}; });
}

void TreeUnderConstruction::open(Box<Node>&& node, std::span<const StaticNamedSlot> slots,
                                 std::optional<size_t> site) {
  const std::optional<size_t> enclosing_site =
      site ? site : (open_elements.empty() ? std::nullopt : open_elements.back().enclosing_site);
  std::optional<size_t> fill_host = open_elements.size();
  bool in_loop = false;
  const HtmlStartTag& start_tag = std::get<NodeWithBody>(node->value).start_tag;
  // A control-flow tag is never a fill host itself.
  const bool fill_host_elsewhere = is_control_flow_tag(start_tag.name.content);
  if (fill_host_elsewhere) {
    fill_host = open_elements.empty() ? std::nullopt : open_elements.back().fill_host;
    in_loop = same_short_text(start_tag.name.content, "c-for") || (!open_elements.empty() && open_elements.back().in_loop);
  }
  lists.add_slot_record(start_tag);
  lists.add_slots(slots);
  OpenElement& element =
      open_elements.emplace_back(std::move(node), lists.mark(), fill_host, in_loop, site, enclosing_site);
  if (++opened < body_sizes.size()) element.parts->body.elements.reserve(body_sizes[opened]);
  element.checks_slots = !fill_host_elsewhere && has_checked_slots(start_tag.name.content);
  element.notes_for_host = fill_host && open_elements[*fill_host].checks_slots;
}

void TreeUnderConstruction::note_in_fill_host() {
  const OpenElement& target_element = open_elements.back();
  BodyFacts& host = open_elements[*target_element.fill_host].facts;
  const TemplateElement& placed = target_element.parts->body.elements.back();
  const Node* node = element_node(placed);
  if (node != nullptr && node_start_tag(*node).name.content == "c-fill") {
    const bool nested = *target_element.fill_host + 1 != open_elements.size();
    host.fills.push_back(collected_fill(*node, target_element.in_loop, nested));
  } else if (!host.misplaced) {
    host.misplaced = misplaced_element(placed);
  }
}

void TreeUnderConstruction::place_text(Token token) {
  target_facts().note_text(token.content);
  append_element(target().elements, Text{std::move(token)});
  note_for_fill_host();
}

ListMarks TreeUnderConstruction::start_node(const HtmlStartTag& start_tag,
                                            std::span<const StaticNamedSlot> attribute_slots) {
  const ListMarks marks = lists.mark();
  lists.add_slot_record(start_tag);
  lists.add_slots(attribute_slots);
  return marks;
}

void TreeUnderConstruction::place_expression(UnplacedExpr unplaced) {
  target_facts().note_expression();
  Expr& expr = unplaced.expr;
  lists.add_comments(expr.comments);
  expr.used_variables = lists.add_own_names(unplaced.used_variables);
  append_element(target().elements, Box<Expr>::in_arena(arena.arena(), std::move(expr)));
  note_for_fill_host();
}

void TreeUnderConstruction::place_unvalidated_node(Box<Node>&& node, const ListMarks& marks,
                                                   std::optional<size_t> site) {
  lists.finish_node(*node, marks, level(), false);
  std::vector<TemplateElement>& elements = target().elements;
  target_facts().note_node(node_start_tag(*node).name.content, elements.size(), nullptr);
  append_element(elements, std::move(node));
  complete_site(site, target());
  note_for_fill_host();
}

BuildStatus validate_element(Box<Node>&& node, const ListMarks& marks, const BodyFacts& body_facts,
                             std::optional<size_t> site, TreeUnderConstruction& tree,
                             const TemplateParseContext& context) {
  NodeWithBody* with_body = std::get_if<NodeWithBody>(&node->value);
  const HtmlStartTag& tag =
      with_body != nullptr ? with_body->start_tag : std::get<NodeSelfClosing>(node->value).start_tag;
  const std::string_view name = tag.name.content;

  // 1. The fills of the body, gathered as its elements were placed: used
  // only where slots are checked.
  const bool checked_slots = has_checked_slots(name);
  const bool checks_fills = with_body != nullptr && checked_slots && body_facts.has_reachable_fills;
  static const BodyFacts kNoFacts;
  const std::vector<CollectedFill>& fills = checks_fills ? body_facts.fills : kNoFacts.fills;
  const std::optional<MisplacedElement>& misplaced = checks_fills ? body_facts.misplaced : kNoFacts.misplaced;

  // 2-7: the tag and its attributes.
  if (is_case_checked_name(name)) TEMPLATE_RETURN_IF_ERROR(check_tag_name_case(tag.name, false, context));
  // An end tag written as its start tag passes as it did.
  if (with_body != nullptr && with_body->end_tag.name.content != tag.name.content) {
    TEMPLATE_RETURN_IF_ERROR(check_tag_name_case(with_body->end_tag.name, true, context));
  }
  if (name == "c-fill") TEMPLATE_RETURN_IF_ERROR(check_fill_placement(tag, tree, context));
  TEMPLATE_RETURN_IF_ERROR(check_tag_attributes(tag, context));
  TEMPLATE_RETURN_IF_ERROR(check_attribute_names(tag, context));
  if (!tag.attrs.empty()) TEMPLATE_RETURN_IF_ERROR(check_attribute_values(tag, context));

  // 8-10: the body and the siblings.
  Template& parent = tree.target();
  BodyFacts& parent_facts = tree.target_facts();
  // (Slots and fills pass where slots are not checked.)
  if (checked_slots) TEMPLATE_RETURN_IF_ERROR(validate_slots_and_fills(*node, fills, misplaced, context));
  // Every chain name starts with "c-": a plain tag without attributes is in
  // no chain.
  if (!tag.attrs.empty() || name.starts_with("c-")) {
    TEMPLATE_RETURN_IF_ERROR(check_control_flow_chain(*node, parent.elements, context));
  }
  TEMPLATE_RETURN_IF_ERROR(check_fill_grouping(*node, body_facts, parent_facts, parent.elements, context));

  // 11. Acceptance.
  if (with_body != nullptr) with_body->contains_fills = body_facts.has_reachable_fills;
  tree.lists.finish_node(*node, marks, tree.level());

  parent_facts.note_node(name, parent.elements.size(), with_body != nullptr ? &body_facts : nullptr);
  append_element(parent.elements, std::move(node));  // the box alone moves
  tree.complete_site(site, parent);
  tree.note_for_fill_host();
  return build_ok();
}

}  // namespace zarvo::template_parser
