// Searches of sorted lists that are asked in increasing order.
//
// A body's gaps, and the comments placed in it, come in source order, so
// each search starts where the last one ended. Galloping (1, 2, 4, ...
// steps, then a binary search inside the last step) costs O(log d) for a
// distance d from the start, so a sweep of k searches over n entries costs
// O(k log(n / k)) at most, and touches the list near where it reads it.
#pragma once

#include <algorithm>
#include <iterator>

namespace zarvo::template_formatter {

// `std::partition_point(first, last, before)` (the first entry for which
// `before` is false, all earlier ones being true), found by galloping from
// `first`.
template <class Iterator, class Before>
Iterator gallop_partition_point(Iterator first, Iterator last, Before before) {
  typename std::iterator_traits<Iterator>::difference_type step = 1;
  Iterator low = first;
  while (true) {
    if (last - low <= step) return std::partition_point(low, last, before);
    Iterator probe = low + step;
    if (!before(*(probe - 1))) return std::partition_point(low, probe, before);
    low = probe;
    step *= 2;
  }
}

// `std::lower_bound(first, last, value, less)`, galloping from `first`.
template <class Iterator, class Value, class Less>
Iterator gallop_lower_bound(Iterator first, Iterator last, const Value& value, Less less) {
  return gallop_partition_point(first, last, [&](const auto& entry) { return less(entry, value); });
}

// `std::upper_bound(first, last, value, less)`, galloping from `first`.
template <class Iterator, class Value, class Less>
Iterator gallop_upper_bound(Iterator first, Iterator last, const Value& value, Less less) {
  return gallop_partition_point(first, last, [&](const auto& entry) { return !less(value, entry); });
}

}  // namespace zarvo::template_formatter
