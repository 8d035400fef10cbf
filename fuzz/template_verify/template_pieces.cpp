/*
 * Walks a parsed template and gathers the spans of its Python values, nested templates and texts,
 * all as offsets into the outer document. Nested templates are parsed during the walk and queued
 * beside ordinary element bodies, each with the base that turns its own offsets into document
 * ones. The order depends only on the tree, so callers can pair the pieces of two texts by index.
 * The free functions then test such spans against ranges to leave alone and cut a piece into
 * comparable parts.
 */
#include "template_pieces.hpp"

#include <optional>
#include <utility>
#include <variant>

#include "template_formatter/content/content_formatting.hpp"
#include "template_parser/builder/attribute_builder.hpp"
#include "template_parser/builder/parse_template.hpp"

namespace template_verify {

namespace tp = zarvo::template_parser;

// Ranges are half-open, so {2, 5} does not meet 5 to 8. An empty span counts at both edges: {5, 5}
// meets 2 to 5 as well as 5 to 8.
bool overlaps_any(const std::vector<Span>& spans, uint64_t start, uint64_t end) {
  for (const Span& span : spans) {
    if (span.start < end && start < span.end) return true;
    if (span.start == span.end && start <= span.start && span.start <= end) return true;
  }
  return false;
}

namespace {

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }

// A "#" inside a string literal counts too, which merely leaves that value unmarked as laid out.
bool has_comment(std::string_view value) { return value.find('#') != std::string_view::npos; }

struct Body {
  const tp::Template* tree = nullptr;
  // Added to the tree's offsets, as a nested tree counts from the start of its own text.
  uint64_t base = 0;
};

}  // namespace

TemplatePieces::TemplatePieces(const tp::Template& tree) {
  std::vector<Piece> texts;
  std::vector<Body> bodies{{&tree, 0}};
  while (!bodies.empty()) {
    const Body body = bodies.back();
    bodies.pop_back();
    // Later bodies go on the stack first, so that the walk meets them in
    // document order.
    std::vector<Body> later;
    for (const tp::TemplateElement& element : body.tree->elements) {
      if (const tp::Expr* expr = tp::element_expr(element)) {
        const Span span{body.base + expr->value.start_index(), body.base + expr->value.end_index()};
        pieces_.push_back({span, PieceKind::Python, !has_comment(expr->value.content)});
        continue;
      }
      if (const auto* text_element = std::get_if<tp::Text>(&element.value)) {
        const std::string_view content = text_element->token.content;
        size_t first = 0;
        while (first < content.size() && is_blank(content[first])) ++first;
        // Callers that insert into a text rely on it holding a character that is not blank.
        if (first < content.size()) {
          const uint64_t start = body.base + text_element->token.start_index();
          texts.push_back({{start, start + content.size()}, PieceKind::Text, false});
        }
        continue;
      }
      const tp::Node* node = tp::element_node(element);
      if (node == nullptr) continue;
      const tp::HtmlStartTag& tag = tp::node_start_tag(*node);
      for (const tp::HtmlAttr& attr : tag.attrs) {
        if (!attr.inner_value) continue;
        const Span span{body.base + attr.inner_value->start_index(), body.base + attr.inner_value->end_index()};
        if (attr.kind == tp::HtmlAttrKind::Template) {
          // An unquoted value holds no blank: nothing in it moves.
          if (!attr.quote_char) continue;
          pieces_.push_back({span, PieceKind::NestedTemplate, true});
          const std::string_view value = attr.inner_value->content;
          const std::optional<tp::Fragment> fragment = tp::detect_fragment(value);
          const std::string_view inner = fragment ? fragment->inner : value;
          auto parsed = tp::parse_template(inner);
          if (!parsed.ok()) {
            // The piece stays listed, but nothing inside it is walked.
            ok_ = false;
            continue;
          }
          // Held by pointer, so tree addresses on the stack stay valid while this vector grows.
          nested_.push_back(std::make_unique<tp::Template>(parsed.take()));
          // With a value at 40 and a fragment inside starting at 2, the base is 42, and nested
          // offset 3 means 45.
          later.push_back({nested_.back().get(), span.start + (fragment ? fragment->start : 0)});
        } else if (attr.quote_char && zarvo::template_formatter::is_python_valued(tag, attr)) {
          pieces_.push_back({span, PieceKind::Python, !has_comment(attr.inner_value->content)});
        }
      }
      if (const auto* with_body = std::get_if<tp::NodeWithBody>(&node->value)) {
        later.push_back({&with_body->body, body.base});
      }
    }
    // Pushed in reverse, so the first body found is popped first and finished, with all it holds,
    // before its next sibling.
    for (auto it = later.rbegin(); it != later.rend(); ++it) bodies.push_back(*it);
  }
  // Texts come last so that they never shift the indices of the other pieces.
  pieces_.insert(pieces_.end(), texts.begin(), texts.end());
}

// The views point into the given text, which must outlive the result.
PieceLines piece_lines(std::string_view text, Span span) {
  PieceLines lines;
  const std::string_view value = text.substr(span.start, span.end - span.start);
  for (char c : value) {
    if (is_blank(c)) continue;
    // A trailing comma comes with a broken layout.
    if ((c == ')' || c == ']' || c == '}') && !lines.name.empty() && lines.name.back() == ',') lines.name.pop_back();
    // "f(a, b,\n)" and "f(a, b)" both give "f(a,b)".
    lines.name += c;
  }
  size_t line_start = span.start;
  while (line_start > 0 && text[line_start - 1] != '\n' && text[line_start - 1] != '\r') --line_start;
  size_t indent_end = line_start;
  while (indent_end < span.start && (text[indent_end] == ' ' || text[indent_end] == '\t')) ++indent_end;
  lines.indentation = text.substr(line_start, indent_end - line_start);
  const size_t line_end = value.find_first_of("\r\n");
  lines.first = value.substr(0, line_end);
  // Keeps its leading line break; empty for a piece on one line.
  lines.rest = line_end == std::string_view::npos ? std::string_view() : value.substr(line_end);
  return lines;
}

}  // namespace template_verify
