// Directive attributes of one start tag: the rework of the attributes whose
// meaning depends on the tag, and the variables the tag binds for its body
// (the node's `introduced_variables`).
//
// In order: a `c-bind` spread on c-if, c-elif, c-else, c-for, c-empty or
// c-raw is refused (the first one). `<c-for>` reads its first `each` as a
// loop clause and looks at nothing else. `<c-fill>` reads its `data` and
// `fallback` bindings (fill_bindings.hpp). Any other tag reads each
// non-blank `c-for` attribute as a loop clause (the last one wins; the
// attribute's names and comments are the clause's), and
// c-if and c-elif read every `cond` as an expression: one without a value
// or with a blank one is refused (it would be a static attribute, and the
// branch would always render). Keys and tag names are compared byte for
// byte.
//
// A loop clause goes to the backend's `extract_loop_variables`; its loop
// variables and outside names come back in clause coordinates, are moved
// into the document by the clause token, and the variables may not repeat
// (NFKC forms compared).
#pragma once

#include <cstdint>
#include <string_view>
#include <utility>
#include <vector>

#include "template_parser/builder/parse_context.hpp"
#include "template_parser/builder/template_parse_error.hpp"

namespace zarvo::template_parser {

// `tag_start` and `tag_end` are the start tag's document range.
BuildResult<std::vector<Token>> build_directive_attributes(std::string_view tag_name, uint64_t tag_start,
                                                           uint64_t tag_end, std::vector<HtmlAttr>& attrs,
                                                           const TemplateParseContext& context);

// True when the attribute has a value that is not blank (White_Space only).
bool has_non_blank_value(const HtmlAttr& attr);

// The loop variables and outside names of the clause `clause` (a token in
// document coordinates), both in document coordinates.
BuildResult<LoopVariables> parse_each_attribute(const Token& clause, const TemplateParseContext& context);

}  // namespace zarvo::template_parser
