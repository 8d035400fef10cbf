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
#include <string_view>

#include "html_transform/ascii.hpp"

namespace zarvo::html_transform {

inline constexpr std::array<std::string_view, 14> kVoidElements = {
    "area", "base", "br",    "col",    "embed", "hr",    "img",
    "input", "link", "meta", "param", "source", "track", "wbr",
};

// True when `name` is one of the fourteen void element names, compared
// ASCII case-insensitively.
constexpr bool is_void_element(std::string_view name) noexcept {
  if (name.size() < 2 || name.size() > 6) {
    return false;
  }
  const char first = ascii_lower(name[0]);
  for (std::string_view known : kVoidElements) {
    // The names are lower case: the first byte rules out most at once.
    if (known.size() == name.size() && known[0] == first && ascii_iequals(name, known)) {
      return true;
    }
  }
  return false;
}

}  // namespace zarvo::html_transform
