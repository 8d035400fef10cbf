// Formatter suppression comments: "fmt: off" and "fmt: on" switch the
// enabled state of a scope, "fmt: skip" keeps its target as written. What is
// disabled or skipped becomes protected ranges of the plan.
//
// Directives are template comments whose text, trimmed of Unicode
// White_Space, is exactly one of the three (case-sensitive). The state of a
// body flows to its start tags, nested templates and end tag, never to the
// following siblings of the element.
#pragma once

#include <optional>
#include <vector>

#include "template_formatter/format_error.hpp"
#include "template_formatter/source/walk_state.hpp"

namespace zarvo::template_formatter {

enum class Directive : uint8_t { Off, On, Skip };

std::optional<Directive> directive_of(const template_parser::Comment& comment);

// The new enabled state after `comment`, or a Suppression error.
FormatResult<bool> apply_suppression_directive(const template_parser::Comment& comment, uint64_t base, bool enabled);

// One body item: an element or a loose comment, by its index in the body's
// elements or loose comments (a body's counts fit 32 bits, as its offsets
// do): 24 bytes an item.
struct SuppressionItem {
  Span span;
  uint32_t index = 0;
  bool is_comment = false;
};

// The working lists of `apply_body_suppression`, which the walk keeps from
// body to body so that their storage serves them all.
struct SuppressionScratch {
  std::vector<SuppressionItem> items;
  std::vector<uint32_t> next_target;
};

// Records each element's enabled flag and protects what the body's state
// disables; returns the state at the body end.
FormatResult<bool> apply_body_suppression(const WalkContext& context, std::vector<BodyElement>& elements,
                                          const std::vector<const template_parser::Comment*>& loose, uint64_t start,
                                          uint64_t end, bool enabled, PlanState& state, SuppressionScratch& scratch);

// One flag per attribute, in attribute order, into `flags` (replaced; its
// storage is reused from tag to tag).
FormatStatus apply_start_tag_suppression(const WalkContext& context, const template_parser::HtmlStartTag& tag,
                                         bool enabled, PlanState& state, std::vector<bool>& flags);

FormatStatus apply_end_tag_suppression(const WalkContext& context, const template_parser::HtmlEndTag& tag,
                                       bool enabled, PlanState& state);

}  // namespace zarvo::template_formatter
