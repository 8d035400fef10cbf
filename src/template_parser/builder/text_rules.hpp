// Small text rules shared by the template builder: UTF-8 character
// boundaries and counts, the Unicode White_Space set (trimming and the
// blank test), ASCII case folding, and NFKC forms for comparing variable
// names.
//
// Texts reaching the builder are valid UTF-8 (Python strings). Character
// counts count the bytes that do not continue a sequence, so they agree with
// the grammar's own line and column index on valid text.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_set>
#include <utility>

#include "support/white_space.hpp"
#include "support/seeded_hash.hpp"

namespace zarvo::template_parser {

// True when `offset` is 0, the text's length, or the first byte of a
// character. Offsets past the end are not boundaries.
bool is_char_boundary(std::string_view text, uint64_t offset);

// The number of characters in `text`.
uint64_t count_chars(std::string_view text);

// Moves (line, column) over `text` by the token rule: a line break ("\n",
// "\r\n" or a lone "\r", as HTML and Python read them) starts the next line
// at column 1, every other character adds a column. A "\r" starts the line
// at once, so a position between it and its "\n" is that line's column 1.
// `after_carriage_return`: the byte before `text` is a "\r".
void advance_line_column(std::string_view text, uint64_t& line, uint64_t& column,
                         bool after_carriage_return = false);

// Lines and columns by the token rule for offsets of one text, asked in
// rising order (a smaller offset starts the walk again): each answer walks
// only the bytes since the previous one. An offset past the end is clamped;
// an offset inside a character gets column 1.
class ForwardLineCursor {
 public:
  explicit ForwardLineCursor(std::string_view text) : text_(text) {}

  std::pair<uint64_t, uint64_t> at(uint64_t offset);

 private:
  std::string_view text_;
  uint64_t at_ = 0;
  uint64_t line_ = 1;
  uint64_t column_ = 1;
};

// The Unicode White_Space set and trimming by it (the shared support piece).
using zarvo::support::is_unicode_white_space;
using zarvo::support::trim_white_space;

// True when nothing but White_Space remains after trimming (attribute
// values: conditions, keys, loop clauses).
inline bool is_blank_text(std::string_view text) { return trim_white_space(text).empty(); }

// A UTF-8 byte that continues a sequence (10xxxxxx).
constexpr bool is_utf8_continuation(char byte) { return (static_cast<unsigned char>(byte) & 0xC0) == 0x80; }

// True when the text holds only HTML's white space (tab, line feed, form
// feed, carriage return, space): the text between chain members and in a
// component's body that is layout, not content. Any other space (U+00A0,
// U+3000, vertical tab, ...) is text a browser shows.
inline bool is_html_blank_text(std::string_view text) {
  for (const char c : text) {
    if (c != ' ' && c != '\t' && c != '\n' && c != '\f' && c != '\r') return false;
  }
  return true;
}

// ASCII letters A-Z folded to a-z; every other byte kept.
std::string ascii_lowercase(std::string_view text);

// Whether `name` is an ASCII Python identifier that is no hard keyword:
// read as an expression it is exactly one name and nothing else.
bool is_plain_ascii_name(std::string_view name);

// The NFKC form of `text` (ASCII text is returned as it is).
std::string nfkc_form(std::string_view text);

// A set of names that mostly stays small (the names of one binding or one
// loop clause): the first few are searched in place, with no allocation; a
// hash set holds them all past that, so a long list is not searched
// quadratically.
class NameSet {
 public:
  // False, leaving the set as it is, when `name` is already in it.
  bool insert(std::string name) {
    if (contains(name)) return false;
    if (count_ < kSearched) {
      in_place_[count_++] = std::move(name);
      return true;
    }
    if (count_ == kSearched) {
      for (std::string& held : in_place_) index_.insert(std::move(held));
    }
    ++count_;  // past kSearched the hash set holds every name
    index_.insert(std::move(name));
    return true;
  }

  bool contains(std::string_view name) const {
    if (count_ <= kSearched) {
      for (size_t i = 0; i < count_; ++i) {
        if (in_place_[i] == name) return true;
      }
      return false;
    }
    return index_.contains(std::string(name));
  }

 private:
  static constexpr size_t kSearched = 8;

  std::array<std::string, kSearched> in_place_;
  size_t count_ = 0;
  support::TextSet index_;
};

// a + b, or the largest value when the sum would wrap.
inline uint64_t saturating_add(uint64_t a, uint64_t b) { return a > UINT64_MAX - b ? UINT64_MAX : a + b; }

}  // namespace zarvo::template_parser
