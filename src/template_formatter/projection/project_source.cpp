#include "template_formatter/projection/project_source.hpp"

#include <algorithm>
#include <array>
#include <iterator>
#include <memory>
#include <tuple>
#include <unordered_map>
#include <variant>

#include "python_ast/comparable.hpp"
#include "python_ast/comparable_debug.hpp"
#include "python_formatter/comments/comment_text.hpp"
#include "python_parser/python_parse.hpp"
#include "support/internal_failure.hpp"
#include "template_formatter/comments/comment_index.hpp"
#include "template_formatter/content/python_expression.hpp"
#include "template_formatter/layout/formatting_runs.hpp"
#include "template_formatter/layout/layout_classes.hpp"
#include "template_formatter/newline/newline.hpp"
#include "template_formatter/projection/projection_render.hpp"
#include "template_formatter/projection/python_comments.hpp"
#include "template_formatter/source/walk_state.hpp"
#include "template_formatter/stable_order.hpp"
#include "template_parser/builder/attribute_builder.hpp"
#include "template_parser/builder/parse_template.hpp"
#include "support/seeded_hash.hpp"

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
  const uint64_t s = token.start_index();
  const uint64_t e = token.end_index();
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

bool is_blank(std::string_view text) { return is_markup_space_only(text); }

// The span of `source` that a token checked by `check_span` stands for: the
// projection's records view the projected text, never a parse's strings.
std::string_view source_text(std::string_view source, const tp::Token& token) {
  return source.substr(token.start_index(), token.end_index() - token.start_index());
}

struct ParsedDocument {
  // `given` is a parse the caller holds; otherwise the document owns one.
  ParsedDocument(const tp::Template* given, std::optional<tp::Template> parsed)
      : owned(std::move(parsed)), tree(given != nullptr ? *given : *owned), comments(tree.comments) {}
  std::optional<tp::Template> owned;
  const tp::Template& tree;
  CommentIndex comments;
};

// The walk is depth-first in the order of the checks: a start tag's
// template-valued attribute is projected as its own document before the
// tag's next attribute, and an element's body before the body's next
// element, so the first fault met is the one reported. Each level is a frame
// of an explicit stack that resumes where it left off.
struct DocumentFrame {
  std::string_view text;
  uint32_t index = 0;
  const tp::Template* given = nullptr;
  bool body_done = false;
  const ParsedDocument* parsed = nullptr;
};

// Where a body item stands and its layout edges: kept apart from the item's
// record, so that ordering a body and working out its gaps move these small
// entries, and the records go to the projection as they are.
struct ItemEdges {
  Span span;
  EdgeClass leading = EdgeClass::Transparent;
  EdgeClass trailing = EdgeClass::Transparent;
};

bool edges_before(const ItemEdges& a, const ItemEdges& b) {
  return a.span.start != b.span.start ? a.span.start < b.span.start : a.span.end < b.span.end;
}

struct ProjectionFrame {
  std::string_view source;
  const tp::Template* body = nullptr;
  uint64_t start = 0;
  uint64_t end = 0;
  ElementClass context = ElementClass::Root;
  // The body of the document itself, not of a template nested in an
  // attribute value: its leading and trailing whitespace is layout.
  bool document = false;
  std::optional<std::string_view> parent;
  // The elements open around the body that a start tag may close: inside
  // one kept as written (layout/formatting_runs.hpp) no gap is layout.
  FormattingRun formatting;
  const CommentIndex* comments = nullptr;
  uint32_t index = 0;

  enum class Stage : uint8_t { Start, Elements, AfterStartTag, AfterChildBody };
  Stage stage = Stage::Start;
  size_t next = 0;
  std::vector<LayoutDescriptor> descriptors;
  // The body's items so far, element by element: records and edges alike.
  std::vector<NodeProjection> nodes;
  std::vector<ItemEdges> edges;
  std::vector<Span> spans;
  // The element under way while its start tag or body is projected.
  NodeProjection current;
  ItemEdges current_edges;
};

struct TagFrame {
  std::string_view source;
  const tp::HtmlStartTag* tag = nullptr;
  bool started = false;
  size_t next = 0;
  StartTagProjection projection;
};

using Frame = std::variant<DocumentFrame, ProjectionFrame, TagFrame>;

class Projector {
 public:
  explicit Projector(PythonProjections* python) : python_(python) {}

