// Tags, text and node assembly: start tags (also those of `<c-raw>` and the
// text containers), end tags, tags written with "/>", text-like elements,
// and the nodes made of them.
//
// A start tag's template comments are those among its inner pairs (in the
// spacing between name and attributes); its attributes come from the
// attribute builder, reworked by the directive builder, which also gives the
// variables the tag binds. "c-raw" read as an ordinary tag name (lower case,
// byte for byte) is refused: that is how an unclosed `<c-raw>` shows. So is
// a name that is the component prefix alone ("c-" or "C-"): it would call a
// component without a name.
#pragma once

#include <vector>

#include "template_parser/builder/pair_tokens.hpp"
#include "template_parser/builder/parse_context.hpp"
#include "template_parser/builder/template_parse_error.hpp"
#include "template_parser/grammar/template_grammar.hpp"

namespace zarvo::template_parser {

// `html_start_tag`, `html_raw_start_tag` or a text container's start tag,
// written into `start_tag` and `introduced` (a node's own, in its box, so
// that nothing is moved after); the slots of its template-valued attributes
// are appended to `slots`.
BuildStatus build_start_tag(const GrammarPair& pair, const TemplateParseContext& context, HtmlStartTag& start_tag,
                            RareList<Token>& introduced, std::vector<StaticNamedSlot>& slots);

// `html_end_tag`, `html_raw_end_tag` or a text container's end tag, written
// into `end_tag`.
BuildStatus build_end_tag(const GrammarPair& pair, const TemplateParseContext& context, HtmlEndTag& end_tag);

// An `html_self_closing_tag` (written with "/>"), written into `node`; the
// slots of its template-valued attributes are appended to `slots`.
BuildStatus build_self_closing_tag(const GrammarPair& pair, const TemplateParseContext& context,
                                   NodeSelfClosing& node, std::vector<StaticNamedSlot>& slots);

// Turns a node with a body whose start tag was just read into a void
// element: a self-closing node keeping its start tag and bindings (its
// comments are the tag's own, without those of its attributes).
void make_void_element(Node& node);

inline Token build_text_element(const GrammarPair& pair, const TemplateParseContext& context) {
  return token_in_context(pair, context);
}

}  // namespace zarvo::template_parser
