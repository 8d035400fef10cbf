// Where each template comment sits: before, after or between the elements
// of a body, inside a start tag, an end tag or an attribute value. Claims
// are written into the plan's inventory; the last claim of a comment wins.
#pragma once

#include <vector>

#include "template_formatter/format_error.hpp"
#include "template_formatter/source/walk_state.hpp"

namespace zarvo::template_formatter {

FormatStatus claim_comment(FormatPlan& plan, const template_parser::Comment& comment, uint64_t base,
                           CommentAssociation association, std::optional<Span> owner, std::optional<Span> anchor);

// Leading, trailing or dangling against the body's significant elements.
FormatStatus place_body_comments(const WalkContext& context, const std::vector<BodyElement>& elements,
                                 const std::vector<const template_parser::Comment*>& loose, Span body,
                                 PlanState& state);

// The start tag's comments against its attributes, then the template
// comments inside attribute values.
//
// The parser leaves the attribute comments of a void element written as a
// start tag (`<br c-x="...{# c #}...">`) out of the template's comment
// list; `void_element` makes them enter the inventory here, so that a valid
// template is not refused for them.
FormatStatus place_start_tag_comments(const WalkContext& context, const template_parser::HtmlStartTag& tag,
                                      bool void_element, PlanState& state);

FormatStatus claim_end_tag_comments(const WalkContext& context, const template_parser::HtmlEndTag& tag,
                                    PlanState& state);

}  // namespace zarvo::template_formatter
