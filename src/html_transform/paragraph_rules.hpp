// What the paragraph model's rules share between its files: the
// properties an open element has, the ids of the names the rules name, and
// what the table at the head of paragraph_scope.cpp says of each name.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "html_transform/tag_names.hpp"

namespace zarvo::html_transform::paragraph_rules {

enum Flag : std::uint16_t {
  kSpecial = 1U << 0,
  kScope = 1U << 1,       // bounds every scope but a table's
  kButton = 1U << 2,      // bounds button scope
  kList = 1U << 3,        // bounds list-item scope
  kTableScope = 1U << 4,  // bounds table scope
  kImplied = 1U << 5,     // closed by implied end tags
  kThorough = 1U << 6,    // closed by thorough implied end tags
  kHeading = 1U << 7,
  kForeign = 1U << 8,     // an SVG or MathML element
  kModeSetter = 1U << 9,  // its being the innermost sets the mode
  kTableContext = 1U << 10,
  kTableBodyContext = 1U << 11,
  kRowContext = 1U << 12,
  kWrittenOpen = 1U << 13,  // a paragraph opened as written
  kStopsNoListItem = 1U << 14,  // address, div, p: an li or dd search passes them
  kPointedForm = 1U << 15,      // the form the form pointer points at
};

constexpr std::uint8_t id_of(std::string_view name) {
  for (std::size_t i = 0; i < kTreeElementNames.size(); ++i) {
    if (kTreeElementNames[i] == name) {
      return static_cast<std::uint8_t>(i + 1);
    }
  }
  throw "not a tree name";
}

// The properties the table gives the name `id`.
std::uint16_t flags_of(std::uint8_t id) noexcept;
// True when the body reads the start tag `id` by the head's rules.
bool reads_as_head(std::uint8_t id) noexcept;

// The ids the rules name.
inline constexpr std::uint8_t kP = id_of("p");
inline constexpr std::uint8_t kLi = id_of("li");
inline constexpr std::uint8_t kDd = id_of("dd");
inline constexpr std::uint8_t kDt = id_of("dt");
inline constexpr std::uint8_t kForm = id_of("form");
inline constexpr std::uint8_t kButtonId = id_of("button");
inline constexpr std::uint8_t kTable = id_of("table");
inline constexpr std::uint8_t kTemplate = id_of("template");
inline constexpr std::uint8_t kSelect = id_of("select");
inline constexpr std::uint8_t kOption = id_of("option");
inline constexpr std::uint8_t kOptgroup = id_of("optgroup");
inline constexpr std::uint8_t kCaption = id_of("caption");
inline constexpr std::uint8_t kColgroup = id_of("colgroup");
inline constexpr std::uint8_t kCol = id_of("col");
inline constexpr std::uint8_t kTbody = id_of("tbody");
inline constexpr std::uint8_t kTfoot = id_of("tfoot");
inline constexpr std::uint8_t kThead = id_of("thead");
inline constexpr std::uint8_t kTr = id_of("tr");
inline constexpr std::uint8_t kTd = id_of("td");
inline constexpr std::uint8_t kTh = id_of("th");
inline constexpr std::uint8_t kHtml = id_of("html");
inline constexpr std::uint8_t kBody = id_of("body");
inline constexpr std::uint8_t kHead = id_of("head");
inline constexpr std::uint8_t kBr = id_of("br");
inline constexpr std::uint8_t kInput = id_of("input");
inline constexpr std::uint8_t kKeygen = id_of("keygen");
inline constexpr std::uint8_t kTextarea = id_of("textarea");
inline constexpr std::uint8_t kScript = id_of("script");
inline constexpr std::uint8_t kStyle = id_of("style");
inline constexpr std::uint8_t kHeadingFirst = id_of("h1");
inline constexpr std::uint8_t kHeadingLast = id_of("h6");

inline bool is_table_section(std::uint8_t id) noexcept { return id == kTbody || id == kTfoot || id == kThead; }
inline bool is_cell(std::uint8_t id) noexcept { return id == kTd || id == kTh; }
inline bool is_table_part(std::uint8_t id) noexcept {
  return id == kCaption || id == kCol || id == kColgroup || is_table_section(id) || id == kTr || is_cell(id);
}
inline bool is_table_row_or_part(std::uint8_t id) noexcept { return id == kTable || is_table_part(id); }


}  // namespace zarvo::html_transform::paragraph_rules
