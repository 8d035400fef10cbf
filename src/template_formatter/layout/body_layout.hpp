// Line breaks and element columns of one body: which whitespace gaps
// between the body's items become a newline plus indentation, and at which
// column each element will begin.
#pragma once

#include <cstdint>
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

enum class GapDecision : uint8_t { KeepVerbatim = 0, Keep = 1, Break = 2 };

// One laid-out item of a body: an element that is not blank text, or a
// loose comment. 24 bytes an item: a body's element count fits 32 bits, as
// its offsets do. A comment (a loose template comment or a markup comment)
// has no edges of its own, but where a body's gaps may break it stands
// as a block does: on a line of its own.
struct BodyItem {
  static constexpr uint32_t kLooseComment = UINT32_MAX;
  Span span;  // plus base
  // Index into the body's elements, or kLooseComment.
  uint32_t element = kLooseComment;
  EdgeClass leading = EdgeClass::Transparent;
  EdgeClass trailing = EdgeClass::Transparent;
  bool comment = false;
};

// The working list of `lay_out_body`, which the walk keeps from body to
// body so that its storage serves them all.
struct BodyLayoutScratch {
  std::vector<BodyItem> items;
};

// `placements` receives one placement per element of the body (whitespace
// texts included). Only a node's column is read, so only nodes get one
// from the text; texts and expressions get the child indentation.
FormatStatus lay_out_body(const WalkContext& context, const std::vector<BodyElement>& elements,
                          const std::vector<LayoutDescriptor>& descriptors,
                          const std::vector<const template_parser::Comment*>& loose, Span body,
                          const std::optional<ParentTag>& parent, PlanState& state, BodyLayoutScratch& scratch,
                          std::vector<ElementPlacement>& placements);

}  // namespace zarvo::template_formatter
