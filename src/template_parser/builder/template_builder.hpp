// `build_template`: one template text into a `Template`.
//
// The grammar runs once over the text and yields a flat list of elements;
// the builder restores the nesting with a stack of open tags. A start tag
// opens an element (a void element is complete at once), an end tag closes
// the innermost open element when the names match (same byte length, A-Z
// folded), and nothing is closed implicitly. Every completed element passes
// element validation into its parent. `<c-raw>` and the text containers
// (`script`, `style`, `textarea`, `title`, and `xmp`, `iframe`, `noembed`,
// `noframes`, whose content a browser reads as text too) come from the
// grammar whole and are built in one step.
//
// Template comments at element level belong to the returned template only,
// ahead of every other comment; then come HTML comments, expression
// comments and the comments of completed nodes, in completion order.
// Each placed element appends its used names to its body's list, so no pass
// over the finished tree collects them; only when anything binds does the
// scope walk run over it.
//
// The work is linear in the text plus the tree it returns; nothing recurses
// per nesting level (template-valued attribute values recurse through here,
// but quoting bounds that at two levels).
#pragma once

#include <string_view>

#include "template_parser/builder/parse_context.hpp"
#include "template_parser/builder/template_parse_error.hpp"

namespace zarvo::template_parser {

// `text` is the context's text: the whole source or a nested value.
BuildResult<Template> build_template(std::string_view text, const TemplateParseContext& context);

}  // namespace zarvo::template_parser
