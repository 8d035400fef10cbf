// Splitting a best-fitting list into variants.
#include "formatter/best_fitting_variants.hpp"

#include "support/internal_failure.hpp"

namespace vesk::formatter {

size_t count_variants(ElementSpan list) {
  size_t count = 0;
  for (const FormatElement& element : list) {
    // Only start tags count; whether each has its end tag is not checked here.
    if (element.is_start_of(TagKind::BestFittingEntry)) ++count;
  }
  return count;
}

void check_variant_count(ElementSpan list) {
  zarvo::support::check_invariant(count_variants(list) >= 2, kTooFewVariants);
}

ElementSpan variant_at(ElementSpan list, size_t offset) {
  size_t end = offset;
  while (end < list.size()) {
    // The increment comes before the test so that the end tag is included: for start, text, end,
    // start, end and offset 0, `end` stops at 3. `offset` must not exceed the list's size.
    if (list[end++].is_end_of(TagKind::BestFittingEntry)) break;
  }
  return list.subspan(offset, end - offset);
}

ElementSpan most_flat_variant(ElementSpan list) {
  check_variant_count(list);
  zarvo::support::check_invariant(!list.empty() && list.front().is_start_of(TagKind::BestFittingEntry),
                                  kVariantWithoutEntry);
  return variant_at(list, 0);
}

ElementSpan most_expanded_variant(ElementSpan list) {
  // Counts from the size down and reads `i - 1`, since an unsigned index could not go below zero
  // to end the loop.
  for (size_t i = list.size(); i > 0; --i) {
    if (list[i - 1].is_start_of(TagKind::BestFittingEntry)) return list.subspan(i - 1);
  }
  return list;
}

}  // namespace vesk::formatter
