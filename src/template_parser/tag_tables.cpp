// The built-in tag rules and the control-flow predecessor table.
//
// The tag rules are the attribute rules of the ten tags in table order, with
// the slot rules of the two tags that have any laid over them. The
// `TagRules` values own their texts, so they are built once, on first use,
// into a function-local static (the language makes concurrent first uses
// wait for the one build). The predecessor table is constant data and needs
// no build. Ten and three rows are looked up by a linear scan.
#include "template_parser/tag_tables.hpp"
#include "template_parser/short_text.hpp"

#include <string>
#include <vector>

namespace zarvo::template_parser {

namespace {

using Names = std::vector<std::string>;
using Groups = std::vector<Names>;

std::vector<BuiltinTagRulesEntry> build_builtin_tag_rules() {
  std::vector<BuiltinTagRulesEntry> table;
  table.reserve(10);
  // One row: the tag, its allowed attribute groups (none: any attribute) and
  // its required groups; the slot rules stay at "any slot, none required".
  auto add = [&](std::string_view tag, std::optional<Groups> allowed, Groups required) {
    TagRules rules;
    rules.allowed_attrs = std::move(allowed);
    rules.required_attrs = std::move(required);
    table.push_back(BuiltinTagRulesEntry{tag, std::move(rules)});
  };
  add("c-if", Groups{{"cond"}}, Groups{{"cond"}});
  add("c-elif", Groups{{"cond"}}, Groups{{"cond"}});
  add("c-else", Groups{}, Groups{});
  add("c-for", Groups{{"each"}}, Groups{{"each"}});
  add("c-empty", Groups{}, Groups{});
  add("c-raw", Groups{}, Groups{});
  // `c-bind` satisfies the name requirement but is in no allowed group.
  add("c-fill", Groups{{"name", "c-name"}, {"data"}, {"fallback"}}, Groups{{"name", "c-name", "c-bind"}});
  add("c-slot", std::nullopt, Groups{});
  add("c-component", std::nullopt, Groups{{"is", "c-is", "c-bind"}});
  add("c-element", std::nullopt, Groups{{"is", "c-is", "c-bind"}});

  // The slot rules of the tags that restrict them.
  struct SlotRules {
    std::string_view tag;
    std::optional<Names> allowed;
    Names required;
  };
  const SlotRules slot_rows[] = {
      {"c-component", std::nullopt, {}},
      {"c-element", Names{"default"}, {}},
  };
  for (const SlotRules& row : slot_rows) {
    for (BuiltinTagRulesEntry& entry : table) {
      if (entry.tag == row.tag) {
        entry.rules.allowed_slots = row.allowed;
        entry.rules.required_slots = row.required;
      }
    }
  }
  return table;
}

constexpr std::string_view kAfterConditional[] = {"c-if", "c-elif"};
constexpr std::string_view kAfterLoop[] = {"c-for"};

constexpr ControlFlowPredecessors kControlFlowPredecessors[] = {
    {"c-elif", kAfterConditional},
    {"c-else", kAfterConditional},
    {"c-empty", kAfterLoop},
};

}  // namespace

std::span<const BuiltinTagRulesEntry> builtin_tag_rules() {
  static const std::vector<BuiltinTagRulesEntry> table = build_builtin_tag_rules();
  return table;
}

const TagRules* find_builtin_tag_rules(std::string_view tag) {
  // Every built-in tag is "c-" and 2 to 9 bytes more: other names need no scan.
  if (tag.size() < 4 || tag.size() > 11 || tag[0] != 'c' || tag[1] != '-') return nullptr;
  for (const BuiltinTagRulesEntry& entry : builtin_tag_rules()) {
    if (same_short_text(entry.tag, tag)) {
      return &entry.rules;
    }
  }
  return nullptr;
}

std::span<const ControlFlowPredecessors> control_flow_predecessors() {
  return kControlFlowPredecessors;
}

std::optional<std::span<const std::string_view>> find_control_flow_predecessors(std::string_view tag) {
  // Only c-elif, c-else and c-empty follow anything.
  if (tag.size() < 6 || !tag.starts_with("c-e")) return std::nullopt;
  for (const ControlFlowPredecessors& row : kControlFlowPredecessors) {
    if (same_short_text(row.tag, tag)) {
      return row.predecessors;
    }
  }
  return std::nullopt;
}

}  // namespace zarvo::template_parser
