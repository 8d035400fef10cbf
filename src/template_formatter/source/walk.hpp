// `walk_source`: reads one body of a parsed template against its source and
// writes what the formatter decides about it into the plan: protected
// ranges, comment placements, line breaks, tag layouts, embedded regions,
// verbatim bodies and ready edits. It checks that every token lies on
// character boundaries and carries exactly its source bytes, and descends
// into element bodies and templates nested in attribute values.
//
// Nesting (bodies and nested templates together) is refused past
// `kMaxNestingDepth` levels, so the descent stays within a small stack.
#pragma once

#include <optional>

#include "template_formatter/format_error.hpp"
#include "template_formatter/source/walk_state.hpp"

namespace zarvo::template_formatter {

// The enabled state at the end of the body.
FormatResult<bool> walk_source(const WalkContext& context, const template_parser::Template& body, uint64_t start,
                               uint64_t end, const std::optional<ParentTag>& parent, bool enabled, PlanState& state);

// The token's span holds exactly its text, in the walk's text and in the
// root document at + base.
FormatStatus check_token_source(const WalkContext& context, const template_parser::Token& token,
                                std::string_view label);

}  // namespace zarvo::template_formatter