  // `tokens_checked`: `parsed` is a tree whose plan was built from
  // `source`, which checked the spans of its tokens (all but comment
  // values and end tag comments) against that text: they are not checked
  // again. A template nested in an attribute is parsed here, and checked.
  Result<DocumentProjection> run(std::string_view source, const tp::Template* parsed, bool tokens_checked = false) {
    checked_text_ = tokens_checked && parsed != nullptr ? source : std::string_view();
    checked_ = tokens_checked && parsed != nullptr;
    frames_.emplace_back(DocumentFrame{source, new_document(), parsed});
    while (!frames_.empty()) {
      Frame& frame = frames_.back();
      if (auto* document = std::get_if<DocumentFrame>(&frame)) {
        PROJECTION_TRY(step_document(*document));
      } else if (auto* body = std::get_if<ProjectionFrame>(&frame)) {
        PROJECTION_TRY(step_body(*body));
      } else {
        PROJECTION_TRY(step_tag(std::get<TagFrame>(frame)));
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
  uint32_t new_tags() {
    out_.tags.emplace_back();
    return static_cast<uint32_t>(out_.tags.size() - 1);
  }

  // 1-2: the parse, and the body; 3-5 once the body is done.
  Result<Done> step_document(DocumentFrame& frame) {
    if (!frame.body_done) {
      std::optional<tp::Template> owned;
      if (frame.given == nullptr) {
        auto parsed = tp::parse_template(frame.text);
        if (!parsed.ok()) {
          Error error;
          error.kind = Error::Kind::ParseFailed;
          error.message = tp::error_display(parsed.error());
          return error;
        }
        owned.emplace(parsed.take());
      }
      parsed_.push_back(std::make_unique<ParsedDocument>(frame.given, std::move(owned)));
      const ParsedDocument& document = *parsed_.back();
      const uint32_t body = new_body();
      out_.documents[frame.index].body = body;
      frame.body_done = true;
      frame.parsed = &document;
      ProjectionFrame root;
      root.source = frame.text;
      root.body = &document.tree;
      root.end = frame.text.size();
      root.comments = &document.comments;
      root.index = body;
      root.document = frame.index == 0;
      frames_.emplace_back(std::move(root));  // `frame` is not used past this point
      return Done{};
    }
    // Comments of the whole document, once each, sorted. A comment is
    // known by (start, end, kind, text); its record depends on kind and
    // text alone, so the order among equal records does not show. Repeats
    // go first: the parser lists comments in a few runs of source order,
    // merged here. The records are then counted by (kind, text), and only
    // the distinct ones are sorted: a template of many comments that say
    // the same few things sorts a few.
    struct Seen {
      uint64_t start;
      uint64_t end;
      CommentKind kind;
      std::string_view text;
      std::string_view content;  // the record's text
    };
    std::vector<Seen> seen;
    seen.reserve(frame.parsed->tree.comments.size());
    for (const tp::Comment& comment : frame.parsed->tree.comments) {
      PROJECTION_TRY(check(frame.text, comment.token, "comment"));
      PROJECTION_TRY(check_span(frame.text, comment.value, "comment value"));
      const CommentKind kind = comment_kind_of(comment.token.content);
      std::string_view content = source_text(frame.text, comment.token);
      if (kind == CommentKind::Python) {
        if (content.starts_with('#')) content.remove_prefix(1);
        content = vesk::python_formatter::trim_end_unicode_white_space(
            vesk::python_formatter::trim_start_unicode_white_space(content));
      }
      seen.push_back({comment.token.start_index(), comment.token.end_index(), kind, comment.token.content, content});
    }
    stable_sort_runs(seen.begin(), seen.end(), [](const Seen& a, const Seen& b) {
      return std::tie(a.start, a.end, a.kind, a.text) < std::tie(b.start, b.end, b.kind, b.text);
    });
    seen.erase(std::unique(seen.begin(), seen.end(),
                           [](const Seen& a, const Seen& b) {
                             return a.start == b.start && a.end == b.end && a.kind == b.kind && a.text == b.text;
                           }),
               seen.end());
    struct Record {
      CommentKind kind;
      std::string_view content;
      size_t count;
    };
    std::vector<Record> records;
    {
      // Per text, the record of each kind (an index into `records`).
      support::TextViewMap<std::array<size_t, 3>> index;
      index.reserve(seen.size());
      constexpr size_t kNone = static_cast<size_t>(-1);
      for (const Seen& comment : seen) {
        auto [found, added] = index.try_emplace(comment.content, std::array<size_t, 3>{kNone, kNone, kNone});
        size_t& slot = found->second[static_cast<size_t>(comment.kind)];
        if (slot == kNone) {
          slot = records.size();
          records.push_back({comment.kind, comment.content, 0});
        }
        ++records[slot].count;
      }
    }
    std::sort(records.begin(), records.end(), [](const Record& a, const Record& b) {
      return std::tie(a.kind, a.content) < std::tie(b.kind, b.content);
    });
    std::vector<CommentProjection> comments;
    comments.reserve(seen.size());
    for (const Record& record : records) {
      for (size_t i = 0; i < record.count; ++i) comments.push_back({record.kind, record.content});
    }
    out_.documents[frame.index].comments = std::move(comments);
    frames_.pop_back();
    return Done{};
  }

  // One attribute, into `projection` (made in its place in the tag's list);
  // a template-valued one also opens its document, which is projected before
  // the next attribute.
  Result<Done> project_attribute(std::string_view source, std::string_view tag_name, const tp::HtmlAttr& attr,
                                 AttrProjection& projection, std::optional<DocumentFrame>& nested) {
    PROJECTION_TRY(check(source, attr.token, "attribute"));
    PROJECTION_TRY(check(source, attr.key, "attribute key"));
    if (attr.value) PROJECTION_TRY(check(source, *attr.value, "attribute value"));
    if (attr.inner_value) PROJECTION_TRY(check(source, *attr.inner_value, "attribute inner value"));
    projection.key = source_text(source, attr.key);
    projection.kind = attr.kind;
    projection.quote_char = attr.quote_char;
    if (!attr.inner_value) return Done{};
    const auto named = [](std::string_view name, std::string_view lower) { return ascii_equals_ignoring_case(name, lower); };
    const std::string_view key = attr.key.content;
    const std::string_view inner = source_text(source, *attr.inner_value);
    if (named(key, "c-for") || (named(tag_name, "c-for") && named(key, "each"))) {
      // The wrapper is written into one string kept from clause to clause.
      clause_wrapper_.assign("(None for ");
      clause_wrapper_ += inner;
      clause_wrapper_ += "\n)";
      auto value = python_value(clause_wrapper_, "c-for clause", inner);
      if (!value.ok()) return value.error();
      python_attribute_value(*value.value(), projection.value);
    } else if (named(tag_name, "c-fill") && named(key, "data") && attr.fill_data_pattern) {
      const tp::FillDataPattern& pattern = *attr.fill_data_pattern;
      projection.value.kind = AttrValueProjection::Kind::FillData;
      if (pattern.whole) projection.value.whole = pattern.whole->content;
      for (const tp::FillDataField& field : pattern.fields) {
        projection.value.fields.emplace_back(field.source.content, field.target.content);
      }
      if (pattern.rest) projection.value.rest = pattern.rest->content;
    } else if (attr.kind == tp::HtmlAttrKind::Expression || named(key, "#c-key")) {
      auto value = python_value(inner, "attribute expression");
      if (!value.ok()) return value.error();
      python_attribute_value(*value.value(), projection.value);
    } else if (attr.kind == tp::HtmlAttrKind::Template) {
      const FragmentParts parts = split_fragment_value(inner);
      projection.value.kind = AttrValueProjection::Kind::Template;
      projection.value.prefix = parts.prefix;
      projection.value.suffix = parts.suffix;
      projection.value.document = new_document();
      nested = DocumentFrame{parts.body, projection.value.document};
    } else {
      projection.value.kind = AttrValueProjection::Kind::Exact;
      projection.value.text = inner;
    }
    return Done{};
  }

  Result<Done> step_tag(TagFrame& frame) {
    const tp::HtmlStartTag& tag = *frame.tag;
    if (!frame.started) {
      PROJECTION_TRY(check(frame.source, tag.token, "start tag"));
      PROJECTION_TRY(check(frame.source, tag.name, "start tag name"));
      frame.projection.name = source_text(frame.source, tag.name);
      frame.projection.is_self_closing = tag.is_self_closing;
      frame.projection.attrs.reserve(tag.attrs.size());
      frame.started = true;
    }
    while (frame.next < tag.attrs.size()) {
      std::optional<DocumentFrame> nested;
      AttrProjection& attribute = frame.projection.attrs.emplace_back();
      PROJECTION_TRY(project_attribute(frame.source, tag.name.content, tag.attrs[frame.next], attribute, nested));
      ++frame.next;
      if (nested) {
        frames_.emplace_back(std::move(*nested));  // `frame` is not used past this point
        return Done{};
      }
    }
    // A comment lies inside an attribute when one that starts at or before
    // it ends at or after it: with the attributes ordered by start, the
    // largest end among those starting at or before the comment tells.
    const bool attrs_in_order = std::is_sorted(tag.attrs.begin(), tag.attrs.end(), [](const auto& a, const auto& b) {
      return a.token.start_index() < b.token.start_index();
    });
    const bool comments_in_order =
        std::is_sorted(tag.comments.begin(), tag.comments.end(),
                       [](const auto& a, const auto& b) { return a.token.start_index() < b.token.start_index(); });
    std::vector<StartTagItemProjection>& item_order = frame.projection.item_order;
    if (attrs_in_order && comments_in_order) {
      // Both lists in order: one merge, attributes first among equal
      // starts, with the reach of the attributes passed so far.
      item_order.reserve(tag.attrs.size() + tag.comments.size());
      size_t next = 0;
      uint64_t reach = 0;
      for (const tp::Comment& comment : tag.comments) {
        PROJECTION_TRY(check(frame.source, comment.token, "start tag comment"));
        for (; next < tag.attrs.size() && tag.attrs[next].token.start_index() <= comment.token.start_index(); ++next) {
          reach = std::max<uint64_t>(reach, tag.attrs[next].token.end_index());
          item_order.push_back({false, source_text(frame.source, tag.attrs[next].key)});
        }
        if (next > 0 && reach >= comment.token.end_index()) continue;
        item_order.push_back({true, source_text(frame.source, comment.token)});
      }
      for (; next < tag.attrs.size(); ++next) {
        item_order.push_back({false, source_text(frame.source, tag.attrs[next].key)});
      }
    } else {
      std::vector<std::pair<uint64_t, StartTagItemProjection>>& order = order_;
      order.clear();
      order.reserve(tag.attrs.size() + tag.comments.size());
      for (const tp::HtmlAttr& attr : tag.attrs) {
        order.push_back({attr.token.start_index(), {false, source_text(frame.source, attr.key)}});
      }
      // Out of order: by one search per comment (not a pass over the
      // attributes per comment), then a sort.
      std::vector<uint64_t>& reach = reach_;
      if (attrs_in_order && !tag.comments.empty()) {
        reach.clear();
        for (const tp::HtmlAttr& attr : tag.attrs) {
          reach.push_back(std::max<uint64_t>(reach.empty() ? 0 : reach.back(), attr.token.end_index()));
        }
      }
      for (const tp::Comment& comment : tag.comments) {
        PROJECTION_TRY(check(frame.source, comment.token, "start tag comment"));
        bool inside = false;
        if (attrs_in_order) {
          const auto starts_after = std::upper_bound(
              tag.attrs.begin(), tag.attrs.end(), comment.token.start_index(),
              [](uint64_t position, const tp::HtmlAttr& attr) { return position < attr.token.start_index(); });
          const size_t before = static_cast<size_t>(starts_after - tag.attrs.begin());
          inside = before > 0 && reach[before - 1] >= comment.token.end_index();
        } else {
          inside = std::any_of(tag.attrs.begin(), tag.attrs.end(), [&](const tp::HtmlAttr& attr) {
            return attr.token.start_index() <= comment.token.start_index() &&
                   comment.token.end_index() <= attr.token.end_index();
          });
        }
        if (!inside) order.push_back({comment.token.start_index(), {true, source_text(frame.source, comment.token)}});
      }
      stable_sort_unless_sorted(order.begin(), order.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
      frame.projection.item_order.reserve(order.size());
      for (auto& [key, item] : order) frame.projection.item_order.push_back(std::move(item));
    }
    finished_tag_ = std::move(frame.projection);
    frames_.pop_back();
    return Done{};
  }

  Result<Done> step_body(ProjectionFrame& frame) {
    const std::string_view source = frame.source;
    const tp::Template& body = *frame.body;
    switch (frame.stage) {
      case ProjectionFrame::Stage::Start:
        if (!well_formed_span(source, frame.start, frame.end)) {
          return invalid_span("body", frame.start, frame.end, source.size());
        }
        frame.descriptors = spare(spare_descriptors_);
        layout_node(body, frame.parent, control_edges_, frame.descriptors);
        frame.spans = spare(spare_spans_);
        frame.spans.reserve(body.elements.size());
        frame.edges = spare(spare_edges_);
        {
          // Exactly the records the body keeps: blank texts make none, so
          // the list is not copied into a smaller one when the body is done.
          size_t kept = 0;
          for (const tp::TemplateElement& element : body.elements) {
            const auto* text = std::get_if<tp::Text>(&element.value);
            kept += text == nullptr || !is_blank(text->token.content);
          }
          frame.nodes = spare(spare_nodes_);
          frame.nodes.reserve(kept);
          frame.edges.reserve(kept);
        }
        frame.stage = ProjectionFrame::Stage::Elements;
        break;
      case ProjectionFrame::Stage::AfterStartTag: {
        out_.tags[frame.current.tags].start_tag = std::move(finished_tag_);
        const auto& node = tp::as_node(body.elements[frame.next]);
        if (const auto* with_body = std::get_if<tp::NodeWithBody>(&node.value)) {
          const tp::HtmlEndTag& end_tag = with_body->end_tag;
          PROJECTION_TRY(check(source, end_tag.token, "end tag"));
          PROJECTION_TRY(check(source, end_tag.name, "end tag name"));
          std::vector<const tp::Comment*> end_comments;
          for (const tp::Comment& comment : end_tag.comments) end_comments.push_back(&comment);
          stable_sort_unless_sorted(end_comments.begin(), end_comments.end(), [](const tp::Comment* a, const tp::Comment* b) {
            return a->token.start_index() < b->token.start_index();
          });
          EndTagProjection end{source_text(source, end_tag.name), source_text(source, end_tag.token), {}};
          for (const tp::Comment* comment : end_comments) {
            PROJECTION_TRY(check_span(source, comment->token, "end tag comment"));
            end.comments.push_back(comment->token.content);
          }
          out_.tags[frame.current.tags].end_tag = std::move(end);
          const std::string_view name = with_body->start_tag.name.content;
          const uint32_t child = new_body();
          frame.current.body = child;
          frame.stage = ProjectionFrame::Stage::AfterChildBody;
          ProjectionFrame next;
          next.source = source;
          next.body = &with_body->body;
          next.start = with_body->start_tag.token.end_index();
          next.end = end_tag.token.start_index();
          next.context = element_layout_class(name);
          next.formatting = body_run(frame.formatting, node, formatting_search_, nullptr);
          next.parent = name;
          next.comments = frame.comments;
          next.index = child;
          frames_.emplace_back(std::move(next));  // `frame` is not used past this point
          return Done{};
        }
        push_item(frame, frame.current, frame.current_edges);
        ++frame.next;
        frame.stage = ProjectionFrame::Stage::Elements;
        break;
      }
      case ProjectionFrame::Stage::AfterChildBody:
        push_item(frame, frame.current, frame.current_edges);
        ++frame.next;
        frame.stage = ProjectionFrame::Stage::Elements;
        break;
      case ProjectionFrame::Stage::Elements:
        break;
    }
    while (frame.next < body.elements.size()) {
      const tp::TemplateElement& element = body.elements[frame.next];
      const Span span = element_span(element);
      frame.spans.push_back(span);
      ItemEdges edges{span, frame.descriptors[frame.next].leading, frame.descriptors[frame.next].trailing};
      NodeProjection node;
      if (const auto* text = std::get_if<tp::Text>(&element.value)) {
        // A comment's gaps are a block's (layout/body_layout.hpp).
        if (is_html_comment_text(text->token.content)) edges.leading = edges.trailing = EdgeClass::Block;
        PROJECTION_TRY(check(source, text->token, "text"));
        ++frame.next;
        if (is_blank(text->token.content)) continue;
        node.kind = NodeProjection::Kind::Text;
        node.text = source_text(source, text->token);
        push_item(frame, node, edges);
      } else if (const tp::Expr* expr = tp::element_expr(element)) {
        PROJECTION_TRY(check(source, expr->token, "expression"));
        PROJECTION_TRY(check(source, expr->value, "expression value"));
        auto value = python_value(source_text(source, expr->value), "template expression");
        if (!value.ok()) return value.error();
        node.kind = NodeProjection::Kind::Expr;
        node.deferred = value.value();
        push_item(frame, node, edges);
        ++frame.next;
      } else {
        node.kind = NodeProjection::Kind::Node;
        node.tags = new_tags();
        frame.current = node;
        frame.current_edges = edges;
        frame.stage = ProjectionFrame::Stage::AfterStartTag;
        TagFrame tag;
        tag.source = source;
        tag.tag = &tp::node_start_tag(tp::as_node(element));
        frames_.emplace_back(std::move(tag));  // `frame` is not used past this point
        return Done{};
      }
    }
    PROJECTION_TRY(finish_body(frame));
    frames_.pop_back();
    return Done{};
  }

  static void push_item(ProjectionFrame& frame, const NodeProjection& node, const ItemEdges& edges) {
    frame.nodes.push_back(node);
    frame.edges.push_back(edges);
  }

  // Steps 5-10 once every element is an item.
  Result<Done> finish_body(ProjectionFrame& frame) {
    const std::string_view source = frame.source;
    // Template comments standing in this body. Elements and comments each
    // come in source order, so one merge orders them (elements first on a
    // tie, as a stable sort of the elements followed by the comments would).
    std::vector<const tp::Comment*>& loose = loose_;
    frame.comments->loose_comments(frame.spans, frame.start, frame.end, loose);
    // The element spans and layout descriptors are spent: their storage
    // serves the next body.
    give_back(spare_spans_, frame.spans);
    give_back(spare_descriptors_, frame.descriptors);
    for (const tp::Comment* comment : loose) {
      PROJECTION_TRY(check(source, comment->token, "template comment"));
    }
    std::vector<NodeProjection>& nodes = frame.nodes;
    std::vector<ItemEdges>& edges = frame.edges;
    const auto comment_edges = [](const tp::Comment* comment) {
      return ItemEdges{{comment->token.start_index(), comment->token.end_index()}, EdgeClass::Block, EdgeClass::Block};
    };
    const auto comment_node = [&](const tp::Comment* comment) {
      NodeProjection node;
      node.kind = NodeProjection::Kind::TemplateComment;
      node.text = source_text(source, comment->token);
      return node;
    };
    const bool in_order = std::is_sorted(edges.begin(), edges.end(), edges_before) &&
                          std::is_sorted(loose.begin(), loose.end(), [&](const tp::Comment* a, const tp::Comment* b) {
                            return edges_before(comment_edges(a), comment_edges(b));
                          });
    if (!loose.empty() || !in_order) {
      // The items in order: the elements' records are taken over, the comments' are
      // made in their places, each list exactly as long as the body.
      const size_t total = nodes.size() + loose.size();
      std::vector<NodeProjection> ordered_nodes;
      std::vector<ItemEdges> ordered_edges;
      ordered_nodes.reserve(total);
      ordered_edges.reserve(total);
      const auto take = [&](size_t i) {
        if (i < nodes.size()) {
          ordered_nodes.push_back(nodes[i]);
          ordered_edges.push_back(edges[i]);
        } else {
          ordered_nodes.push_back(comment_node(loose[i - nodes.size()]));
          ordered_edges.push_back(comment_edges(loose[i - nodes.size()]));
        }
      };
      if (in_order) {
        size_t i = 0;
        size_t j = 0;
        while (i < nodes.size() || j < loose.size()) {
          if (i == nodes.size() || (j < loose.size() && edges_before(comment_edges(loose[j]), edges[i]))) {
            take(nodes.size() + j++);
          } else {
            take(i++);
          }
        }
      } else {
        // A stable sort of the elements followed by the comments.
        std::vector<uint32_t> order(total);
        for (size_t i = 0; i < total; ++i) order[i] = static_cast<uint32_t>(i);
        const auto edges_of = [&](uint32_t i) { return i < nodes.size() ? edges[i] : comment_edges(loose[i - nodes.size()]); };
        std::stable_sort(order.begin(), order.end(),
                         [&](uint32_t a, uint32_t b) { return edges_before(edges_of(a), edges_of(b)); });
        for (const uint32_t i : order) take(i);
      }
      nodes = std::move(ordered_nodes);
      edges = std::move(ordered_edges);
    }
    uint64_t p = frame.start;
    for (const ItemEdges& item : edges) {
      if (item.span.start < p || item.span.end > frame.end) {
        Error error;
        error.kind = Error::Kind::ItemOrder;
        error.start = item.span.start;
        return error;
      }
      p = item.span.end;
    }
    bool has_inline = false;
    for (const ItemEdges& item : edges) {
      if (item.leading != EdgeClass::Transparent &&
          (item.leading == EdgeClass::Inline || item.trailing == EdgeClass::Inline)) {
        has_inline = true;
      }
    }
    // P and N of every gap: N in one sweep back, P carried along the gaps.
    const size_t n = edges.size();
    std::vector<std::optional<EdgeClass>>& next = next_;
    next.assign(n + 1, std::nullopt);
    for (size_t g = n; g-- > 0;) {
      next[g] = edges[g].leading != EdgeClass::Transparent ? std::optional<EdgeClass>(edges[g].leading) : next[g + 1];
    }
    std::optional<EdgeClass> prev;
    BodyProjection projection;
    projection.first_gap = static_cast<uint32_t>(out_.body_gaps.size());
    projection.gap_count = static_cast<uint32_t>(n + 1);
    for (size_t g = 0; g <= n; ++g) {
      const uint64_t start = g == 0 ? frame.start : edges[g - 1].span.end;
      const uint64_t end = g == n ? frame.end : edges[g].span.start;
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
      std::string_view exact = gap;
      if (frame.context != ElementClass::Inline && frame.context != ElementClass::Verbatim && !has_inline &&
          !frame.formatting.kept) {
        const bool block = frame.context == ElementClass::Block;
        const bool p_block = prev == EdgeClass::Block;
        const bool n_block = next[g] == EdgeClass::Block;
        if (!prev && n_block) structural = block || !gap.empty();
        if (p_block && !next[g]) structural = block || !gap.empty();
        if (p_block && n_block) structural = true;
        if (frame.document && g == n) {
          // The document's end: whether it ends a line is kept, not how.
          structural = has_line_break(gap);
          if (!structural) exact = {};
        } else if (frame.document && g == 0) {
          structural = true;  // whitespace before the first item goes
        } else if (block && n == 0 && has_line_break(gap)) {
          structural = true;  // its end tag goes to its start tag's column
        }
      }
      out_.body_gaps.push_back(structural ? GapProjection{GapProjection::Kind::Structural, {}}
                                           : GapProjection{GapProjection::Kind::Exact, exact});
      if (g < n && edges[g].leading != EdgeClass::Transparent && edges[g].trailing != EdgeClass::Transparent) {
        prev = edges[g].trailing;
      }
    }
    give_back(spare_edges_, edges);
    projection.first_item = static_cast<uint32_t>(out_.body_items.size());
    projection.item_count = static_cast<uint32_t>(nodes.size());
    out_.body_items.insert(out_.body_items.end(), nodes.begin(), nodes.end());
    give_back(spare_nodes_, nodes);
    out_.bodies[frame.index] = projection;
    return Done{};
  }

  Result<const DeferredPython*> python_value(std::string_view text, std::string_view label,
                                            std::optional<std::string_view> clause = std::nullopt) {
    return python_->get(text, label, clause);
  }

  static void python_attribute_value(const DeferredPython& python, AttrValueProjection& value) {
    value.kind = AttrValueProjection::Kind::Python;
    value.comments = python.comments;
    value.deferred = &python;
  }

  // A working list of a body from `pool` (empty, with the room a body done
  // with left in it), and its return once the body is done. The pool holds
  // at most one list per open body, each no longer than a body.
  template <class T>
  static std::vector<T> spare(std::vector<std::vector<T>>& pool) {
    if (pool.empty()) return {};
    std::vector<T> list = std::move(pool.back());
    pool.pop_back();
    return list;
  }
  template <class T>
  static void give_back(std::vector<std::vector<T>>& pool, std::vector<T>& list) {
    list.clear();
    pool.push_back(std::move(list));
    list = std::vector<T>();
  }

  std::vector<std::vector<LayoutDescriptor>> spare_descriptors_;
  FormattingSearch formatting_search_;
  std::vector<std::vector<Span>> spare_spans_;
  std::vector<std::vector<ItemEdges>> spare_edges_;
  std::vector<std::vector<NodeProjection>> spare_nodes_;

  // The span check of a token the plan has checked already (see `run`):
  // a document nested in an attribute is a shorter text.
  Result<Done> check(std::string_view source, const tp::Token& token, std::string_view label) const {
    if (checked_ && source.data() == checked_text_.data() && source.size() == checked_text_.size()) return Done{};
    return check_span(source, token, label);
  }

  bool checked_ = false;
  std::string_view checked_text_;
  std::string clause_wrapper_;
  PythonProjections* python_;
  // Working lists of `finish_body` and of a tag's last step, which each
  // run for one body or tag at a time.
  std::vector<const tp::Comment*> loose_;
  std::vector<std::optional<EdgeClass>> next_;
  std::vector<std::pair<uint64_t, StartTagItemProjection>> order_;
  std::vector<uint64_t> reach_;
  DocumentProjection out_;
  std::vector<Frame> frames_;
  std::vector<std::unique_ptr<ParsedDocument>> parsed_;
  StartTagProjection finished_tag_;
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

namespace {

// `PythonFailed` with the label, for a value that does not parse.
std::optional<ProjectionError> python_failure(const vesk::python_parser::ParseResult& parsed, std::string_view label) {
  if (parsed.ok()) return std::nullopt;
  ProjectionError error;
  error.kind = ProjectionError::Kind::PythonFailed;
  error.label = std::string(label);
  error.message = parsed.error().display();
  return error;
}

// By value, as the layout's proof compares: `'' f'{x}'` and `f'{x}'` are
// one meaning.
std::string comparison_form_of(const vesk::python_parser::ParsedPython& parsed) {
  return vesk::python_ast::debug_comparable_expr(
      vesk::python_ast::ComparableExpr::from_expr_by_value(*parsed.expression()->body));
}

std::vector<std::string> python_comments_of(std::string_view text, const vesk::python_parser::ParsedPython& parsed) {
  std::vector<std::string> comments;
  const auto& tokens = parsed.tokens;
  const auto is_comment = [](const vesk::python_parser::PythonToken& token) {
    return token.kind == vesk::python_parser::PythonTokenKind::Comment;
  };
  if (std::none_of(tokens.begin(), tokens.end(), is_comment)) return comments;
  const std::vector<char> wrapping = wrapping_parentheses(tokens);
  for (size_t i = 0; i < tokens.size(); ++i) {
    if (is_comment(tokens[i])) comments.push_back(project_python_comment(python_comment_place(text, tokens, i, wrapping)));
  }
  return comments;
}

// A value read as the template builder reads it: an expression inside its
// parentheses, a loop clause's wrapper as it stands.
vesk::python_parser::ParseResult read_python_value(std::string_view text, bool clause) {
  return clause ? vesk::python_parser::parse_python_expression(text) : read_template_expression(text);
}

}  // namespace

vesk::formatter::Result<AttrValueProjection, ProjectionError> project_python(std::string_view text,
                                                                             std::string_view label) {
  const vesk::python_parser::ParseResult parsed = read_python_value(text, label == "c-for clause");
  if (auto failure = python_failure(parsed, label)) return *failure;
  AttrValueProjection value;
  value.kind = AttrValueProjection::Kind::Python;
  value.syntax = comparison_form_of(parsed.value());
  value.comments = python_comments_of(text, parsed.value());
  return value;
}

const std::string& DeferredPython::comparison_form() const {
  if (!syntax) {
    const vesk::python_parser::ParseResult parsed = read_python_value(text, clause);
    support::check_invariant(parsed.ok(), "a Python value parsed once fails to parse again");
    syntax = comparison_form_of(parsed.value());
  }
  return *syntax;
}

const std::string& DeferredPython::rendered() const {
  if (!one_line) {
    AttrValueProjection value;
    value.kind = AttrValueProjection::Kind::Python;
    value.syntax = comparison_form();
    value.comments = comments;
    one_line = render_one_line(value);
  }
  return *one_line;
}

vesk::formatter::Result<const DeferredPython*, ProjectionError> PythonProjections::get(
    std::string_view text, std::string_view label, std::optional<std::string_view> clause) {
  // A clause's wrapper is made around it: the clause tells the value. One
  // lookup finds the record or makes its room, filled in place below (a
  // value that fails to parse leaves none).
  const auto [slot, made] = values_.try_emplace(Key{label, clause ? *clause : text});
  DeferredPython& kept = slot->second;
  if (!made) return &kept;
  // The record keeps a clause's wrapper, and views it once in its place.
  if (clause) kept.wrapper = std::string(text);
  kept.clause = clause.has_value();
  kept.text = clause ? std::string_view(kept.wrapper) : text;
  // The values projected here are ones the template parser accepted. A
  // canonical plain line among them parses alone too and holds no comment,
  // so its parse waits for its comparison form, which most values never
  // need.
  if (deferred_) {
    // A loop clause is read in its wrapper "(None for " clause "\n)": a
    // canonical plain clause, without blanks around it, parses there.
    const std::string_view line = clause ? *clause : text;
    PlainLine plain;
    if (lex_plain_line(line, plain) && plain.size > 0 &&
        (!clause || plain.tokens[plain.size - 1].range.end().to_size() == line.size()) &&
        is_canonical_line(line, plain.view(), clause.has_value())) {
      return &kept;
    }
  }
  const vesk::python_parser::ParseResult parsed = read_python_value(text, clause.has_value());
  if (auto failure = python_failure(parsed, label)) {
    values_.erase(slot);
    return *failure;
  }
  kept.comments = python_comments_of(text, parsed.value());
  if (!deferred_) kept.syntax = comparison_form_of(parsed.value());
  return &kept;
}

void settle_python_values(DocumentProjection& projection) {
  for (NodeProjection& node : projection.body_items) {
    if (node.deferred == nullptr) continue;
    projection.settled_texts.push_back(std::make_unique<const std::string>(node.deferred->rendered()));
    node.text = *projection.settled_texts.back();
    node.deferred = nullptr;
  }
  for (TagProjection& tags : projection.tags) {
    for (AttrProjection& attr : tags.start_tag.attrs) {
      if (attr.value.deferred == nullptr) continue;
      attr.value.syntax = attr.value.deferred->comparison_form();
      attr.value.deferred = nullptr;
    }
  }
}

ProjectionResult project_source(std::string_view source, const tp::Template* parsed, PythonProjections* python,
                                bool tokens_checked) {
  if (python != nullptr) return Projector(python).run(source, parsed, tokens_checked);
  PythonProjections own(false);
  ProjectionResult projection = Projector(&own).run(source, parsed);
  if (projection.ok()) settle_python_values(projection.value());
  return projection;
}

#undef PROJECTION_TRY

}  // namespace zarvo::template_formatter
