// `FormatPlan`: everything one reading of a parsed template decides. All
// positions are byte offsets into the root document, also for records that
// come from templates nested in attribute values.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "template_formatter/source_edits.hpp"
#include "template_formatter/span.hpp"

namespace zarvo::template_formatter {

// One attribute or template comment inside a start tag.
struct StartTagItem {
  enum class Kind : uint8_t { Attribute, Comment };
  Kind kind = Kind::Attribute;
  // The whole attribute or comment.
  Span span;
  // Attributes only: the name, and the value with its quotes.
  Span key_span;
  std::optional<Span> value_span;

  friend bool operator==(const StartTagItem&, const StartTagItem&) = default;
};

// Where a tag or expression that begins its parent's body takes its
// indentation from: the parent's start tag, found by its layout when it has
// one, or by its record as a tag kept as written (`PlanState::inline_tags`),
// else by the parent's column.
struct LayoutAnchor {
  // At the root of a template nested in an attribute value, whose levels
  // count from the line its attribute stands on: `host_offset` columns
  // past that line's indentation, once the host's layout is chosen (the
  // host's `TagLayout` by its index); without a host, the column the walk
  // gave.
  bool fixed = false;
  bool body_start = false;
  std::optional<uint32_t> parent_layout;
  uint64_t parent_column = 0;
  std::optional<uint32_t> parent_inline;
  std::optional<uint32_t> host_layout;
  uint64_t host_offset = 0;

  friend bool operator==(const LayoutAnchor&, const LayoutAnchor&) = default;
};

struct TagLayout {
  // The end tag, when it begins right where the start tag ends.
  std::optional<Span> empty_body_end_tag;
  std::vector<StartTagItem> items;
  Span tag_span;
  Span name_span;
  // ">" or "/>".
  Span close_span;
  // The tag's column in the pass's output: after the pass's line breaks
  // and the layout of whatever stands before it on its line.
  uint64_t column = 0;
  // The column a broken layout indents from: its items at `indent` + 2,
  // its closing part at `indent`. The indentation of the tag's line, or
  // the parent's for a tag that begins its parent's body.
  uint64_t indent = 0;
  // Whether the broken layout was chosen for `column`, once the plan's
  // lines are laid out; none where it could not be read (the pass reads
  // it again and reports why).
  std::optional<bool> broken;
  // The text holds every gap of that layout as it writes it: a pass over
  // the text leaves the tag as it stands.
  bool written = false;
  // The characters the indentation of the tag's line begins with, up to
  // its last tab (a span of the planned text); none for a line indented
  // with spaces alone. The lines a broken layout adds begin with them.
  std::optional<Span> lead;
  LayoutAnchor anchor;

  friend bool operator==(const TagLayout&, const TagLayout&) = default;
};

struct LineBreak {
  uint64_t start = 0;
  uint64_t end = 0;
  uint64_t indent = 0;
  // In the body of a laid-out tag: that tag's layout, and whether the
  // break goes before its end tag (at the tag's indentation) or before an
  // item (2 further). The indentation then follows where the tag's layout
  // puts it in the pass's output.
  static constexpr uint32_t kNoOwner = UINT32_MAX;
  uint32_t owner = kNoOwner;
  bool closing = false;
  // At the root of a template nested in an attribute value: the layout of
  // the tag that holds it, and the break's indentation past the
  // indentation of the line the attribute stands on.
  uint32_t host = kNoOwner;
  uint64_t host_offset = 0;
  // Before the end tag of a block body of blanks: the end tag goes at the
  // indentation of the line its start tag ends on, in its characters.
  bool line_indent = false;
  // The characters the indentation begins with (a span of the planned
  // text: that of a line indented with tabs), spaces making up the rest
  // of `indent`; none for `indent` spaces.
  std::optional<Span> indent_text = std::nullopt;

  friend bool operator==(const LineBreak&, const LineBreak&) = default;
};

enum class EmbeddedLanguage : uint8_t { JavaScript = 0, Css = 1, Other = 2 };
enum class EmbeddedContext : uint8_t { Script = 0, Style = 1 };

struct EmbeddedRegion {
  uint64_t start = 0;
  uint64_t end = 0;
  uint64_t indent = 0;
  EmbeddedLanguage language = EmbeddedLanguage::Other;
  EmbeddedContext context = EmbeddedContext::Script;
  bool has_template_syntax = false;
  // Where the element's start tag begins.
  uint64_t tag_start = 0;

