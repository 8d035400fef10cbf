// Line breaks and element columns of one body: which whitespace gaps
// between the body's items become a newline plus indentation, and at which
// column each element will begin.
#pragma once

#include <optional>
#include <vector>

#include "template_formatter/format_error.hpp"
#include "template_formatter/layout/layout_classes.hpp"
#include "template_formatter/source/walk_state.hpp"

namespace zarvo::template_formatter {

struct ElementPlacement {
  uint64_t column = 0;
  // False for a control tag whose edges are not both Block: its body is
  // laid out inline.
  bool body_layout = true;
};

// One placement per element of the body (whitespace texts included).
FormatResult<std::vector<ElementPlacement>> lay_out_body(
    const WalkContext& context, const std::vector<BodyElement>& elements,
    const std::vector<LayoutDescriptor>& descriptors, const std::vector<const template_parser::Comment*>& loose,
    Span body, const std::optional<ParentTag>& parent, PlanState& state);

}  // namespace zarvo::template_formatter
