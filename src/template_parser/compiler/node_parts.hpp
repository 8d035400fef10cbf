// Mutable access to the fields both node variants share, and the node span
// that component, slot, fill and chain calls carry.
#pragma once

#include <vector>

#include "template_parser/compiler/source_writer.hpp"
#include "template_parser/template_tree.hpp"

namespace zarvo::template_parser {

inline HtmlStartTag& start_tag_of(Node& node) {
  return std::visit([](auto& variant) -> HtmlStartTag& { return variant.start_tag; }, node.value);
}

inline std::vector<Token>& introduced_variables_of(Node& node) {
  return std::visit([](auto& variant) -> std::vector<Token>& { return variant.introduced_variables.mutable_items(); },
                    node.value);
}

// From the start of the start tag to the end of the end tag, or of the
// start tag itself for a self-closing node.
inline void write_node_span(const Node& node, SourceWriter& writer) {
  const HtmlStartTag& start_tag = node_start_tag(node);
  const auto* with_body = std::get_if<NodeWithBody>(&node.value);
  writer.span(start_tag.token.start_index(),
              with_body != nullptr ? with_body->end_tag.token.end_index() : start_tag.token.end_index());
}

}  // namespace zarvo::template_parser
