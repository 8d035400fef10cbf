#include "template_formatter/projection/project_source.hpp"

#include <algorithm>
#include <memory>
#include <set>
#include <tuple>

#include "python_ast/comparable.hpp"
#include "python_ast/comparable_debug.hpp"
#include "python_formatter/comments/comment_text.hpp"
#include "python_parser/python_parse.hpp"
#include "template_formatter/comments/comment_index.hpp"
#include "template_formatter/layout/layout_classes.hpp"
#include "template_formatter/projection/projection_render.hpp"
#include "template_formatter/projection/python_comments.hpp"
#include "template_formatter/source/walk_state.hpp"
#include "template_parser/builder/attribute_builder.hpp"
#include "template_parser/builder/parse_template.hpp"

namespace zarvo::template_formatter {
namespace tp = template_parser;
namespace {

using Error = ProjectionError;
template <class T>
using Result = vesk::formatter::Result<T, ProjectionError>;
struct Done {};

#define PROJECTION_TRY(expression)                                   \
  do {                                                              \
    auto projection_status_ = (expression);                          \
    if (!projection_status_.ok()) return projection_status_.error(); \
  } while (false)

Error invalid_span(std::string_view label, uint64_t start, uint64_t end, uint64_t length) {
  Error error;
  error.kind = Error::Kind::InvalidSpan;
  error.label = std::string(label);
  error.start = start;
  error.end = end;
  error.source_len = length;
  return error;
}

Result<Done> check_span(std::string_view source, const tp::Token& token, std::string_view label) {
  const uint64_t s = token.start_index;
  const uint64_t e = token.end_index;
  if (!well_formed_span(source, s, e)) return invalid_span(label, s, e, source.size());
  if (e - s != token.content.size() || source.substr(s, e - s) != token.content) {
    Error error;
    error.kind = Error::Kind::SpanMismatch;
    error.label = std::string(label);
    error.start = s;
    error.end = e;
    return error;
  }
  return Done{};
}

std::string lower_ascii(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

bool is_blank(std::string_view text) { return is_markup_space_only(text); }

struct PendingBody {
  std::string_view source;
  const tp::Template* body = nullptr;
  uint64_t start = 0;
  uint64_t end = 0;
  ElementClass context = ElementClass::Root;
  std::optional<std::string_view> parent;
  const CommentIndex* comments = nullptr;
  uint32_t index = 0;
};

struct PendingDocument {
  std::string_view text;
  uint32_t index = 0;
};

struct ParsedDocument {
  explicit ParsedDocument(tp::Template parsed) : tree(std::move(parsed)), comments(tree.comments) {}
  tp::Template tree;
  CommentIndex comments;
};

class Projector {
 public:
  Result<DocumentProjection> run(std::string_view source) {
    documents_.push_back({source, new_document()});
    while (!documents_.empty() || !bodies_.empty()) {
      if (!bodies_.empty()) {
        PendingBody body = bodies_.back();
        bodies_.pop_back();
        PROJECTION_TRY(project_body(body));
      } else {
        PendingDocument document = documents_.back();
        documents_.pop_back();
        PROJECTION_TRY(project_document(document));
      }
    }
    return std::move(out_);
  }

 private:
  uint32_t new_document() {
    out_.documents.emplace_back();
    return static_cast<uint32_t>(out_.documents.size() - 1);
  }
  uint32_t new_body() {
    out_.bodies.emplace_back();
    return static_cast<uint32_t>(out_.bodies.size() - 1);
  }

  Result<Done> project_document(const PendingDocument& pending) {
    auto parsed = tp::parse_template(pending.text);
    if (!parsed.ok()) {
      Error error;
      error.kind = Error::Kind::ParseFailed;
      error.message = tp::error_display(parsed.error());
      return error;
    }
    parsed_.push_back(std::make_unique<ParsedDocument>(parsed.take()));
    const ParsedDocument& document = *parsed_.back();
    const uint32_t body = new_body();
    out_.documents[pending.index].body = body;
    // Comments of the whole document, once each, sorted.
    std::vector<CommentProjection> comments;
    std::set<std::tuple<uint64_t, uint64_t, CommentKind, std::string_view>> seen;
    for (const tp::Comment& comment : document.tree.comments) {
      PROJECTION_TRY(check_span(pending.text, comment.token, "comment"));
      PROJECTION_TRY(check_span(pending.text, comment.value, "comment value"));
      const CommentKind kind = comment_kind_of(comment.token.content);
      if (!seen.insert({comment.token.start_index, comment.token.end_index, kind, comment.token.content}).second) {
        continue;
      }
      std::string content = comment.token.content;
      if (kind == CommentKind::Python) {
        std::string_view text = comment.token.content;
        if (text.starts_with('#')) text.remove_prefix(1);
        content = std::string(vesk::python_formatter::trim_end_unicode_white_space(
            vesk::python_formatter::trim_start_unicode_white_space(text)));
      }
      comments.push_back({kind, std::move(content)});
    }
    std::stable_sort(comments.begin(), comments.end(), [](const CommentProjection& a, const CommentProjection& b) {
      return a.kind != b.kind ? a.kind < b.kind : a.content < b.content;
    });
    out_.documents[pending.index].comments = std::move(comments);
    bodies_.push_back({pending.text, &document.tree, 0, pending.text.size(), ElementClass::Root, std::nullopt,
                       &document.comments, body});
    return Done{};
  }

  Result<AttrProjection> project_attribute(std::string_view source, std::string_view tag_name,
                                           const tp::HtmlAttr& attr) {
    PROJECTION_TRY(check_span(source, attr.token, "attribute"));
    PROJECTION_TRY(check_span(source, attr.key, "attribute key"));
    if (attr.value) PROJECTION_TRY(check_span(source, *attr.value, "attribute value"));
    if (attr.inner_value) PROJECTION_TRY(check_span(source, *attr.inner_value, "attribute inner value"));
    AttrProjection projection;
    projection.key = attr.key.content;
    projection.kind = attr.kind;
    projection.quote_char = attr.quote_char;
    const std::string key = lower_ascii(attr.key.content);
    const std::string tag = lower_ascii(tag_name);
    if (!attr.inner_value) return projection;
    const std::string_view inner = attr.inner_value->content;
    if (key == "c-for" || (tag == "c-for" && key == "each")) {
      auto value = project_python("(None for " + std::string(inner) + "\n)", "c-for clause");
      if (!value.ok()) return value.error();
      projection.value = std::move(value).value();
    } else if (tag == "c-fill" && key == "data" && attr.fill_data_pattern) {
      const tp::FillDataPattern& pattern = *attr.fill_data_pattern;
      projection.value.kind = AttrValueProjection::Kind::FillData;
      if (pattern.whole) projection.value.whole = pattern.whole->content;
      for (const tp::FillDataField& field : pattern.fields) {
        projection.value.fields.emplace_back(field.source.content, field.target.content);
      }
      if (pattern.rest) projection.value.rest = pattern.rest->content;
    } else if (attr.kind == tp::HtmlAttrKind::Expression || key == "#c-key") {
      auto value = project_python(inner, "attribute expression");
      if (!value.ok()) return value.error();
      projection.value = std::move(value).value();
    } else if (attr.kind == tp::HtmlAttrKind::Template) {
      const FragmentParts parts = split_fragment_value(inner);
      projection.value.kind = AttrValueProjection::Kind::Template;
      projection.value.prefix = parts.prefix;
      projection.value.suffix = parts.suffix;
      projection.value.document = new_document();
      documents_.push_back({parts.body, projection.value.document});
    } else {
      projection.value.kind = AttrValueProjection::Kind::Exact;
      projection.value.text = inner;
    }
    return projection;
  }

  Result<StartTagProjection> project_start_tag(std::string_view source, const tp::HtmlStartTag& tag) {
    PROJECTION_TRY(check_span(source, tag.token, "start tag"));
    PROJECTION_TRY(check_span(source, tag.name, "start tag name"));
    StartTagProjection projection;
    projection.name = tag.name.content;
    projection.is_self_closing = tag.is_self_closing;
    std::vector<std::pair<uint64_t, StartTagItemProjection>> order;
    for (const tp::HtmlAttr& attr : tag.attrs) {
      auto attribute = project_attribute(source, tag.name.content, attr);
      if (!attribute.ok()) return attribute.error();
      projection.attrs.push_back(std::move(attribute).value());
      order.push_back({attr.token.start_index, {false, attr.key.content}});
    }
    for (const tp::Comment& comment : tag.comments) {
      PROJECTION_TRY(check_span(source, comment.token, "start tag comment"));
      const bool inside = std::any_of(tag.attrs.begin(), tag.attrs.end(), [&](const tp::HtmlAttr& attr) {
        return attr.token.start_index <= comment.token.start_index && comment.token.end_index <= attr.token.end_index;
      });
      if (!inside) order.push_back({comment.token.start_index, {true, comment.token.content}});
    }
    std::stable_sort(order.begin(), order.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    for (auto& [key, item] : order) projection.item_order.push_back(std::move(item));
    return projection;
  }

  struct Item {
    Span span;
    EdgeClass leading = EdgeClass::Transparent;
    EdgeClass trailing = EdgeClass::Transparent;
    NodeProjection node;
  };

  Result<Done> project_body(const PendingBody& pending) {
    const std::string_view source = pending.source;
    if (!well_formed_span(source, pending.start, pending.end)) {
      return invalid_span("body", pending.start, pending.end, source.size());
    }
    const tp::Template& body = *pending.body;
    const std::vector<LayoutDescriptor> descriptors = layout_node(body, pending.parent, control_edges_);
    std::vector<Item> items;
    std::vector<Span> spans;
    spans.reserve(body.elements.size());
    for (size_t i = 0; i < body.elements.size(); ++i) {
      const tp::TemplateElement& element = body.elements[i];
      const Span span = element_span(element);
      spans.push_back(span);
      Item item{span, descriptors[i].leading, descriptors[i].trailing, {}};
      if (const auto* text = std::get_if<tp::Text>(&element.value)) {
        PROJECTION_TRY(check_span(source, text->token, "text"));
        if (is_blank(text->token.content)) continue;
        item.node.kind = NodeProjection::Kind::Text;
        item.node.text = text->token.content;
      } else if (const auto* expr = std::get_if<tp::Expr>(&element.value)) {
        PROJECTION_TRY(check_span(source, expr->token, "expression"));
        PROJECTION_TRY(check_span(source, expr->value, "expression value"));
        auto value = project_python(expr->value.content, "template expression");
        if (!value.ok()) return value.error();
        item.node.kind = NodeProjection::Kind::Expr;
        item.node.text = render_one_line(value.value());
      } else {
        const auto& node = std::get<tp::Node>(element.value);
        auto start_tag = project_start_tag(source, tp::node_start_tag(node));
        if (!start_tag.ok()) return start_tag.error();
        item.node.kind = NodeProjection::Kind::Node;
        item.node.start_tag = std::move(start_tag).value();
        if (const auto* with_body = std::get_if<tp::NodeWithBody>(&node.value)) {
          const tp::HtmlEndTag& end_tag = with_body->end_tag;
          PROJECTION_TRY(check_span(source, end_tag.token, "end tag"));
          PROJECTION_TRY(check_span(source, end_tag.name, "end tag name"));
          std::vector<const tp::Comment*> end_comments;
          for (const tp::Comment& comment : end_tag.comments) end_comments.push_back(&comment);
          std::stable_sort(end_comments.begin(), end_comments.end(), [](const tp::Comment* a, const tp::Comment* b) {
            return a->token.start_index < b->token.start_index;
          });
          EndTagProjection end{end_tag.name.content, end_tag.token.content, {}};
          for (const tp::Comment* comment : end_comments) {
            PROJECTION_TRY(check_span(source, comment->token, "end tag comment"));
            end.comments.push_back(comment->token.content);
          }
          item.node.end_tag = std::move(end);
          const std::string_view name = with_body->start_tag.name.content;
          const uint32_t child = new_body();
          item.node.body = child;
          bodies_.push_back({source, &with_body->body, with_body->start_tag.token.end_index, end_tag.token.start_index,
                             element_layout_class(name), name, pending.comments, child});
        }
      }
      items.push_back(std::move(item));
    }
    // Template comments standing in this body.
    for (const tp::Comment* comment : pending.comments->loose_comments(spans, pending.start, pending.end)) {
      PROJECTION_TRY(check_span(source, comment->token, "template comment"));
      Item item{{comment->token.start_index, comment->token.end_index}, EdgeClass::Transparent, EdgeClass::Transparent,
                {}};
      item.node.kind = NodeProjection::Kind::TemplateComment;
      item.node.text = comment->token.content;
      items.push_back(std::move(item));
    }
    std::stable_sort(items.begin(), items.end(), [](const Item& a, const Item& b) {
      return a.span.start != b.span.start ? a.span.start < b.span.start : a.span.end < b.span.end;
    });
    uint64_t p = pending.start;
    for (const Item& item : items) {
      if (item.span.start < p || item.span.end > pending.end) {
        Error error;
        error.kind = Error::Kind::ItemOrder;
        error.start = item.span.start;
        return error;
      }
      p = item.span.end;
    }
    bool has_inline = false;
    for (const Item& item : items) {
      if (item.leading != EdgeClass::Transparent &&
          (item.leading == EdgeClass::Inline || item.trailing == EdgeClass::Inline)) {
        has_inline = true;
      }
    }
    // P and N of every gap, one sweep each way.
    const size_t n = items.size();
    std::vector<std::optional<EdgeClass>> prev(n + 1);
    for (size_t g = 1; g <= n; ++g) {
      const Item& item = items[g - 1];
      prev[g] = item.leading != EdgeClass::Transparent && item.trailing != EdgeClass::Transparent
                    ? std::optional<EdgeClass>(item.trailing)
                    : prev[g - 1];
    }
    std::vector<std::optional<EdgeClass>> next(n + 1);
    for (size_t g = n; g-- > 0;) {
      next[g] = items[g].leading != EdgeClass::Transparent ? std::optional<EdgeClass>(items[g].leading) : next[g + 1];
    }
    BodyProjection projection;
    for (size_t g = 0; g <= n; ++g) {
      const uint64_t start = g == 0 ? pending.start : items[g - 1].span.end;
      const uint64_t end = g == n ? pending.end : items[g].span.start;
      if (!well_formed_span(source, start, end)) return invalid_span("body gap", start, end, source.size());
      const std::string_view gap = source.substr(start, end - start);
      if (!is_blank(gap)) {
        Error error;
        error.kind = Error::Kind::UnclaimedGap;
        error.start = start;
        error.end = end;
        return error;
      }
      bool structural = false;
      if (pending.context != ElementClass::Inline && pending.context != ElementClass::Verbatim && !has_inline) {
        const bool block = pending.context == ElementClass::Block;
        const bool p_block = prev[g] == EdgeClass::Block;
        const bool n_block = next[g] == EdgeClass::Block;
        if (!prev[g] && n_block) structural = block || !gap.empty();
        if (p_block && !next[g]) structural = block || !gap.empty();
        if (p_block && n_block) structural = true;
      }
      projection.gaps.push_back(structural ? GapProjection{GapProjection::Kind::Structural, {}}
                                           : GapProjection{GapProjection::Kind::Exact, std::string(gap)});
    }
    for (Item& item : items) projection.items.push_back(std::move(item.node));
    out_.bodies[pending.index] = std::move(projection);
    return Done{};
  }

  DocumentProjection out_;
  std::vector<PendingDocument> documents_;
  std::vector<PendingBody> bodies_;
  std::vector<std::unique_ptr<ParsedDocument>> parsed_;
  ControlEdgeCache control_edges_;
};

}  // namespace

FragmentParts split_fragment_value(std::string_view value) {
  // The wrapper as the parser finds it, so the body is the text it parsed.
  if (const std::optional<tp::Fragment> fragment = tp::detect_fragment(value)) {
    return {value.substr(0, fragment->start), fragment->inner, value.substr(fragment->end)};
  }
  return {{}, value, {}};
}

vesk::formatter::Result<AttrValueProjection, ProjectionError> project_python(std::string_view text,
                                                                             std::string_view label) {
  vesk::python_parser::ParseResult parsed = vesk::python_parser::parse_python_expression(text);
  if (!parsed.ok()) {
    ProjectionError error;
    error.kind = ProjectionError::Kind::PythonFailed;
    error.label = std::string(label);
    error.message = parsed.error().display();
    return error;
  }
  AttrValueProjection value;
  value.kind = AttrValueProjection::Kind::Python;
  const auto* expression = parsed.value().expression();
  value.syntax = vesk::python_ast::debug_comparable_expr(vesk::python_ast::ComparableExpr::from_expr(*expression->body));
  const auto& tokens = parsed.value().tokens;
  const std::vector<char> wrapping = wrapping_parentheses(tokens);
  for (size_t i = 0; i < tokens.size(); ++i) {
    if (tokens[i].kind == vesk::python_parser::PythonTokenKind::Comment) {
      value.comments.push_back(project_python_comment(python_comment_place(text, tokens, i, wrapping)));
    }
  }
  return value;
}

ProjectionResult project_source(std::string_view source) { return Projector().run(source); }

}  // namespace zarvo::template_formatter
