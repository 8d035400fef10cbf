// Fixed tables of template tag and directive names.
//
// `kReservedTagNames` is the list the template tree builder checks tags
// against; the directive and structural-attribute tables back the exported
// constants of `template_parser`.
#pragma once

#include <array>
#include <span>
#include <string_view>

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

}  // namespace zarvo::template_parser
