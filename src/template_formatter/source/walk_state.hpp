// What the source walk carries: the per-call context of one body, the
// state shared by the whole plan under construction, and the working data
// of one body.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "template_formatter/comments/comment_index.hpp"
#include "template_formatter/layout/formatting_runs.hpp"
#include "template_formatter/layout/layout_classes.hpp"
#include "template_formatter/newline/newline.hpp"
#include "template_formatter/source/format_plan.hpp"
#include "template_formatter/source_edits.hpp"
#include "template_formatter/suppression/recorded_ranges.hpp"
#include "template_parser/template_tree.hpp"

namespace zarvo::template_formatter {

class ContentCache;

// Passed down, never changed by the callee.
struct WalkContext {
  std::optional<uint64_t> indent;
  std::optional<uint64_t> closing_indent;
  // The root document: every plan position, column and slice refers to it.
  std::string_view outer_source;
  // The text of this walk: the root document or a nested template's text.
  std::string_view source;
  const CommentIndex* comments = nullptr;
  // Offset of `source` in `outer_source`.
  uint64_t base = 0;
  // A copy of `outer_source` (the same bytes, elsewhere) whose bytes the
  // tree's tokens view, or null: a token viewing it at its own span matches
  // the text without a comparison.
  const char* viewed_copy = nullptr;
  bool layout = true;
  bool format_content = true;
  // The elements open around this body that a start tag may close
  // (layout/formatting_runs.hpp): inside one closed early, no gap breaks.
  FormattingRun formatting;
  WorkCounter* work = nullptr;
  // In a template nested in an attribute value: the host tag's layout,
  // whose choice gives the line the attribute stands on, and the column the
  // walk takes for that line's indentation until then (`indent` and
  // `closing_indent` count from it).
  std::optional<uint32_t> host_layout;
  uint64_t host_line = 0;
};

struct ParentTag {
  std::string_view name;
  uint64_t column = 0;
  // `element_layout_class` of the name.
  ElementClass layout_class = ElementClass::Inline;
  // The index of the parent's `TagLayout` in the plan, when it has one.
  std::optional<uint32_t> layout;
  // The index of the parent's `InlineTag`, when it is kept as written.
  std::optional<uint32_t> inline_tag;
};

// The anchor of a tag or an expression that begins the body of `parent`.
inline LayoutAnchor body_start_anchor(const ParentTag& parent) {
  LayoutAnchor anchor;
  anchor.body_start = true;
  anchor.parent_layout = parent.layout;
  anchor.parent_column = parent.column;
  anchor.parent_inline = parent.inline_tag;
  return anchor;
}

// A `{{ ... }}` expression whose layout waits until the plan's lines are
// laid out (layout/line_layout.hpp): its column and the width left on its
// line are those of the pass's output.
struct PendingExpression {
  // The expression token's span, plus base.
  uint64_t start = 0;
  uint64_t end = 0;
  std::string_view value;
  // Written across lines: it keeps the block form.
  bool force_block = false;
  LayoutAnchor anchor;
};

// A start tag of a body laid out inline, which keeps its whitespace as
// written. Its Python-valued attributes, and the tags and expressions that
// begin its body, follow where the pass's output puts it
// (layout/line_layout.hpp).
struct InlineTag {
  // The start of the tag, plus base.
  uint64_t start = 0;
  LayoutAnchor anchor;
  // Set by the line sweep: the indentation the tag's line has in the
  // pass's output (its parent's, when it begins its parent's body), and
  // the number of that line among the output's.
  uint64_t indent = 0;
  uint64_t line = 0;
  // The characters that indentation begins with, up to its last tab.
  std::optional<Span> lead;
};

// A Python-valued attribute of an `InlineTag`: laid out where it stands in
// the pass's output.
struct InlineValue {
  // The value inside its quotes, plus base.
  uint64_t start = 0;
  uint64_t end = 0;
  uint32_t tag = 0;
  const template_parser::HtmlStartTag* start_tag = nullptr;
  const template_parser::HtmlAttr* attr = nullptr;
  // Whether a layout may break it. One that none breaks (a dotted name) is
  // no place where its line could end; its layout is its text less its
  // `blanks`.
  bool breakable = true;
  uint64_t blanks = 0;
};

// A template nested in an attribute value, parsed by the walk. Its tree
// lives as long as the plan's state: the line sweep lays out its tags and
// their Python values as it does the document's.
struct NestedTemplate {
  NestedTemplate(template_parser::Template parsed, WorkCounter* work)
      : tree(std::move(parsed)), comments(tree.comments, work) {}

  template_parser::Template tree;
  CommentIndex comments;
};

// Shared by every body of one plan.
struct PlanState {
  PlanState(FormatPlan& plan, std::string_view document, ContentCache& content, WorkCounter* work = nullptr)
      : plan(plan),
        content(content),
        work(work),
        ranges(plan.protected_ranges, document.size(), work),
        lines(document, work),
        newline(document_newline(document)),
        planned_size(document.size()),
        size_limit(output_size_limit(document.size())) {
    control_edges.work = work;
  }

  FormatPlan& plan;
  // The Python re-layouts of the run this plan belongs to.
  ContentCache& content;
  WorkCounter* work;
  RecordedRanges ranges;
  LineIndex lines;
  // The root document's line ending.
  std::string_view newline;
  ControlEdgeCache control_edges;
  // The document's size once the ready replacements are applied, which the
  // content edits may not push past the limit of a pass.
  uint64_t planned_size;
  uint64_t size_limit;
  // The index of the inventory record claimed last, if any.
  std::optional<size_t> last_claimed;
  // The start tags whose Python-valued attributes are laid out with their
  // layout (at its indentation), once the walk is done: the layout's
  // index, the tag and the base of its positions; in layout order.
  struct TagContent {
    uint32_t layout = 0;
    const template_parser::HtmlStartTag* tag = nullptr;
    uint64_t base = 0;
  };
  std::vector<TagContent> tag_contents;
  // The expressions to lay out once the walk is done, in text order.
  std::vector<PendingExpression> expressions;
  // The start tags kept as written, and their Python-valued attributes,
  // in text order.
  std::vector<InlineTag> inline_tags;
  std::vector<InlineValue> inline_values;
  // The script and style bodies whose start tags are laid out: the
  // region's index and its tag's start. A region's indentation is its
  // tag's column in the output, which the line sweep finds.
  std::vector<std::pair<size_t, uint64_t>> laid_out_regions;
  // The trees of the templates nested in attribute values, which the
  // records above point into.
  std::vector<std::unique_ptr<NestedTemplate>> nested_templates;
  // The records of comments the parser did not list (see
  // `UnlistedComments`), merged into the inventory once the walk is done.
  std::map<CommentKey, CommentRecord> unlisted;
};

// One element of a body as the walk sees it. What the body's passes ask of
// an element is read from the tree once, when the body is opened, so that
// they run over this list alone.
struct BodyElement {
  const template_parser::TemplateElement* element = nullptr;
  // In the walk's own text (add `base` for the plan).
  Span span;
  bool enabled = true;
  // A text of markup whitespace only.
  bool blank_text = false;
  // A node (an element with tags), not a text or an expression.
  bool is_node = false;
};

Span element_span(const template_parser::TemplateElement& element);

}  // namespace zarvo::template_formatter
