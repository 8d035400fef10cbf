// Equality and prefix tests of short texts: tag and attribute names,
// operators, keywords. A byte loop that the compiler keeps inline costs
// less on such texts than a call to the C library's memcmp, which
// `std::string_view`'s comparisons make whenever the length is not known
// while compiling; the loop is as linear as memcmp on a long text.
#pragma once

#include <cstddef>
#include <string_view>

namespace zarvo::template_parser {

constexpr bool same_short_text(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (a[i] != b[i]) return false;
  }
  return true;
}

constexpr bool starts_with_short(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() && same_short_text(text.substr(0, prefix.size()), prefix);
}

}  // namespace zarvo::template_parser
