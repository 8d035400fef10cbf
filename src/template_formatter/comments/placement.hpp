// Where each template comment sits: before, after or between the elements
// of a body, inside a start tag, an end tag or an attribute value. Claims
// are written into the plan's inventory; the last claim of a comment wins.
#pragma once

#include <vector>

#include "template_formatter/format_error.hpp"
#include "template_formatter/source/walk_state.hpp"

namespace zarvo::template_formatter {

FormatStatus claim_comment(PlanState& state, const template_parser::Comment& comment, uint64_t base,
                           CommentAssociation association, std::optional<Span> owner, std::optional<Span> anchor);

// The comments of a node that the parser leaves out of the document's
// comment list: the attribute comments of a void element written as a start
// tag (`<br c-x="...{# c #}...">`), and the tag comments of `<c-raw>`. The
// walk adds them to the inventory when it places them, so that a valid
// template is not refused for them.
struct UnlistedComments {
  bool start_tag = false;
  bool attributes = false;
  bool end_tag = false;
};

UnlistedComments unlisted_comments_of(const template_parser::Node& node);

// Leading, trailing or dangling against the body's significant elements.
FormatStatus place_body_comments(const WalkContext& context, const std::vector<BodyElement>& elements,
                                 const std::vector<const template_parser::Comment*>& loose, Span body,
                                 PlanState& state);

// The start tag's comments against its attributes, then the template
// comments inside attribute values.
FormatStatus place_start_tag_comments(const WalkContext& context, const template_parser::HtmlStartTag& tag,
                                      const UnlistedComments& unlisted, PlanState& state);

FormatStatus claim_end_tag_comments(const WalkContext& context, const template_parser::HtmlEndTag& tag,
                                    const UnlistedComments& unlisted, PlanState& state);

}  // namespace zarvo::template_formatter
