// Tags, text and node assembly: start tags (also those of `<c-raw>` and the
// text containers), end tags, tags written with "/>", text-like elements,
// and the nodes made of them.
//
// A start tag's template comments are those among its inner pairs (in the
// spacing between name and attributes); its attributes come from the
// attribute builder, reworked by the directive builder, which also gives the
// variables the tag binds. "c-raw" read as an ordinary tag name (lower case,
// byte for byte) is refused: that is how an unclosed `<c-raw>` shows.
#pragma once

#include <vector>

#include "template_parser/builder/parse_context.hpp"
#include "template_parser/builder/template_parse_error.hpp"
#include "template_parser/grammar/template_grammar.hpp"

namespace zarvo::template_parser {

struct StartTagParts {
  HtmlStartTag start_tag;
  std::vector<Token> introduced_variables;
  std::vector<StaticNamedSlot> slots;
};

// `html_start_tag`, `html_raw_start_tag` or a text container's start tag.
BuildResult<StartTagParts> build_start_tag(const GrammarPair& pair, const TemplateParseContext& context);

// `html_end_tag`, `html_raw_end_tag` or a text container's end tag.
BuildResult<HtmlEndTag> build_end_tag(const GrammarPair& pair, const TemplateParseContext& context);

struct SelfClosingParts {
  Node node;
  std::vector<StaticNamedSlot> slots;
};

// An `html_self_closing_tag` (written with "/>") as a self-closing node.
BuildResult<SelfClosingParts> build_self_closing_tag(const GrammarPair& pair, const TemplateParseContext& context);

// A void element's start tag as a self-closing node: its comments are the
// tag's own, without those of its attributes.
Node void_element_node(StartTagParts&& parts);

Token build_text_element(const GrammarPair& pair, const TemplateParseContext& context);

// The node's comments: the body's, the end tag's, each attribute's, then
// the start tag's.
// The parts are moved into the node once.
Node assemble_node_with_body(HtmlStartTag&& start_tag, HtmlEndTag&& end_tag, Template&& body,
                             std::vector<Token>&& introduced_variables);

}  // namespace zarvo::template_parser
