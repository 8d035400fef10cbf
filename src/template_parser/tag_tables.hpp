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
//
// The control-flow tags and their two groups are constant data too, and the
// name predicates that the validator and the compiler share are `constexpr`:
// names are compared byte for byte except where a predicate says that ASCII
// case is ignored, and then only A-Z fold.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "html_transform/ascii.hpp"
#include "template_parser/short_text.hpp"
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

// The five control-flow names (membership is exact), in group order: the
// conditional group c-if, c-elif, c-else and the loop group c-for, c-empty.
// The first name of a group is its head.
inline constexpr std::array<std::string_view, 5> kControlFlowTags = {
    "c-if", "c-elif", "c-else", "c-for", "c-empty",
};

inline constexpr std::array<std::span<const std::string_view>, 2> kControlFlowGroups = {
    std::span<const std::string_view>(kControlFlowTags.data(), 3),
    std::span<const std::string_view>(kControlFlowTags.data() + 3, 2),
};

// The group of a control-flow name, or none.
constexpr std::optional<size_t> control_flow_group(std::string_view name) {
  // Every name is "c-" and 2 to 5 bytes more.
  if (name.size() < 4 || name.size() > 7 || name[0] != 'c' || name[1] != '-') return std::nullopt;
  for (size_t group = 0; group < kControlFlowGroups.size(); ++group) {
    for (const std::string_view member : kControlFlowGroups[group]) {
      if (same_short_text(member, name)) return group;
    }
  }
  return std::nullopt;
}

constexpr bool is_control_flow_tag(std::string_view name) { return control_flow_group(name).has_value(); }

namespace structural_detail {
// A name of at most 8 bytes as one number (its bytes, A-Z folded, and its
// length), so that it is compared with the reserved names at once.
constexpr uint64_t packed_folded(std::string_view name) {
  uint64_t packed = name.size();
  for (const char c : name) packed = (packed << 8) | static_cast<unsigned char>(html_transform::ascii_lower(c));
  return packed;
}

inline constexpr std::array<uint64_t, kReservedTagNames.size()> kReservedPacked = [] {
  std::array<uint64_t, kReservedTagNames.size()> packed{};
  for (size_t i = 0; i < kReservedTagNames.size(); ++i) packed[i] = packed_folded(kReservedTagNames[i]);
  return packed;
}();
}  // namespace structural_detail

// "c-" (exact), and the whole name one of the eight reserved names with A-Z
// folded: "c-IF" is reserved, "C-if" is not.
constexpr bool is_reserved_structural_tag(std::string_view name) {
  // The reserved names are 4 to 7 bytes long.
  if (name.size() < 4 || name.size() > 7 || !name.starts_with("c-")) return false;
  const uint64_t packed = structural_detail::packed_folded(name);
  for (const uint64_t reserved : structural_detail::kReservedPacked) {
    if (reserved == packed) return true;
  }
  return false;
}

// "c-" (exact) followed by `rest` with A-Z folded.
constexpr bool is_prefixed_name(std::string_view name, std::string_view rest) {
  return name.size() == 2 + rest.size() && name.starts_with("c-") && html_transform::ascii_iequals(name.substr(2), rest);
}

// A component tag: "c-" (exact), not `<c-element>` in any case, not reserved.
// `c-component` and `c-MyComp` are; `c-ELEMENT` and `c-if` are not.
constexpr bool is_component_tag(std::string_view name) {
  return name.size() >= 2 && name.starts_with("c-") && !is_prefixed_name(name, "element") &&
         !is_reserved_structural_tag(name);
}

// "$c-props", "c-$c-props", or, after one leading "c-", a name that starts
// with "@" or with "x-on:".
constexpr bool is_client_directive_name(std::string_view name) {
  if (name == "$c-props" || name == "c-$c-props") return true;
  const std::string_view rest = name.starts_with("c-") ? name.substr(2) : name;
  return rest.starts_with("@") || rest.starts_with("x-on:");
}

// The static `is` of `<c-element>` (any ASCII case) or `<c-component>`
// (exactly "is").
constexpr bool is_static_is_attribute(std::string_view tag, std::string_view attribute) {
  if (is_prefixed_name(tag, "element")) return html_transform::ascii_iequals(attribute, "is");
  if (is_prefixed_name(tag, "component")) return attribute == "is";
  return false;
}

// The dynamic `c-is` of `<c-element>` ("c-" exact, then "is" in any ASCII
// case) or `<c-component>` (exactly "c-is").
constexpr bool is_dynamic_is_attribute(std::string_view tag, std::string_view attribute) {
  if (is_prefixed_name(tag, "element")) return is_prefixed_name(attribute, "is");
  if (is_prefixed_name(tag, "component")) return attribute == "c-is";
  return false;
}

// c-elif and c-else follow c-if or c-elif; c-empty follows c-for.
std::span<const ControlFlowPredecessors> control_flow_predecessors();
// The tags `tag` must directly follow, in table order, or nothing.
std::optional<std::span<const std::string_view>> find_control_flow_predecessors(std::string_view tag);

}  // namespace zarvo::template_parser
