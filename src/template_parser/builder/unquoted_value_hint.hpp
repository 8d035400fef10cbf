// The hint a grammar refusal gets when an unquoted attribute value stopped
// at a character it cannot hold. An unquoted value ends at white space, a
// quote, "=", "<", ">" or "{#" (after its first "{{", at white space, "<",
// ">" or "{#"), while a browser reads the quotes, "=" and "<" as part of it:
// `<a href=/s?q=1&n=2>`, `title=a"b`, `c-if=n==1`, `title=<b>` are refused
// where the value stops, and the message says to quote the value. A value
// that would start with "{#" (`title={#c#}`) gets the same advice, or to
// write the comment apart.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace zarvo::template_parser {

// The sentence to add to the grammar's message for a failure at `position`
// of `text` (". An unquoted value cannot hold '=': quote the value of
// 'href'"), or "" when the failure is not an unquoted value's stop. Only on
// a failure: reads the text up to `position` once more. `steps` as for
// `TemplateGrammar::parse`.
std::string unquoted_value_stop_hint(std::string_view text, uint32_t position, uint64_t* steps);

// Whether a start tag written up to `position` of `text` would end there
// (with a ">" after it) in a quoted attribute value: the value's closing
// quote is the byte before `position`. Reads the text up to `position` once.
bool quoted_value_ends_tag_at(std::string_view text, uint32_t position, uint64_t* steps);

}  // namespace zarvo::template_parser
