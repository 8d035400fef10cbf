// How a best-fitting variant list divides into variants.
//
// Variants follow one another, each from a start tag of kind
// `BestFittingEntry` up to and including the next end tag of that kind.
// The count is the number of start tags; the most flat variant runs from
// the first element to the first end tag; the most expanded one from the
// last start tag to the end of the list.
#pragma once

#include <cstddef>
#include <span>

#include "formatter/format_element.hpp"

namespace vesk::formatter {

inline constexpr const char* kTooFewVariants = "Requires at least the least expanded and most expanded variants";
inline constexpr const char* kVariantWithoutEntry =
    "Expected the most flat variant to begin with a start tag of kind BestFittingEntry";

using ElementSpan = std::span<const FormatElement>;

// The number of start tags of kind BestFittingEntry.
size_t count_variants(ElementSpan list);

// Throws kTooFewVariants unless the list holds two start tags or more.
void check_variant_count(ElementSpan list);

// The elements from `offset` up to and including the first end tag of
// kind BestFittingEntry, or to the end of the list.
ElementSpan variant_at(ElementSpan list, size_t offset);

// The most flat variant, after checking the count and its start tag.
ElementSpan most_flat_variant(ElementSpan list);

// The list from its last start tag of kind BestFittingEntry (the whole
// list when it has none).
ElementSpan most_expanded_variant(ElementSpan list);

}  // namespace vesk::formatter
