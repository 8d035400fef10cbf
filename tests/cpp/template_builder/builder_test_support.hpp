// Hand-made trees and contexts for the builder's engine tests: tokens at
// given offsets of a plain source, nodes with bindings and attributes.
#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "template_parser/builder/parse_context.hpp"
#include "template_parser/builder/parse_template.hpp"

namespace zarvo::template_parser::builder_test {

// A context over a source of `size` ASCII bytes (every offset a boundary).
inline TemplateParseContext plain_context(size_t size = 4096) {
  TemplateParseContext context;
  context.backend = language_for(ExpressionLanguage::Python);
  context.rules = std::make_shared<const UserTagRules>();
  context.source_text = std::make_shared<const std::string>(size, 'x');
  context.nested_bindings = std::make_shared<NestedBindingTable>();
  // The text is read through source_text, so source_text has to be filled first. The returned
  // context shares ownership of that string.
  context.text = *context.source_text;
  return context;
}

inline Token tok(std::string text, uint64_t start) {
  const uint64_t end = start + text.size();
  return Token{std::move(text), start, end, {1, start + 1}};
}

inline HtmlAttr attribute(std::string key, uint64_t start, uint64_t end, std::vector<Token> used = {}) {
  HtmlAttr attr;
  // The key is copied here because the next line moves it. This token spans the whole attribute,
  // while the key token ends after the key's own bytes. The kind starts as Expression, so a test
  // wanting a static attribute must override it.
  attr.token = Token{key, start, end, {1, start + 1}};
  attr.key = tok(std::move(key), start);
  attr.kind = HtmlAttrKind::Expression;
  attr.used_variables = std::move(used);
  return attr;
}

inline HtmlStartTag start_tag(std::string name, std::vector<HtmlAttr> attrs = {}) {
  HtmlStartTag tag;
  tag.name = tok(std::move(name), 1);
  tag.attrs = std::move(attrs);
  return tag;
}

inline TemplateElement with_body(std::string name, std::vector<Token> introduced, std::vector<TemplateElement> body,
                                 std::vector<HtmlAttr> attrs = {}) {
  NodeWithBody node;
  // The name is copied for the start tag, then moved into the end tag. Offsets 1 and 2 are
  // nominal: they don't follow the body's length.
  node.start_tag = start_tag(name, std::move(attrs));
  node.end_tag.name = tok(std::move(name), 2);
  node.body.elements = std::move(body);
  node.introduced_variables = std::move(introduced);
  return TemplateElement{Node{std::move(node)}};
}

inline TemplateElement self_closing(std::string name, std::vector<Token> introduced, std::vector<HtmlAttr> attrs = {}) {
  NodeSelfClosing node;
  node.start_tag = start_tag(std::move(name), std::move(attrs));
  node.introduced_variables = std::move(introduced);
  return TemplateElement{Node{std::move(node)}};
}

inline TemplateElement expr(std::vector<Token> used) {
  Expr e;
  e.used_variables = std::move(used);
  return TemplateElement{std::move(e)};
}

inline Template tree(std::vector<TemplateElement> elements) {
  Template t;
  t.elements = std::move(elements);
  return t;
}

// The fold appends the items in argument order and moves temporaries in, where an initializer list
// would copy each subtree.
template <class... T>
std::vector<TemplateElement> elements(T&&... items) {
  std::vector<TemplateElement> out;
  (out.push_back(std::forward<T>(items)), ...);
  return out;
}

// Keeps order and duplicates but drops positions, for tests that care only about names.
inline std::vector<std::string> contents(const std::vector<Token>& tokens) {
  std::vector<std::string> out;
  for (const Token& t : tokens) out.push_back(t.content);
  return out;
}
inline std::vector<std::string> contents(const TreeList<Token>& tokens) { return contents(tokens.to_vector()); }

}  // namespace zarvo::template_parser::builder_test
