// The pass that marks every group whose content forces a break.
#pragma once

#include <span>

#include "formatter/format_element.hpp"

namespace vesk::formatter {

// Run once over a finished document before it is printed. Sets the expand
// mode of each Measure group (and conditional group) whose content holds a
// hard or empty line, ExpandParent, a multi-line text or an expanded group
// to Propagated, and the propagate byte of FitsExpanded tags, writing in
// place also inside shared lists. Content inside a best fitting expands no
// group outside it; content inside FitsExpanded and best-fit-parenthesize
// does not count for the content around them. Each shared list is walked
// once and its result reused. Returns whether the list expands.
bool propagate_expand(std::span<const FormatElement> elements);

}  // namespace vesk::formatter
