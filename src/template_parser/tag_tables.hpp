// Fixed tables of template tag and directive names.
//
// `kReservedTagNames` is the list the template tree builder checks tags
// against; the directive and structural-attribute tables back the exported
// constants of `template_parser`.
//
// `builtin_tag_rules()` holds the ten structural tags in a fixed order; it is
// built on first use (a function-local static, so concurrent first uses wait
// for one build) and then read without locks. The control-flow predecessor
// table is constant data: each row keeps its names in table order, so a
// message listing them reads the same in every run. Lookups match tag names
// exactly (no case folding).
#pragma once

#include <array>
#include <optional>
#include <span>
#include <string_view>

#include "template_parser/tag_rules.hpp"

namespace zarvo::template_parser {

inline constexpr std::array<std::string_view, 8> kReservedTagNames = {
    "c-if", "c-elif", "c-else", "c-for", "c-empty", "c-raw", "c-fill", "c-slot",
};

inline constexpr std::array<std::string_view, 10> kDirectiveNames = {
    "c-if", "c-elif", "c-else", "c-for", "c-empty", "c-bind", "#c-key", "#c-ignore", "$c-props", "c-$c-props",
};

struct StructuralTagAttributes {
  std::string_view tag;
  std::span<const std::string_view> attributes;
};

namespace structural_detail {
inline constexpr std::string_view kCond[] = {"cond"};
inline constexpr std::string_view kEach[] = {"each"};
inline constexpr std::string_view kFill[] = {"name", "c-name", "data", "fallback", "c-bind"};
inline constexpr std::string_view kSlot[] = {"name",   "c-name", "required", "c-required", "c-bind",
                                             "c-if",   "c-elif", "c-else",   "c-for",      "c-empty"};
}  // namespace structural_detail

// In the order in which the exported mapping lists its keys.
inline constexpr std::array<StructuralTagAttributes, 8> kStructuralTagAttributes = {{
    {"c-if", structural_detail::kCond},
    {"c-elif", structural_detail::kCond},
    {"c-else", {}},
    {"c-for", structural_detail::kEach},
    {"c-empty", {}},
    {"c-raw", {}},
    {"c-fill", structural_detail::kFill},
    {"c-slot", structural_detail::kSlot},
}};

struct BuiltinTagRulesEntry {
  std::string_view tag;
  TagRules rules;
};

// The ten rows in table order: c-if, c-elif, c-else, c-for, c-empty, c-raw,
// c-fill, c-slot, c-component, c-element.
std::span<const BuiltinTagRulesEntry> builtin_tag_rules();
// The rules of `tag`, or null.
const TagRules* find_builtin_tag_rules(std::string_view tag);

struct ControlFlowPredecessors {
  std::string_view tag;
  std::span<const std::string_view> predecessors;
};

// c-elif and c-else follow c-if or c-elif; c-empty follows c-for.
std::span<const ControlFlowPredecessors> control_flow_predecessors();
// The tags `tag` must directly follow, in table order, or nothing.
std::optional<std::span<const std::string_view>> find_control_flow_predecessors(std::string_view tag);

}  // namespace zarvo::template_parser
