// Content formatting: the re-layout of Python expressions and of the
// Python-valued attributes of a start tag. The walk calls these two entry
// points wherever content formatting is on; each may append ready
// `SourceEdit` records to the plan.
//
// Expressions and the Python-valued attributes (`c-for` clauses, fill
// bindings, expression attributes, `#c-key`) are re-laid out with the
// Python formatter (attribute_values.cpp).
#pragma once

#include <optional>

#include "template_formatter/format_error.hpp"
#include "template_formatter/source/walk_state.hpp"

namespace zarvo::template_formatter {

// Appends a ready replacement to the plan, refusing before the planned text
// would grow past the limit of a pass (a long line of expressions, each
// broken at a growing column, would otherwise exhaust memory first).
FormatStatus add_content_edit(PlanState& state, SourceEdit edit);

// One `{{ ... }}` element of a body whose content formatting is on.
FormatStatus format_expression_content(const WalkContext& context, const template_parser::Expr& expression,
                                       const std::optional<ParentTag>& parent, uint64_t body_start, PlanState& state);

// The Python-valued attributes of one start tag at `column`.
FormatStatus format_tag_content(const WalkContext& context, const template_parser::HtmlStartTag& tag, uint64_t column,
                                PlanState& state);

}  // namespace zarvo::template_formatter
