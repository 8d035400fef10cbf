// Directive attributes of one start tag: the variables the tag binds for its
// body (the `each` clause of `<c-for>` or a `c-for` attribute, the `data`
// and `fallback` bindings of `<c-fill>`) and the rework of the attributes
// that carry them.
//
// This build reads no directive yet: `build_directive_attributes` returns no
// variables and leaves the attributes as the attribute builder made them.
// Loop clauses, conditions, fill bindings and the spread check land here
// with the validation of directives.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "template_parser/builder/parse_context.hpp"
#include "template_parser/builder/template_parse_error.hpp"

namespace zarvo::template_parser {

// `tag_start` and `tag_end` are the start tag's document range.
BuildResult<std::vector<Token>> build_directive_attributes(std::string_view tag_name, uint64_t tag_start,
                                                           uint64_t tag_end, std::vector<HtmlAttr>& attrs,
                                                           const TemplateParseContext& context);

}  // namespace zarvo::template_parser
