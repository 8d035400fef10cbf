// `project_source`: one template text reduced to its contract projection,
// the tree of everything formatting must leave alone (elements, names,
// attribute keys, kinds, quotes and static values, the meaning and the
// comments of every Python value, non-blank texts, end tags, template
// comments in their places, whitespace where it is significant, and every
// comment of the document). Whitespace that the layout rules may change is
// kept as `Structural` only.
//
// The walk keeps its own stack and each body's template comments come from
// one sorted index per parsed text, so deep and comment-heavy templates
// project in linear time. Records are created body by body in an order
// fixed by the structure; when a text holds several faults, the one
// reported may be another than a depth-first walk would meet first.
#pragma once

#include <string_view>

#include "formatter/result.hpp"
#include "template_formatter/projection/projection_records.hpp"

namespace zarvo::template_formatter {

using ProjectionResult = vesk::formatter::Result<DocumentProjection, ProjectionError>;

ProjectionResult project_source(std::string_view source);

struct FragmentParts {
  std::string_view prefix;
  std::string_view body;
  std::string_view suffix;
};

// "<>" and "</>" with the whitespace around them, and the text between
// (the whole value, with empty prefix and suffix, when it is not wrapped).
// The wrapper is found as the parser finds it (past Unicode White_Space).
FragmentParts split_fragment_value(std::string_view value);

// `Python` of the expression's comparison form and comments, or
// `PythonFailed` with the label.
vesk::formatter::Result<AttrValueProjection, ProjectionError> project_python(std::string_view text,
                                                                             std::string_view label);

}  // namespace zarvo::template_formatter
