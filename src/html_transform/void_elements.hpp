// The one list of HTML void element names.
//
// Void elements never have content and never take an end tag. Both
// `mark_html` and `transform_html` compare tag names against this list, the
// template parser uses it, and the Python binding builds the exported
// `HTML_VOID_ELEMENTS` set from `kVoidElements` (so the order here, area to
// wbr, is the order the binding sees). Names are compared ASCII
// case-insensitively: `<BR>` is as void as `<br>`.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "html_transform/ascii.hpp"

namespace zarvo::html_transform {

inline constexpr std::array<std::string_view, 14> kVoidElements = {
    "area", "base", "br",    "col",    "embed", "hr",    "img",
    "input", "link", "meta", "param", "source", "track", "wbr",
};

// True when `name` is one of the fourteen void element names, compared
// ASCII case-insensitively.
namespace void_elements_detail {

// For each name length, the first letters of the void elements that long
// (bit 0 for 'a'): most names are ruled out by one test.
constexpr std::array<std::uint32_t, 7> first_letters_by_length() {
  std::array<std::uint32_t, 7> letters{};
  for (std::string_view known : kVoidElements) {
    letters[known.size()] |= std::uint32_t{1} << (known[0] - 'a');
  }
  return letters;
}

inline constexpr std::array<std::uint32_t, 7> kFirstLetters = first_letters_by_length();

}  // namespace void_elements_detail

constexpr bool is_void_element(std::string_view name) noexcept {
  if (name.size() < 2 || name.size() > 6) {
    return false;
  }
  const char first = ascii_lower(name[0]);
  if (first < 'a' || first > 'z' ||
      ((void_elements_detail::kFirstLetters[name.size()] >> (first - 'a')) & 1U) == 0) {
    return false;
  }
  for (std::string_view known : kVoidElements) {
    if (known.size() == name.size() && known[0] == first && ascii_iequals(name, known)) {
      return true;
    }
  }
  return false;
}

// Obsolete names that a browser's tree builder reads as void in HTML
// content: `image` (made an `img`), `keygen`, `basefont`, `bgsound` and
// `frame`. They are not in `kVoidElements` (templates and the exported set
// know the fourteen); the transforms count them as void outside SVG and
// MathML, where they are ordinary elements (`TagName::is_void`).
inline constexpr std::array<std::string_view, 5> kObsoleteVoidElements = {
    "image", "keygen", "basefont", "bgsound", "frame",
};

}  // namespace zarvo::html_transform
