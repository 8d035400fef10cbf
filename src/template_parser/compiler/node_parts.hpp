// Mutable access to the fields both node variants share, and the node span
// that component, slot, fill and chain calls carry.
#pragma once

#include <vector>

#include "template_parser/compiler/codegen_value.hpp"
#include "template_parser/template_tree.hpp"

namespace zarvo::template_parser {

inline HtmlStartTag& start_tag_of(Node& node) {
  return std::visit([](auto& variant) -> HtmlStartTag& { return variant.start_tag; }, node.value);
}

inline void set_used_variables(Node& node, std::vector<Token> names) {
  std::visit([&](auto& variant) { variant.used_variables = std::move(names); }, node.value);
}

inline std::vector<Token>& introduced_variables_of(Node& node) {
  return std::visit([](auto& variant) -> std::vector<Token>& { return variant.introduced_variables.mutable_items(); },
                    node.value);
}

// From the start of the start tag to the end of the end tag, or of the
// start tag itself for a self-closing node.
inline CodegenValue node_span(const Node& node) {
  const HtmlStartTag& start_tag = node_start_tag(node);
  const auto* with_body = std::get_if<NodeWithBody>(&node.value);
  return span_value(start_tag.token.start_index,
                    with_body != nullptr ? with_body->end_tag.token.end_index : start_tag.token.end_index);
}

// The first three arguments of a component, slot or fill call: `source`,
// the node span and the tuple of attribute calls; room for `capacity`.
inline std::vector<CodegenValue> node_call_arguments(const Node& node, std::vector<CodegenValue> attrs,
                                                     size_t capacity) {
  std::vector<CodegenValue> arguments;
  arguments.reserve(capacity);
  arguments.push_back(source_name());
  arguments.push_back(node_span(node));
  arguments.push_back(CodegenValue::tuple(std::move(attrs)));
  return arguments;
}

}  // namespace zarvo::template_parser
