// Fill collection, slot rules, control-flow chains and fill grouping.
#include "template_parser/builder/quoted_input.hpp"
#include "template_parser/builder/slot_fill_checks.hpp"

#include <algorithm>
#include <unordered_map>
#include <unordered_set>

#include <fmt/format.h>

#include "template_parser/builder/element_walk.hpp"
#include "template_parser/builder/tag_checks.hpp"
#include "template_parser/builder/text_rules.hpp"
#include "template_parser/short_text.hpp"
#include "template_parser/tag_tables.hpp"
#include "support/seeded_hash.hpp"

namespace zarvo::template_parser {

namespace {

TemplateParseError tag_error(const TemplateParseContext& context, const HtmlStartTag& tag, std::string message) {
  return span_error(context.source(), tag.token.start_index(), tag.token.end_index(), std::move(message));
}

// `check_fill_neighbours` uses this to sort siblings into two groups that may not be mixed.
bool is_fill_or_control_flow_tag(std::string_view name) { return name == "c-fill" || is_control_flow_tag(name); }

// False for expressions and nodes, so a body holding a single expression counts as having content.
bool is_blank_text_element(const TemplateElement& element) {
  const Text* text = std::get_if<Text>(&element.value);
  return text != nullptr && is_html_blank_text(text->token.content);
}

// Null when the node's variant holds no body. The pointer leads into `node` and is valid only as
// long as it is.
const Template* node_body(const Node& node) {
  const NodeWithBody* with_body = std::get_if<NodeWithBody>(&node.value);
  return with_body == nullptr ? nullptr : &with_body->body;
}

// The last attribute, scanning from the end, whose key is one of `keys`.
const HtmlAttr* last_attribute_of(const HtmlStartTag& tag, std::initializer_list<std::string_view> keys) {
  // Scanning backwards makes the attribute written last win: with `name="a" c-bind="x"` the result
  // is `c-bind`, and with the two swapped it is `name`.
  for (auto it = tag.attrs.rbegin(); it != tag.attrs.rend(); ++it) {
    if (std::find(keys.begin(), keys.end(), it->key.content) != keys.end()) return &*it;
  }
  return nullptr;
}

// The error of an element that may not stand beside fills.
TemplateParseError misplaced_beside_fills(const MisplacedElement& element, const TemplateParseContext& context) {
  // The order of these tests matters. An expression record also has a null `node`, so its flag
  // must be read first; after that a null `node` means text, and only then may the pointer be
  // followed.
  if (element.is_expression) {
    return span_error(context.source(), element.start, element.end,
                      "Expression cannot appear next to '<c-fill>' tags. When a component body contains "
                      "'<c-fill>' tags, all other content must be inside the fills.");
  }
  if (element.node == nullptr) {
    return span_error(context.source(), element.start, element.end,
                      "Text cannot appear next to '<c-fill>' tags. When a component body contains '<c-fill>' "
                      "tags, all other content must be inside the fills (whitespace-only text is allowed for "
                      "formatting).");
  }
  const HtmlStartTag& tag = node_start_tag(*element.node);
  return tag_error(context, tag,
                   fmt::format("Tag '<{}>' cannot appear next to '<c-fill>' tags. When a component body contains "
                               "'<c-fill>' tags, all other content must be inside the fills.",
                               quoted(tag.name.content)));
}

// "<a>, <b>" in table order.
std::string format_tag_list(std::span<const std::string_view> names) {
  std::string out;
  for (const std::string_view name : names) {
    if (!out.empty()) out += ", ";
    out += fmt::format("<{}>", quoted(name));
  }
  return out;
}

// The slot-data check of one static fill named `slot`: the fields its
// destructuring reads must be among the slot's declared fields.
BuildStatus check_slot_data(const HtmlStartTag& fill, const std::string& slot, std::string_view tag_name,
                            const std::vector<std::string>& declared,
                            const std::unordered_set<std::string>& declared_set,
                            const TemplateParseContext& context) {
  // Nothing is checked when `c-bind` comes after `data`, when neither is present, or when `data`
  // has no destructuring pattern with fields. `c-bind` is in the list only so that it can win over
  // an earlier `data`.
  const HtmlAttr* data = last_attribute_of(fill, {"data", "c-bind"});
  if (data == nullptr || data->key.content != "data" || !data->fill_data_pattern ||
      data->fill_data_pattern->fields.empty()) {
    return build_ok();
  }
  // The error marks the field inside the pattern rather than the whole tag, so a long
  // destructuring still shows which name is at fault.
  const auto fail = [&](const FillDataField& field, std::string extra) {
    return span_error(context.source(), field.source.start_index(), field.source.end_index(),
                      fmt::format("Slot '{}' on tag '<{}>' does not expose a slot-data field named '{}'. {}", quoted(slot),
                                  quoted(tag_name), quoted(field.source.content), extra));
  };
  const std::vector<FillDataField>& fields = data->fill_data_pattern->fields;
  // With nothing declared the first field already fails, and it gets its own wording instead of an
  // empty list of available fields.
  if (declared.empty()) return fail(fields.front(), "This slot's declared data shape has no fields.");
  for (const FillDataField& field : fields) {
    context.count();
    // The name is looked up in its NFKC form, so `declared_set` must hold names in that form too.
    // The error still quotes the spelling in the source.
    if (declared_set.contains(nfkc_form(field.source.content))) continue;
    std::string available;
    // The list is built from the vector, not the set, so the names come in declared order and the
    // message is the same on each run.
    for (const std::string& name : declared) available += (available.empty() ? "" : ", ") + name;
    return fail(field, fmt::format("Available fields: {}.", available));
  }
  return build_ok();
}

// An element with `c-for` whose loop a condition of its own wraps.
bool loop_under_condition(const Node& node) {
  // A control-flow tag takes its place in a chain from its own name, so its attributes do not
  // matter here. The caller asks only after the sibling's chain name turned out not to be `c-for`;
  // a `c-for` attribute then means that another control-flow attribute ranked before it.
  const HtmlStartTag& tag = node_start_tag(node);
  if (is_control_flow_tag(tag.name.content)) return false;
  return std::any_of(tag.attrs.begin(), tag.attrs.end(), [](const HtmlAttr& attr) { return attr.key.content == "c-for"; });
}

}  // namespace


// Keeps a pointer to `node`, which `validate_slots_and_fills` follows for error spans and slot
// data, so the node must stay in place until that check is done.
CollectedFill collected_fill(const Node& node, bool in_loop, bool nested) {
  CollectedFill fill{&node, in_loop, nested, CollectedFill::Naming::Unnamed, {}};
  if (const HtmlAttr* name_attr = last_attribute_of(node_start_tag(node), {"name", "c-name", "c-bind"})) {
    if (name_attr->key.content != "name") {
      fill.naming = CollectedFill::Naming::Dynamic;
    } else {
      fill.naming = CollectedFill::Naming::Static;
      // A `name` written without a value stays static with an empty slot name, and is then checked
      // like any other static name.
      if (name_attr->inner_value) fill.slot = name_attr->inner_value->content;
    }
  }
  return fill;
}

// Blank text, fills and control-flow tags give nothing. Expressions and text are dealt with first
// because `as_node` is meant for what remains, a node.
std::optional<MisplacedElement> misplaced_element(const TemplateElement& element) {
  if (const Expr* expr = element_expr(element)) {
    return MisplacedElement{expr->token.start_index(), expr->token.end_index(), nullptr, true};
  }
  if (const Text* text = std::get_if<Text>(&element.value)) {
    if (is_html_blank_text(text->token.content)) return std::nullopt;
    return MisplacedElement{text->token.start_index(), text->token.end_index(), nullptr, false};
  }
  const Node& node = as_node(element);
  const std::string_view name = node_start_tag(node).name.content;
  if (name == "c-fill" || is_control_flow_tag(name)) return std::nullopt;
  // The span stays 0 to 0 for a node, because `misplaced_beside_fills` takes it from the node's
  // start tag.
  return MisplacedElement{0, 0, &node, false};
}

std::string_view control_flow_name(const Node& node) {
  const HtmlStartTag& tag = node_start_tag(node);
  if (is_control_flow_tag(tag.name.content)) return tag.name.content;
  // One pass over the attributes, keeping the earliest name in table order.
  size_t best = kControlFlowTags.size();
  for (const HtmlAttr& attr : tag.attrs) {
    const std::string_view key = attr.key.content;
    // A cheap filter before the table is searched: the shortest control-flow name, "c-if", has
    // four characters.
    if (key.size() < 4 || key[0] != 'c' || key[1] != '-') continue;
    // Searching only below `best` means a later attribute can replace the name only with one
    // earlier in the table. For `c-for c-if` the first sets `best` to 3 and the second to 0; in
    // the other order `best` is 0 at once and `c-for` is not compared at all.
    for (size_t i = 0; i < best; ++i) {
      if (same_short_text(kControlFlowTags[i], key)) best = i;
    }
  }
  return best < kControlFlowTags.size() ? kControlFlowTags[best] : std::string_view(tag.name.content);
}

// `in_loop` and `nested` describe where `elements` itself stands and are inherited by everything
// found below. A fill's own body is not entered, so fills inside it belong to whatever component
// holds them there, not to this one.
std::vector<CollectedFill> collect_fills(const std::vector<TemplateElement>& elements, bool in_loop, bool nested,
                                        std::optional<MisplacedElement>* misplaced) {
  struct Where {
    bool in_loop = false;
    bool nested = false;
  };
  std::vector<CollectedFill> fills;
  ElementWalk<Where> walk(elements, Where{in_loop, nested});
  while (const TemplateElement* element = walk.next()) {
    const Node* node = element_node(*element);
    if (node == nullptr) {
      // Blank text yields nothing, which leaves `misplaced` empty and the search open; once it is
      // set, later elements no longer change it.
      if (misplaced != nullptr && !*misplaced) *misplaced = misplaced_element(*element);
      continue;
    }
    const std::string_view name = node_start_tag(*node).name.content;
    const Where where = walk.frame();
    if (name == "c-fill") {
      fills.push_back(collected_fill(*node, where.in_loop, where.nested));
    } else if (is_control_flow_tag(name)) {
      // Once inside a `c-for`, deeper levels stay in the loop: a fill in a `c-if` within a `c-for`
      // has both flags set, while one in a `c-if` alone is only nested.
      if (const Template* body = node_body(*node)) walk.enter(*body, Where{where.in_loop || name == "c-for", true});
    } else if (misplaced != nullptr && !*misplaced) {
      *misplaced = misplaced_element(*element);
    }
  }
  return fills;
}

// Goes through the fills once, gathering names and counts, then compares the totals with the
// capacity and with the required slots. It returns at the first failure, so errors in single fills
// are reported before those about the tag as a whole.
BuildStatus validate_slots_and_fills(const Node& node, const std::vector<CollectedFill>& fills,
                                     const std::optional<MisplacedElement>& misplaced,
                                     const TemplateParseContext& context) {
  const HtmlStartTag& tag = node_start_tag(node);
  const std::string_view tag_name = tag.name.content;
  if (!has_checked_slots(tag_name)) return build_ok();
  const TagRules* rules = find_tag_rules(tag_name, *context.rules);
  // Named locals, because `allowed` and `required` below are references and need something to
  // refer to when the tag has no rules. In that case only misplaced content and duplicate names
  // can fail.
  const std::optional<std::vector<std::string>> no_allowed;
  const std::vector<std::string> no_required;
  const std::optional<std::vector<std::string>>& allowed = rules != nullptr ? rules->allowed_slots : no_allowed;
  const std::vector<std::string>& required = rules != nullptr ? rules->required_slots : no_required;
  // Slot names are looked up in a set built once per parse: a component
  // costs its fills, not its fills times the allowed slots.
  const TagRuleIndex* index = rules != nullptr ? &context.rule_index(*rules) : nullptr;
  // Follows `index` without a test, so call it only when `allowed` has a value: that implies
  // `rules`, and so `index`, is not null.
  const auto is_allowed = [&](std::string_view slot) {
    index->count();
    return index->allowed_slots.contains(slot);
  };

  // Views of the slot names in `fills` (or of a literal). `used` is read
  // only for required slots, so only then kept.
  support::TextViewSet used;
  // The number of fills that can be relied on to fill a slot. Dynamic fills in a loop are left
  // out, as the loop may run any number of times.
  size_t count = 0;
  support::TextViewSet allowed_hit;
  support::TextViewSet seen;
  bool any_dynamic = false;
  bool dynamic_in_loop = false;
  size_t dynamic_outside = 0;

  if (fills.empty()) {
    const Template* body = node_body(node);
    // A blank or missing body leaves `count` at 0, so a tag with required slots then fails further
    // down.
    if (body != nullptr && !std::all_of(body->elements.begin(), body->elements.end(), is_blank_text_element)) {
      used.insert("default");
      count = 1;
      if (allowed && !is_allowed("default")) {
        return tag_error(context, tag,
                         fmt::format("Tag '<{}>' does not allow a 'default' slot, but body content was provided.",
                                     quoted(tag_name)));
      }
    }
  } else {
    // Looked at only when there are fills: without them, free text and elements are simply the
    // content of the slot "default".
    if (misplaced) return misplaced_beside_fills(*misplaced, context);
    for (const CollectedFill& fill : fills) {
      if (fill.naming == CollectedFill::Naming::Unnamed) {
        ++count;
        continue;
      }
      if (fill.naming == CollectedFill::Naming::Dynamic) {
        any_dynamic = true;
        // Only dynamic fills outside control flow use up capacity for certain; a nested one may
        // never be rendered.
        if (!fill.nested) ++dynamic_outside;
        if (fill.in_loop) {
          dynamic_in_loop = true;
        } else {
          ++count;
        }
        continue;
      }
      const std::string& slot = fill.slot;
      // The node is read only on a failure or for slot data.
      const auto fill_tag = [&]() -> const HtmlStartTag& { return node_start_tag(*fill.node); };
      if (allowed) {
        if (!is_allowed(slot)) {
          return tag_error(context, fill_tag(),
                           fmt::format("Tag '<{}>' does not allow a slot named '{}'.", quoted(tag_name), quoted(slot)));
        }
        // Being a set, this counts a slot once even if several branches fill it, so the capacity
        // check below sees distinct names.
        allowed_hit.insert(slot);
      }
      if (rules != nullptr) {
        const auto declared = rules->slot_data_fields.find(slot);
        if (declared != rules->slot_data_fields.end()) {
          // `at` expects the index to have an entry for each slot with declared fields, so the
          // index must be built from these same rules.
          TEMPLATE_RETURN_IF_ERROR(check_slot_data(fill_tag(), slot, tag_name, declared->second,
                                                   index->slot_data_fields.at(slot), context));
        }
      }
      // Nested fills are neither tested nor recorded, since the branches of a `c-if` and its
      // `c-else` may both fill the same slot.
      if (!fill.nested && !seen.insert(slot).second) {
        return tag_error(context, fill_tag(),
                         fmt::format("Duplicate <c-fill> with name='{}' found. Each fill name can only appear once.",
                                     quoted(slot)));
      }
      if (!required.empty()) used.insert(slot);
      ++count;
    }
  }

  if (allowed && dynamic_outside > 0) {
    // With three allowed slots and two of them filled statically, one is free, so a second dynamic
    // fill fails. The comparison keeps the unsigned subtraction from wrapping below zero.
    const size_t free = allowed->size() > allowed_hit.size() ? allowed->size() - allowed_hit.size() : 0;
    if (dynamic_outside > free) {
      return tag_error(context, tag,
                       fmt::format("Tag '<{}>' allows {} slot(s), but {} are statically filled and there are {} "
                                   "additional dynamic fill(s) outside control flow. The dynamic fill(s) will either "
                                   "duplicate an existing slot or use a non-allowed name.",
                                   quoted(tag_name), allowed->size(), allowed_hit.size(), dynamic_outside));
    }
  }
  // A dynamic fill in a loop may produce any set of names, so nothing can be said about the
  // required slots and both tests are skipped.
  if (!required.empty() && !dynamic_in_loop) {
    if (count < required.size()) {
      if (fills.empty() && count == 1) {  // the body's content, which fills "default"
        return tag_error(context, tag,
                         fmt::format("Tag '<{}>' requires {} slot(s), but only its body content was provided, which "
                                     "fills the slot 'default'. Fill the required slots with <c-fill> tags.",
                                     quoted(tag_name), required.size()));
      }
      return tag_error(context, tag,
                       fmt::format("Tag '<{}>' requires {} slot(s), but only {} <c-fill> tag(s) were provided.",
                                   quoted(tag_name), required.size(), count));
    }
    // The count alone is not enough: with "a" and "b" required and "a" filled in two branches,
    // `count` is 2 and only this loop notices that "b" is missing. A dynamic fill might supply the
    // missing name, so its presence turns the loop off.
    if (!any_dynamic) {
      for (const std::string& slot : required) {
        if (!used.contains(slot)) {
          return tag_error(context, tag, fmt::format("Tag '<{}>' must have a slot named '{}'.", quoted(tag_name), quoted(slot)));
        }
      }
    }
  }
  return build_ok();
}

// Names without a predecessor list, which includes those of ordinary elements, pass at once;
// `fail` may follow `predecessors` only because of that early return.
BuildStatus check_control_flow_chain(const Node& node, const std::vector<TemplateElement>& preceding,
                                     const TemplateParseContext& context) {
  const std::string_view name = control_flow_name(node);
  const std::optional<std::span<const std::string_view>> predecessors = find_control_flow_predecessors(name);
  if (!predecessors) return build_ok();
  const auto fail = [&](std::string_view detail) {
    return tag_error(context, node_start_tag(node),
                     fmt::format("Tag '<{}>' must follow one of: {}. {}", quoted(name), format_tag_list(*predecessors), detail));
  };
  // The nearest element that is not blank text decides the result; nothing before it is looked at.
  // So `<p c-else>` after `<div c-if>` passes with white space between them, but not with a word.
  for (auto it = preceding.rbegin(); it != preceding.rend(); ++it) {
    if (is_blank_text_element(*it)) continue;
    const Node* sibling = element_node(*it);
    if (sibling == nullptr) return fail("Found other content in between.");
    const std::string_view sibling_name = control_flow_name(*sibling);
    if (std::find(predecessors->begin(), predecessors->end(), sibling_name) != predecessors->end()) return build_ok();
    if (name == "c-empty" && loop_under_condition(*sibling)) {
      // `c-if` (or `c-elif`, `c-else`) wraps the loop on the same element:
      // what follows the element follows the condition.
      return fail(fmt::format("Found '<{0}>' with both '{1}' and 'c-for' instead: '{1}' wraps the loop, so "
                              "'<c-empty>' would follow the condition, not the loop. Put the condition on an "
                              "element around the loop.",
                              quoted(node_start_tag(*sibling).name.content), quoted(sibling_name)));
    }
    return fail(fmt::format("Found '<{}>' instead.", quoted(sibling_name)));
  }
  // Reached when nothing but blank text, or nothing at all, stands before the node.
  return fail("No previous tag found.");
}

// Needs `parent.last_node` to be set and to index into `preceding`, which `check_fill_grouping`
// makes sure of. Only the nearest earlier node is compared; text and expressions in between play
// no part here.
BuildStatus check_fill_neighbours(const Node& node, const BodyFacts& body, const BodyFacts& parent,
                                  const std::vector<TemplateElement>& preceding, const TemplateParseContext& context) {
  const HtmlStartTag& tag = node_start_tag(node);
  const std::string_view name = tag.name.content;
  const Node& previous = as_node(preceding[*parent.last_node]);
  const HtmlStartTag& previous_tag = node_start_tag(previous);
  const std::string_view previous_name = previous_tag.name.content;
  const bool fill_like = is_fill_or_control_flow_tag(name);
  const bool previous_fill_like = is_fill_or_control_flow_tag(previous_name);
  const auto mixed_content = [&](const HtmlStartTag& holder) {
    return tag_error(context, holder,
                     fmt::format("Control flow tag '<{}>' is a sibling of '<c-fill>' but contains non-fill content. "
                                 "When mixed with '<c-fill>' tags, control flow tags must contain only '<c-fill>' or "
                                 "other control flow tags.",
                                 quoted(holder.name.content)));
  };
  if (fill_like && previous_fill_like) {
    // A fill's own body may hold anything, so only control-flow tags are tested. After a
    // `<c-fill>`, a `<c-if>` with plain text inside fails here, and the error marks the `<c-if>`.
    if (is_control_flow_tag(name) && node_body(node) != nullptr && !body.fill_only) return mixed_content(tag);
    // The same rule with the order turned round: the control-flow tag came first and could not be
    // judged until a fill appeared. Its body is not walked again, as `last_node_fill_only` kept
    // the answer when it was placed.
    if (is_control_flow_tag(previous_name) && node_body(previous) != nullptr && !parent.last_node_fill_only) {
      return mixed_content(previous_tag);
    }
    return build_ok();
  }
  // Exactly one of the two belongs to the fill group, as with a `<div>` followed by a `<c-fill>`.
  // The error marks the later tag, whichever of them is the fill.
  if (fill_like != previous_fill_like) {
    return tag_error(context, tag,
                     fmt::format("Tag '<{}>' cannot follow '<{}>' here. '<c-fill>' (and control flow) tags must be "
                                 "grouped together, not mixed with other tags.",
                                 quoted(name), quoted(previous_name)));
  }
  return build_ok();
}

}  // namespace zarvo::template_parser
