// The one-line and pretty renderings of projection records.
//
// Both print a record as its name and its fields in declaration order, a
// value variant as its name and the value in parentheses, a bare variant as
// its name, lists in square brackets, pairs in parentheses, texts in double
// quotes and characters in single quotes with backslash escapes. The
// records are first laid out as a flat tree of print nodes and then written
// with an explicit stack, so any depth prints in linear time.
#pragma once

#include <string>

#include "template_formatter/projection/projection_records.hpp"

namespace zarvo::template_formatter {

std::string render_one_line(const DocumentProjection& projection);
std::string render_pretty(const DocumentProjection& projection);
// The one-line text of a value, as an expression item holds it.
std::string render_one_line(const AttrValueProjection& value);

}  // namespace zarvo::template_formatter
