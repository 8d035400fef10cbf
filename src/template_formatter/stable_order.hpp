// Stable sorting for lists that usually come in order already.
//
// The walk builds most of its lists in source order (a body's elements, a
// tag's attributes, a plan's records); std::stable_sort would still take a
// buffer from the heap and move every element. Sorting only a list that is
// out of order gives the same result without either. A list made of two
// runs that are each in order (a body's elements, then its comments) is
// merged in linear time instead.
#pragma once

#include <algorithm>
#include <iterator>
#include <vector>

namespace zarvo::template_formatter {

template <class Iterator, class Less>
void stable_sort_unless_sorted(Iterator first, Iterator last, Less less) {
  if (!std::is_sorted(first, last, less)) std::stable_sort(first, last, less);
}

// The order of `std::stable_sort` over [first, last), for a list whose
// halves [first, middle) and [middle, last) usually are in order each:
// then one stable merge (the first half first among equals).
template <class Iterator, class Less>
void stable_sort_two_runs(Iterator first, Iterator middle, Iterator last, Less less) {
  if (!std::is_sorted(first, middle, less) || !std::is_sorted(middle, last, less)) {
    std::stable_sort(first, last, less);
  } else if (first != middle && middle != last && less(*middle, *(middle - 1))) {
    std::inplace_merge(first, middle, last, less);
  }
}

// `first` followed by `second`, in the order `std::stable_sort` gives the
// concatenation. When each list is in order already (a tag's attributes,
// then its comments) that is one merge into storage of the exact size, so
// a long list is read and written once, not once per level of a sort.
template <class T, class Less>
std::vector<T> stable_sorted_concatenation(std::vector<T> first, const std::vector<T>& second, Less less) {
  if (second.empty()) {
    stable_sort_unless_sorted(first.begin(), first.end(), less);
    return first;
  }
  if (std::is_sorted(first.begin(), first.end(), less) && std::is_sorted(second.begin(), second.end(), less)) {
    std::vector<T> merged;
    merged.reserve(first.size() + second.size());
    std::merge(first.begin(), first.end(), second.begin(), second.end(), std::back_inserter(merged), less);
    return merged;
  }
  first.insert(first.end(), second.begin(), second.end());
  std::stable_sort(first.begin(), first.end(), less);
  return first;
}

// The order of `std::stable_sort` for a list made of a few runs that are
// each in order (a parser's lists of comments gathered kind by kind):
// adjacent runs are merged pairwise, O(n log r) for r runs.
template <class Iterator, class Less>
void stable_sort_runs(Iterator first, Iterator last, Less less) {
  std::vector<Iterator> bounds{first};
  for (Iterator it = first; it != last && std::next(it) != last; ++it) {
    if (less(*std::next(it), *it)) bounds.push_back(std::next(it));
  }
  bounds.push_back(last);
  while (bounds.size() > 2) {
    std::vector<Iterator> merged{first};
    for (size_t i = 0; i + 2 < bounds.size(); i += 2) {
      std::inplace_merge(bounds[i], bounds[i + 1], bounds[i + 2], less);
      merged.push_back(bounds[i + 2]);
    }
    if (bounds.size() % 2 == 0) merged.push_back(last);
    bounds = std::move(merged);
  }
}

}  // namespace zarvo::template_formatter
