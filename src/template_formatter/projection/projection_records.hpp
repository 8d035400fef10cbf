// The records of the formatter's contract projection: what formatting must
// leave alone, reduced to a comparable tree, and the error of a
// projection.
//
// A `DocumentProjection` is a flat arena: documents and bodies refer to
// each other by index, so nothing recurses per nesting level (building,
// comparing, rendering and destroying alike). The builder creates records
// in an order fixed by the projected structure alone, so two projections
// are equal exactly when their arenas are equal.
//
// Texts taken from the template (gaps, texts, comments, attribute keys) are
// views of the projected text, which must outlive the projection: a nested
// template's text is a span of its parent's, and every token is checked
// against its span before it is viewed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "template_formatter/source/format_plan.hpp"
#include "template_parser/template_tree.hpp"

namespace zarvo::template_formatter {

struct GapProjection {
  enum class Kind : uint8_t { Exact, Structural };
  Kind kind = Kind::Exact;
  std::string_view text;  // Exact only

  friend bool operator==(const GapProjection&, const GapProjection&) = default;
};

struct CommentProjection {
  CommentKind kind = CommentKind::Template;
  std::string_view content;

  friend bool operator==(const CommentProjection&, const CommentProjection&) = default;
};

// A Python value's projection as the records of the projections that one
// `PythonProjections` serves share it: the value is parsed and its
// comments placed when it is first met; its comparison form and its
// one-line rendering are made only when a comparison of two different
// values or a rendering asks for them. A value written alike in input and
// output is one shared record, equal to itself by identity.
struct DeferredPython {
  // The value as parsed: a view of the projected text, or of `wrapper`.
  std::string_view text;
  // A loop clause's wrapper, made around the clause.
  std::string wrapper;
  // A loop clause's wrapper, read as it stands; any other value is an
  // expression, read as the template builder reads it.
  bool clause = false;
  std::vector<std::string> comments;
  mutable std::optional<std::string> syntax;
  mutable std::optional<std::string> one_line;

  // The comparison form's one-line text, parsed again the first time.
  const std::string& comparison_form() const;
  // `render_one_line` of the value's projection.
  const std::string& rendered() const;
};

// One per attribute, so a tag of many attributes is a list of these: the
// texts taken from the template are views of the projected text, like the
// other records' (no copy per attribute).
struct AttrValueProjection {
  enum class Kind : uint8_t { None, Exact, Template, Python, FillData };
  Kind kind = Kind::None;
  std::string_view text;  // Exact
  // Template: the wrapper with its blanks, and the nested document.
  std::string_view prefix;
  uint32_t document = 0;
  std::string_view suffix;
  // Python: the comparison form's one-line text and the comments.
  std::string syntax;
  std::vector<std::string> comments;
  // FillData.
  std::optional<std::string> whole;
  std::vector<std::pair<std::string, std::string>> fields;
  std::optional<std::string> rest;
  // Python: the shared record whose comparison form stands for `syntax`
  // until the projection is settled (`settle_python_values`).
  const DeferredPython* deferred = nullptr;

  friend bool operator==(const AttrValueProjection& a, const AttrValueProjection& b) {
    if (a.kind != b.kind || a.comments != b.comments) return false;
    if (a.kind == Kind::Python) {
      if (a.deferred != nullptr && a.deferred == b.deferred) return true;
      return (a.deferred != nullptr ? a.deferred->comparison_form() : a.syntax) ==
             (b.deferred != nullptr ? b.deferred->comparison_form() : b.syntax);
    }
    return a.text == b.text && a.prefix == b.prefix && a.document == b.document && a.suffix == b.suffix &&
           a.syntax == b.syntax && a.whole == b.whole && a.fields == b.fields && a.rest == b.rest;
  }
};

struct AttrProjection {
  std::string_view key;
  template_parser::HtmlAttrKind kind = template_parser::HtmlAttrKind::Static;
  std::optional<char32_t> quote_char;
  AttrValueProjection value;

  friend bool operator==(const AttrProjection&, const AttrProjection&) = default;
};

struct StartTagItemProjection {
  bool is_comment = false;  // Comment, else Attr
  std::string_view text;

  friend bool operator==(const StartTagItemProjection&, const StartTagItemProjection&) = default;
};

struct StartTagProjection {
  std::string_view name;
  std::vector<AttrProjection> attrs;
  bool is_self_closing = false;
  std::vector<StartTagItemProjection> item_order;

  friend bool operator==(const StartTagProjection&, const StartTagProjection&) = default;
};

struct EndTagProjection {
  std::string_view name;
  std::string_view source;
  std::vector<std::string> comments;

