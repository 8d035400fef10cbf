// Stable sorting for lists that usually come in order already.
//
// The walk builds most of its lists in source order (a body's elements, a
// tag's attributes, a plan's records); std::stable_sort would still take a
// buffer from the heap and move every element. Sorting only a list that is
// out of order gives the same result without either. A list made of two
// runs that are each in order (a body's elements, then its comments) is
// merged in linear time instead, as it is made.
#pragma once

#include <algorithm>
#include <iterator>
#include <optional>
#include <vector>

namespace zarvo::template_formatter {

template <class Iterator, class Less>
void stable_sort_unless_sorted(Iterator first, Iterator last, Less less) {
  if (!std::is_sorted(first, last, less)) std::stable_sort(first, last, less);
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

// Appends to `out` the items `first_item(i)` (for i < first_count; an
// empty optional makes none) and `second_item(j)` (for j < second_count)
// in the order `std::stable_sort` gives the first items followed by the
// second, when each run is in order: merged as they are made, so a long
// body's list is written once, with no buffer. Returns false, with `out` as
// it was, when a run is out of order: the caller then sorts.
template <class T, class FirstItem, class SecondItem, class Less>
bool merge_runs_into(std::vector<T>& out, size_t first_count, FirstItem first_item, size_t second_count,
                     SecondItem second_item, Less less) {
  for (size_t j = 1; j < second_count; ++j) {
    if (less(second_item(j), second_item(j - 1))) return false;
  }
  const size_t mark = out.size();
  std::optional<T> last;
  size_t j = 0;
  for (size_t i = 0; i < first_count; ++i) {
    std::optional<T> item = first_item(i);
    if (!item) continue;
    if (last && less(*item, *last)) {
      out.resize(mark);
      return false;
    }
    for (; j < second_count; ++j) {
      T second = second_item(j);
      if (!less(second, *item)) break;
      out.push_back(second);
    }
    out.push_back(*item);
    last = item;
  }
  for (; j < second_count; ++j) out.push_back(second_item(j));
  return true;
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
