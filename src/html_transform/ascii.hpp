// ASCII character classes and case-insensitive comparison for HTML scanning.
//
// HTML markup is scanned byte by byte; every character that ends a name or
// separates attributes is ASCII, so UTF-8 text passes through untouched.
// "Blank" means the five HTML whitespace characters TAB, LF, FF, CR and SPACE
// (vertical tab is not one of them).
#pragma once

#include <cstddef>
#include <array>
#include <cstdint>
#include <string_view>

namespace zarvo::html_transform {

constexpr bool is_blank(char c) noexcept {
  return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r';
}

// The position of the first character at or after `pos` that is not blank.
constexpr std::size_t skip_blanks(std::string_view text, std::size_t pos) noexcept {
  while (pos < text.size() && is_blank(text[pos])) {
    ++pos;
  }
  return pos;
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

// A fixed set of lower-case tag names, looked up ASCII case-insensitively.
// For each name length it keeps the first letters of its names (bit 0 for
// 'a'), so most names are ruled out by one test before any comparison.
template <std::size_t N>
class TagNameSet {
 public:
  static constexpr std::size_t kMaxLength = 31;

  constexpr explicit TagNameSet(const std::array<std::string_view, N>& names) : names_(names) {
    for (std::string_view name : names) {
      if (name.size() <= kMaxLength && name[0] >= 'a' && name[0] <= 'z') {
        first_letters_[name.size()] |= std::uint32_t{1} << (name[0] - 'a');
      }
    }
  }

  constexpr bool contains(std::string_view name) const noexcept {
    return may_contain(name) && ascii_iequals_any(name, names_);
  }

  // False when no name of the set has the length and first letter of
  // `name`: one test, no comparison.
  constexpr bool may_contain(std::string_view name) const noexcept {
    if (name.empty() || name.size() > kMaxLength) {
      return false;
    }
    const auto first = static_cast<unsigned>(ascii_lower(name[0]) - 'a');
    return first < 26 && ((first_letters_[name.size()] >> first) & 1U) != 0;
  }

 private:
  std::array<std::string_view, N> names_;
  std::array<std::uint32_t, kMaxLength + 1> first_letters_{};
};

}  // namespace zarvo::html_transform