  friend bool operator==(const EndTagProjection&, const EndTagProjection&) = default;
};

// A node's tags, kept beside the bodies so that the far more numerous
// texts, expressions and comments stay small.
struct TagProjection {
  StartTagProjection start_tag;
  std::optional<EndTagProjection> end_tag;

  friend bool operator==(const TagProjection&, const TagProjection&) = default;
};

// The kind sits after `body`, in what would be its padding: 40 bytes a
// node, and a body of many comments is a list of these.
struct NodeProjection {
  enum class Kind : uint8_t { Node, Expr, Text, TemplateComment };
  // Expr (once settled, kept by the projection), Text, TemplateComment.
  std::string_view text;
  uint32_t tags = 0;  // Node: its record in `DocumentProjection::tags`
  std::optional<uint32_t> body;
  Kind kind = Kind::Node;
  // Expr: the shared record whose rendering stands for `text` until the
  // projection is settled (`settle_python_values`).
  const DeferredPython* deferred = nullptr;

  friend bool operator==(const NodeProjection& a, const NodeProjection& b) {
    if (a.kind != b.kind || a.tags != b.tags || a.body != b.body) return false;
    if (a.deferred != nullptr && a.deferred == b.deferred) return true;
    return (a.deferred != nullptr ? a.deferred->rendered() : a.text) ==
           (b.deferred != nullptr ? b.deferred->rendered() : b.text);
  }
};

// A run of consecutive records of a block list: what a body's items or gaps
// are (a plain pair of iterators, walked and indexed).
template <class Record>
struct BlockSlice {
  using Iterator = typename std::deque<Record>::const_iterator;
  Iterator first;
  Iterator last;

  Iterator begin() const { return first; }
  Iterator end() const { return last; }
  std::size_t size() const { return static_cast<std::size_t>(last - first); }
  const Record& operator[](std::size_t index) const { return first[static_cast<std::ptrdiff_t>(index)]; }
};

// A body's items and gaps are ranges of its projection's `body_items` and
// `body_gaps`, which a body joins all at once when it is done: a page of
// small elements holds no list of its own per body.
struct BodyProjection {
  uint32_t first_item = 0;
  uint32_t item_count = 0;
  uint32_t first_gap = 0;
  uint32_t gap_count = 0;

  friend bool operator==(const BodyProjection&, const BodyProjection&) = default;
};

struct DocumentRecord {
  uint32_t body = 0;
  std::vector<CommentProjection> comments;

  friend bool operator==(const DocumentRecord&, const DocumentRecord&) = default;
};

// documents[0] is the projected text itself.
struct DocumentProjection {
  std::vector<DocumentRecord> documents;
  std::vector<BodyProjection> bodies;
  std::vector<TagProjection> tags;
  // The items and gaps of every body, body after body in the order they
  // were done (an order fixed by the projected structure, as the records').
  // In blocks: they grow without copies, and hold no room to spare.
  std::deque<NodeProjection> body_items;
  std::deque<GapProjection> body_gaps;
  // The renderings of settled Python expressions that `NodeProjection::text`
  // views; each in a box of its own, so moving the projection keeps them.
  std::vector<std::unique_ptr<const std::string>> settled_texts;

  BlockSlice<NodeProjection> items(const BodyProjection& body) const {
    const auto first = body_items.begin() + body.first_item;
    return {first, first + body.item_count};
  }
  BlockSlice<GapProjection> gaps(const BodyProjection& body) const {
    const auto first = body_gaps.begin() + body.first_gap;
    return {first, first + body.gap_count};
  }

  friend bool operator==(const DocumentProjection& a, const DocumentProjection& b) {
    return a.documents == b.documents && a.bodies == b.bodies && a.tags == b.tags && a.body_items == b.body_items &&
           a.body_gaps == b.body_gaps;
  }
};

bool projection_equal(const DocumentProjection& a, const DocumentProjection& b);

struct ProjectionError {
  enum class Kind : uint8_t { ParseFailed, InvalidSpan, SpanMismatch, ItemOrder, UnclaimedGap, Changed, PythonFailed };
  Kind kind = Kind::ParseFailed;
  std::string message;  // ParseFailed, PythonFailed
  std::string label;    // InvalidSpan, SpanMismatch, PythonFailed
  uint64_t start = 0;   // also `at` of ItemOrder
  uint64_t end = 0;
  uint64_t source_len = 0;
  std::string before;  // Changed
  std::string after;
};

std::string projection_error_display(const ProjectionError& error);

}  // namespace zarvo::template_formatter