  friend bool operator==(const EmbeddedRegion&, const EmbeddedRegion&) = default;
};

enum class CommentKind : uint8_t { Template = 0, Html = 1, Python = 2 };

enum class CommentAssociation : uint8_t {
  Pending = 0,
  Html = 1,
  Python = 2,
  BodyLeading = 3,
  BodyTrailing = 4,
  BodyDangling = 5,
  TagLeading = 6,
  TagTrailing = 7,
  TagDangling = 8,
  EndTag = 9,
  AttributeValue = 10,
};

// Offsets are 32-bit: a plan is built from a parsed template, and the
// parser takes texts below 4 GiB. A template of many comments holds one key
// and one record per comment, so both stay small.
struct CommentKey {
  uint32_t start = 0;
  uint32_t end = 0;
  CommentKind kind = CommentKind::Template;

  CommentKey() = default;
  CommentKey(uint64_t start_index, uint64_t end_index, CommentKind comment_kind)
      : start(static_cast<uint32_t>(start_index)), end(static_cast<uint32_t>(end_index)), kind(comment_kind) {}

  friend bool operator==(const CommentKey&, const CommentKey&) = default;
  friend bool operator<(const CommentKey& left, const CommentKey& right) {
    return std::tie(left.start, left.end, left.kind) < std::tie(right.start, right.end, right.kind);
  }
};

// A comment's text is not kept: it is the key's span of the planned text
// (the plan checks every listed comment against it).
struct CommentRecord {
  CommentKind kind = CommentKind::Template;
  CommentAssociation association = CommentAssociation::Pending;
  bool has_owner = false;
  bool has_anchor = false;
  uint32_t owner_start = 0;
  uint32_t owner_end = 0;
  uint32_t anchor_start = 0;
  uint32_t anchor_end = 0;

  std::optional<Span> owner() const {
    return has_owner ? std::optional<Span>(Span{owner_start, owner_end}) : std::nullopt;
  }
  std::optional<Span> anchor() const {
    return has_anchor ? std::optional<Span>(Span{anchor_start, anchor_end}) : std::nullopt;
  }
  void set_owner(std::optional<Span> span) {
    has_owner = span.has_value();
    owner_start = has_owner ? static_cast<uint32_t>(span->start) : 0;
    owner_end = has_owner ? static_cast<uint32_t>(span->end) : 0;
  }
  void set_anchor(std::optional<Span> span) {
    has_anchor = span.has_value();
    anchor_start = has_anchor ? static_cast<uint32_t>(span->start) : 0;
    anchor_end = has_anchor ? static_cast<uint32_t>(span->end) : 0;
  }

  friend bool operator==(const CommentRecord&, const CommentRecord&) = default;
};

// The text of an inventory entry, read from the text its plan was built from.
inline std::string_view comment_text(std::string_view planned_text, const CommentKey& key) {
  return planned_text.substr(key.start, key.end - key.start);
}

// "{#" gives Template, else "<!--" gives Html, else Python.
CommentKind comment_kind_of(std::string_view text);

struct FormatPlan {
  std::vector<TagLayout> tag_layouts;
  std::vector<LineBreak> line_breaks;
  std::vector<SourceEdit> edits;
  std::vector<ProtectedRange> protected_ranges;
  std::vector<EmbeddedRegion> embedded_regions;
  // The bodies of verbatim elements, as spans of the planned document
  // (read them with the text the plan was built from).
  std::vector<Span> verbatim_bodies;
  // Sorted by key, each key once, so every reading is deterministic. One
  // flat list: a template of many comments reads it in memory order.
  std::vector<std::pair<CommentKey, CommentRecord>> comment_inventory;
};

// The inventory record of `key`, or null.
CommentRecord* find_comment_record(FormatPlan& plan, const CommentKey& key);

// Sorted by start then end, folding each range that starts at or before the
// previous end into it.
std::vector<ProtectedRange> merge_protected_ranges(std::vector<ProtectedRange> ranges);

}  // namespace zarvo::template_formatter
