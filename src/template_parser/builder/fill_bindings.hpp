// The bindings of a `<c-fill>`: `data` (the slot's data, bound whole or
// destructured) and `fallback` (the name the fill's fallback content is
// bound to), and the variables they introduce.
//
// A `data` value is parsed with the grammar's `fill_data_pattern` rule on
// its own: one identifier, or "{ source [as target], ..., **rest }". Every
// `data` attribute gets its pattern, even when a later one wins. Each name
// must be a plain Python name (`check_fill_identifier`, always through the
// Python reader, whatever the template's language); a source may not be read
// twice (as written), a target may not be bound twice (NFKC), and a rest
// item must come last. A `fallback` value must be a plain Python name too:
// it reaches generated code as a bare name. A bare `data` or `fallback`
// (no value) is refused: it would bind nothing.
//
// The introduced variables are the names of the last `data` group and of the
// last `fallback` group, ordered by their attributes' positions; a `c-bind`
// discards the groups before it.
#pragma once

#include <string_view>
#include <vector>

#include "template_parser/builder/parse_context.hpp"
#include "template_parser/builder/template_parse_error.hpp"

namespace zarvo::template_parser {

BuildResult<std::vector<Token>> build_fill_bindings(std::vector<HtmlAttr>& attrs, const TemplateParseContext& context);

// Whether `name` is exactly one plain Python name: it reads as an expression
// with one used name covering all of it, and nothing else.
bool check_fill_identifier(std::string_view name);

}  // namespace zarvo::template_parser
