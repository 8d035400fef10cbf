// Plain elements and components.
//
// A plain element becomes literal HTML and runtime calls in the current
// list: "<name", then its ordinary attributes (as written, " key" or
// " key=value" with the value's own quotes, nothing HTML-escaped), or one
// `ElementAttrsNode` call holding all of them when one is dynamic; then per
// meta attribute the morph marker (`#c-ignore`) or an `ElementKeyNode` call
// (`#c-key`); then ">", the body inline and "</name>". A self-closing void
// element ends with "/>"; any other self-closing element gets an empty body
// and its closing tag. The closing tag repeats the start tag's name.
//
// A component becomes one `ComponentNode` call: source, span, ordinary
// attributes, body list, used names (NFKC), the name after "c-" with ASCII
// letters lowered, whether the body holds a fill, and, only when meta
// attributes are present, the metadata tuple (mode, then the key, then the
// morph marker).
//
// `prepare_component_tag` runs first on `<c-component>` and `<c-element>`:
// a static `is` names the component, or, on `<c-element>`, the HTML tag the
// element becomes.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "template_parser/compiler/compile_machine.hpp"

namespace zarvo::template_parser {

// Each compiler only reads `node`, which must stay valid until the compile
// ends; a renamed node is a copy kept by the machine's `changed()`.

CompileStatus compile_html_element(const Node& node, CompileMachine& machine);

// `mode` is "range" or "element". The call is written up to its
// attributes; `continue_component` writes the rest.
CompileStatus compile_component(const Node& node, std::string_view mode, CompileMachine& machine);
// Called by the machine first, then once the body list is written: returns
// the body to write as a list, or null once the call is complete.
CompileResult<const Template*> continue_component(Continuation& continuation, CompileMachine& machine);

// For a node named "c-" + "component" or "element" (ASCII case folded).
CompileStatus prepare_component_tag(const Node& node, CompileMachine& machine);

// ---- Pieces, exposed for tests ----------------------------------------

// Dynamic: an `Expression` or `Template` attribute, or a static one whose
// key starts with "@c-", ":c-", "$c-" or (any case) "data-cev-".
bool is_dynamic_element(const std::vector<HtmlAttr>& ordinary_attrs);
bool is_valid_html_tag_name(std::string_view text);
// `text` between double quotes, with backslash, the double quote and
// control characters escaped: `\\`, `\"`, `\0`, `\t`, `\n`, `\r`, and `\u{1b}`
// (lower-case hex, no padding) for every other C0 or C1 control and DEL.
std::string escaped_quoted(std::string_view text);
bool has_non_whitespace_children(const std::vector<TemplateElement>& elements);

}  // namespace zarvo::template_parser
