// The tests that decide whether a script or style body may leave its
// element and come back at another indentation.
//
// `dedent_body`, `contains_delimiter` and `has_position_sentinel` work on
// bytes. `scan_reframing_hazards` is a small JavaScript and CSS scanner: it
// finds a token that spans a line break and whose whitespace is part of its
// value (a string continued over a line, a template literal or a block
// comment holding a line break). Where it cannot tell, it reports a hazard;
// a hazard only means the body is left unformatted.
#pragma once

#include <string>
#include <string_view>

#include "template_formatter/source/format_plan.hpp"

namespace zarvo::template_formatter {

// Line endings unified to "\n", blank lines at both ends dropped, the common
// indentation (spaces and tabs, one each) removed, no final line break.
std::string dedent_body(std::string_view text);

// Whether the two bytes of `delimiter` occur next to each other in `text`.
bool contains_delimiter(std::string_view delimiter, std::string_view text);

// A byte order mark for either language, "@charset" (any case) for CSS,
// "#!" for JavaScript.
bool has_position_sentinel(std::string_view text, EmbeddedLanguage language);

// True when `text` holds a token that cannot be re-indented safely.
// Invalid UTF-8 bytes count as one character each.
bool scan_reframing_hazards(std::string_view text, EmbeddedLanguage language);

// Whether a browser reading `text` as the content of a script element ends
// in the double-escaped state, where the element's own end tag no longer
// closes it. `text` is read from the element's start.
bool ends_double_escaped(std::string_view text);

}  // namespace zarvo::template_formatter
