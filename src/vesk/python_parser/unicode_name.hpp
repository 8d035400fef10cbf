// Unicode character names for `\N{...}` escapes.
//
// A name is looked up as CPython does: case-insensitively, among the
// characters' own names (algorithmic names of Hangul syllables and CJK
// ideographs included) and every formal alias of NameAliases.txt
// (corrections, control names, alternates, figments, abbreviations such as
// `LINE FEED`, `NBSP`, `BOM`). ICU answers the names and the correction
// aliases; a table generated at build time from the installed
// NameAliases.txt answers the rest. ICU's extended names (`<control-000A>`)
// are never accepted.
#pragma once

#include <optional>
#include <string_view>

namespace vesk::python_parser {

// The code point named `name`, or nullopt when no character has that name.
std::optional<char32_t> lookup_unicode_name(std::string_view name);

}  // namespace vesk::python_parser
