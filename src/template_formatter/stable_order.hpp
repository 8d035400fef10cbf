// Stable sorting for lists that usually come in order already.
//
// The walk builds most of its lists in source order (a body's elements, a
// tag's attributes, a plan's records); std::stable_sort would still take a
// buffer from the heap and move every element. Sorting only a list that is
// out of order gives the same result without either.
#pragma once

#include <algorithm>

namespace zarvo::template_formatter {

template <class Iterator, class Less>
void stable_sort_unless_sorted(Iterator first, Iterator last, Less less) {
  if (!std::is_sorted(first, last, less)) std::stable_sort(first, last, less);
}

}  // namespace zarvo::template_formatter
