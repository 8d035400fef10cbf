// Small builders for template-tree records in the tests: tokens at given
// offsets, tags, attributes and nodes with the fields a test cares about.
#pragma once

#include <string>
#include <utility>

#include "template_parser/template_tree.hpp"

namespace zarvo::template_parser::testing {

// A token whose line is 1 and whose column follows from its offset.
inline Token tok(std::string content, uint64_t start) {
  const uint64_t end = start + content.size();
  return Token{std::move(content), start, end, {1, start + 1}};
}

inline HtmlStartTag start_tag(const std::string& name, uint64_t start, bool self_closing = false) {
  std::string text = "<" + name + (self_closing ? "/>" : ">");
  return HtmlStartTag{tok(text, start), tok(name, start + 1), {}, self_closing, {}};
}

inline HtmlEndTag end_tag(const std::string& name, uint64_t start) {
  return HtmlEndTag{tok("</" + name + ">", start), tok(name, start + 2), {}};
}

inline TemplateElement text_element(std::string content, uint64_t start) {
  return TemplateElement{Text{tok(std::move(content), start)}};
}

inline TemplateElement expr_element(const std::string& name, uint64_t start) {
  return TemplateElement{Expr{tok("{{ " + name + " }}", start), tok(" " + name + " ", start + 2),
                              {tok(name, start + 3)}, {}}};
}

inline TemplateElement self_closing_element(const std::string& name, uint64_t start) {
  return TemplateElement{Node{NodeSelfClosing{start_tag(name, start, true), {}, {}, {}, false}}};
}

// `<name>` + body + `</name>`, the end tag at `end_start`.
inline TemplateElement with_body_element(const std::string& name, uint64_t start, Template body,
                                         uint64_t end_start) {
  return TemplateElement{
      Node{NodeWithBody{start_tag(name, start), end_tag(name, end_start), std::move(body), {}, {}, {}, false}}};
}

inline Template template_of(std::vector<TemplateElement> elements) {
  Template result;
  result.elements = std::move(elements);
  return result;
}

// `depth` nested `<div>`s around a text, as the builder would make them
// from "<div>" * depth + "x" + "</div>" * depth.
inline Template nested_divs(uint64_t depth, const std::string& innermost = "x") {
  Template current = template_of({});
  current.elements.push_back(text_element(innermost, depth * 5));
  for (uint64_t level = depth; level-- > 0;) {
    const uint64_t end_start = depth * 5 + innermost.size() + (depth - 1 - level) * 6;
    std::vector<TemplateElement> elements;
    elements.push_back(with_body_element("div", level * 5, std::move(current), end_start));
    current = template_of(std::move(elements));
  }
  return current;
}

// The body of the first element of `value`, which must be a `WithBody` node.
inline Template& first_body(Template& value) {
  return std::get<NodeWithBody>(as_node(value.elements.front()).value).body;
}

}  // namespace zarvo::template_parser::testing
