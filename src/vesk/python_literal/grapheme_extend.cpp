/*
 * Answers whether a code point lies in a generated table of inclusive ranges, by a binary search
 * that relies on the ranges being sorted by start and not overlapping.
 */
#include "vesk/python_literal/grapheme_extend.hpp"

#include <algorithm>
#include <iterator>

namespace vesk::python_literal {

namespace {
#include "grapheme_extend_table.inc"
}  // namespace

bool is_grapheme_extend(char32_t code_point) {
  const auto* first = std::begin(kGraphemeExtendRanges);
  const auto* it = std::upper_bound(first, std::end(kGraphemeExtendRanges), code_point,
                                    [](char32_t c, const auto& range) { return c < range[0]; });
  // The predecessor is the last range starting at or below the code point; `first` has none.
  return it != first && code_point <= (*(it - 1))[1];
}

}  // namespace vesk::python_literal
