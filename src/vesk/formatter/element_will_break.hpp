// Whether content forces its enclosing group to break.
#pragma once

#include <span>

#include "formatter/format_element.hpp"

namespace vesk::formatter {

// True at the first hard or empty line, ExpandParent, multi-line text or
// group start written expanded (Forced or Propagated), looking into shared
// lists and into the most flat variant of best fittings, but not into the
// content of line suffixes and FitsExpanded. Each shared list is walked at
// most once per call; nesting is walked on an explicit stack. An end tag
// with nothing open is tolerated.
bool element_will_break(std::span<const FormatElement> elements);

}  // namespace vesk::formatter
