// ASCII character classes and case-insensitive comparison for HTML scanning.
//
// HTML markup is scanned byte by byte; every character that ends a name or
// separates attributes is ASCII, so UTF-8 text passes through untouched.
// "Blank" means the five HTML whitespace characters TAB, LF, FF, CR and SPACE
// (vertical tab is not one of them).
#pragma once

#include <cstddef>
#include <string_view>

namespace zarvo::html_transform {

constexpr bool is_blank(char c) noexcept {
  return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r';
}

constexpr bool is_ascii_alpha(char c) noexcept {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

constexpr bool is_ascii_alnum(char c) noexcept { return is_ascii_alpha(c) || (c >= '0' && c <= '9'); }

constexpr char ascii_lower(char c) noexcept {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

// Compares two texts, folding ASCII letters only.
constexpr bool ascii_iequals(std::string_view a, std::string_view b) noexcept {
  if (a.size() != b.size()) {
    return false;
  }
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (ascii_lower(a[i]) != ascii_lower(b[i])) {
      return false;
    }
  }
  return true;
}

// True when `text` holds `prefix` at `pos`, ASCII case-insensitively.
constexpr bool ascii_istarts_with_at(std::string_view text, std::size_t pos,
                                     std::string_view prefix) noexcept {
  return pos <= text.size() && text.size() - pos >= prefix.size() &&
         ascii_iequals(text.substr(pos, prefix.size()), prefix);
}

// True when `text` holds `prefix` at `pos`, byte for byte.
constexpr bool starts_with_at(std::string_view text, std::size_t pos,
                              std::string_view prefix) noexcept {
  return pos <= text.size() && text.substr(pos).starts_with(prefix);
}

// True when `name` equals one of `names`, ASCII case-insensitively (for the
// short tables of tag names).
template <class Names>
constexpr bool ascii_iequals_any(std::string_view name, const Names& names) noexcept {
  for (std::string_view known : names) {
    if (ascii_iequals(name, known)) {
      return true;
    }
  }
  return false;
}

}  // namespace zarvo::html_transform
