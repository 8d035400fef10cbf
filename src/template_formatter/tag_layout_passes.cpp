#include "template_formatter/tag_layout_passes.hpp"

#include <algorithm>
#include <cstring>
#include <vector>

#include <fmt/format.h>

#include "template_formatter/content/content_cache.hpp"
#include "template_formatter/content/content_formatting.hpp"
#include "template_formatter/layout/layout_classes.hpp"
#include "template_formatter/newline/newline.hpp"
#include "template_formatter/source_edits.hpp"
#include "template_formatter/tag_layout_edits.hpp"

namespace zarvo::template_formatter {
namespace tp = template_parser;
namespace {

// Characters of a text, and those after its last "\n" or "\r".
struct LineMeasure {
  uint64_t characters = 0;
  bool line_end = false;
  uint64_t after_line_end = 0;
  // The characters before its first "\n" or "\r" (all without one).
  uint64_t before_line_end = 0;
};

LineMeasure measure(std::string_view text) {
  LineMeasure out;
  const void* last_feed = memrchr(text.data(), '\n', text.size());
  const void* last_return = memrchr(text.data(), '\r', text.size());
  const char* last = std::max(static_cast<const char*>(last_feed), static_cast<const char*>(last_return));
  if (last == nullptr) {
    out.characters = count_characters(text);
    out.before_line_end = out.characters;
    return out;
  }
  const size_t after = static_cast<size_t>(last - text.data()) + 1;
  out.line_end = true;
  out.before_line_end = count_characters(text.substr(0, text.find_first_of("\r\n")));
  out.after_line_end = count_characters(text.substr(after));
  out.characters = count_characters(text.substr(0, after)) + out.after_line_end;
  return out;
}

// `first` followed by `second`.
LineMeasure joined(const LineMeasure& first, const LineMeasure& second) {
  LineMeasure out;
  out.characters = first.characters + second.characters;
  out.line_end = first.line_end || second.line_end;
  out.after_line_end = second.line_end ? second.after_line_end : first.after_line_end + second.characters;
  out.before_line_end = first.line_end ? first.before_line_end : first.characters + second.before_line_end;
  return out;
}

// What a gap holds: the document newline or nothing, then spaces. Every
// layout writes its gaps in this form.
struct GapText {
  bool line_end = false;
  uint64_t spaces = 0;

  friend bool operator==(const GapText&, const GapText&) = default;
};

struct Gap {
  uint64_t start = 0;
  uint64_t end = 0;
  GapText text;
  // The tag that writes it.
  uint32_t tag = 0;
  // A Python value of the tag (`Replay::values_`), whose text its layout at
  // the tag's column writes; otherwise a layout gap, the last of its tag
  // when `closing`.
  std::optional<uint32_t> value;
  // An expression of a body (`Replay::expressions_`), whose text its layout
  // at its column and the width left on its line writes.
  std::optional<uint32_t> expression;
  bool closing = false;
  // Touched by a protected range: the loop drops its edits, so it keeps
  // its text.
  bool frozen = false;
  // The pass that changed it last, and its size before that change.
  uint64_t changed_in = 0;
  uint64_t size_before = 0;
};

struct Tag {
  uint64_t planned_column = 0;
  uint64_t column = 0;
  // The flat width less the column.
  uint64_t width = 0;
  // Broken whatever its column (an item with a line break, or a long item
  // among several).
  bool forced = false;
  // What `forced` is made of apart from its Python values, and how many
  // items it has.
  bool fixed_line_break = false;
  bool fixed_long_item = false;
  uint64_t items = 0;
  uint32_t first_value = 0;
  uint32_t value_count = 0;
  // A space stays before "/>" after an unquoted value.
  bool closing_space = false;
  // Line breaks lie inside its element, and their indentation follows its
  // column.
  bool holds_line_breaks = false;
  bool broken = false;
  // The fixed text that holds the tag's start, and the characters from
  // that text's start (or its last line end, `own_line`) to the tag.
  uint32_t piece = 0;
  bool own_line = false;
  uint64_t offset = 0;
  uint32_t first_gap = 0;
  uint32_t gap_count = 0;
  uint64_t marked_in = 0;
};

bool is_name_start(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; }
bool is_name_char(char c) { return is_name_start(c) || (c >= '0' && c <= '9'); }

// One plain ASCII name, or a chain of them joined by dots (`user.admin`),
// between blanks: the Python formatter writes such a value as it stands at
// every width (an attribute chain without calls has no place to break), so
// its layout does not depend on its column.
bool is_plain_name(std::string_view text) {
  const size_t first = text.find_first_not_of(" \t");
  if (first == std::string_view::npos) return false;
  const size_t last = text.find_last_not_of(" \t");
  const std::string_view chain = text.substr(first, last - first + 1);
  bool at_name_start = true;
  for (const char c : chain) {
    if (at_name_start) {
      if (!is_name_start(c)) return false;
      at_name_start = false;
    } else if (c == '.') {
      at_name_start = true;
    } else if (!is_name_char(c)) {
      return false;
    }
  }
  return !at_name_start;
}

// A Python-valued attribute of a start tag: the plan writes its layout at
// the tag's column, which may change with it.
struct ValueSite {
  const tp::HtmlStartTag* tag = nullptr;
  const tp::HtmlAttr* attr = nullptr;
};

// A start tag's extent: from its "<" to the end of its element, and its
// values ([first_value, first_value + value_count) of `TreeReading::values`).
struct NodeExtent {
  uint64_t start = 0;
  uint64_t end = 0;
  uint32_t first_value = 0;
  uint32_t value_count = 0;
};

// A Python value whose layout could change with its place: an expression
// (with its column and the width left on its line, [start, end)), or what
// follows a tag's column (its Python attributes, or an expression at the
// start of its body: `end` absent).
struct PythonSite {
  uint64_t start = 0;
  std::optional<uint64_t> end;
};

// An expression of a body laid out again wherever it moves, and the start
// of the tag whose body it begins (it is indented to that tag's column).
struct ExpressionSite {
  const tp::Expr* expr = nullptr;
  std::optional<uint64_t> owner;
};

struct TreeReading {
  std::vector<NodeExtent> nodes;
  std::vector<PythonSite> sites;
  std::vector<ValueSite> values;
  std::vector<ExpressionSite> expressions;
};

// The nodes of the tree in document order and the places of the Python
// values that are not plain names or attribute chains of them (those are
// laid out alike at every width); none when a nested template could move
// with a column. With `values`, a start tag's Python-valued attributes are
// value sites, laid out again wherever the tag moves; without, a tag with
// one is a site that ends the replay where it moves (as are data bindings).
std::optional<TreeReading> read_tree(const tp::Template& tree, WorkCounter* work, bool values) {
  TreeReading out;
  struct Frame {
    const tp::Template* body;
    size_t index;
    // The body's start and its owner's start tag, for an expression that
    // begins the body (laid out at the owner's column).
    uint64_t body_start;
    std::optional<uint64_t> owner;
  };
  std::vector<Frame> stack{{&tree, 0, 0, std::nullopt}};
  while (!stack.empty()) {
    Frame& frame = stack.back();
    if (frame.index == frame.body->elements.size()) {
      stack.pop_back();
      continue;
    }
    const tp::TemplateElement& element = frame.body->elements[frame.index++];
    count_work(work, 1);
    if (const tp::Expr* expr = tp::element_expr(element)) {
      if (has_line_break(expr->token.content) || !is_plain_name(expr->value.content)) {
        const bool body_start = frame.owner && expr->token.start_index() == frame.body_start;
        if (values) {
          out.expressions.push_back({expr, body_start ? frame.owner : std::nullopt});
        } else {
          out.sites.push_back({expr->token.start_index(), expr->token.end_index()});
          if (body_start) out.sites.push_back({*frame.owner, {}});
        }
      }
      continue;
    }
    const tp::Node* node = tp::element_node(element);
    if (node == nullptr) continue;
    const auto* with_body = std::get_if<tp::NodeWithBody>(&node->value);
    const tp::HtmlStartTag& tag =
        with_body != nullptr ? with_body->start_tag : std::get<tp::NodeSelfClosing>(node->value).start_tag;
    bool moving_values = false;
    const auto first_value = static_cast<uint32_t>(out.values.size());
    for (const tp::HtmlAttr& attr : tag.attrs) {
      if (!attr.inner_value) continue;
      if (attr.kind == tp::HtmlAttrKind::Template) return std::nullopt;
      const std::string_view key = attr.key.content;
      const bool python_key = ascii_equals_ignoring_case(key, "c-for") || ascii_equals_ignoring_case(key, "each") ||
                              ascii_equals_ignoring_case(key, "data") || ascii_equals_ignoring_case(key, "#c-key");
      if (attr.fill_data_pattern) {
        moving_values = true;
      } else if ((attr.kind != tp::HtmlAttrKind::Static || python_key) && !is_plain_name(attr.inner_value->content)) {
        if (values) {
          out.values.push_back({&tag, &attr});
        } else {
          moving_values = true;
        }
      }
    }
    const uint64_t start = tag.token.start_index();
    if (moving_values) out.sites.push_back({start, {}});
    const uint64_t end = with_body != nullptr ? with_body->end_tag.token.end_index() : tag.token.end_index();
    out.nodes.push_back({start, end, first_value, static_cast<uint32_t>(out.values.size()) - first_value});
    if (with_body != nullptr) stack.push_back({&with_body->body, 0, tag.token.end_index(), start});
  }
  return out;
}

// An expression of a body as the text holds it now: as first read (`raw`,
// its token), or, once a pass wrote it, its layout rendered at `indent`
// (kept unrendered: a block's lines are indented when the text is written).
struct ExpressionValue {
  ExpressionSite site;
  std::string_view raw;
  std::optional<TextWithStringLines> layout;
  uint64_t indent = 0;
  bool block = false;
  // The layout as the value between its delimiters at indentation 0: what
  // its next layout is asked about.
  std::string question;
  // A block's lines, those indented, and their bytes and characters; a
  // one-line rendering is kept whole.
  uint64_t lines = 0;
  uint64_t indented = 0;
  uint64_t line_bytes = 0;
  uint64_t line_characters = 0;
  std::string one_line;
  std::optional<uint32_t> owner;
  LineMeasure measure;
  uint64_t bytes = 0;
  uint32_t gap = 0;
  uint64_t dirty_in = 0;
};

// A Python value of a tag, as the text holds it now: as first read
// (`raw`), or, once a pass wrote it, a layout whose lines after the first
// are indented to `column` (kept unindented, so a value that moves costs
// its layout's size, not its indentation's).
struct Value {
  ValueSite site;
  std::string raw;
  std::optional<TextWithStringLines> layout;
  uint64_t column = 0;
  // The layout indented to column 0: what its next layout is asked about
  // (the indentation inside the value's brackets does not change it).
  std::string question;
  // The layout's line ends, the lines indented, its bytes and characters
  // without the line ends, its last line's characters and whether that
  // line is indented.
  uint64_t line_ends = 0;
  uint64_t indented = 0;
  uint64_t bytes_without_ends = 0;
  uint64_t characters_without_ends = 0;
  uint64_t last_line_characters = 0;
  bool last_indented = false;
  // The text's measure and size at its column.
  LineMeasure measure;
  uint64_t bytes = 0;
  // The characters of its item other than the value (key, "=", quotes).
  uint64_t other_characters = 0;
  // The value is a gap (its span) and changed in some pass.
  uint32_t gap = 0;
};

// The replay's model of the text: the fixed pieces between the gaps, the
// gaps, and the tags that write them.
class Replay {
 public:
  Replay(std::string_view text, std::string_view newline, uint64_t budget, uint64_t size_limit, WorkCounter* work,
         ContentCache* content)
      : text_(text),
        newline_(newline),
        budget_(budget),
        size_limit_(size_limit),
        work_(work),
        content_(content),
        size_(text.size()) {}

  // Reads the plan's tag layouts; false when the model would not hold.
  bool read(const FormatPlan& plan, const TreeReading& tree, const MergedRanges& protected_ranges);
  // Whether no replayed pass could be refused (see `sweep`).
  bool sweep_is_safe(uint64_t changing_passes) const;
  // The settled layouts in one left-to-right sweep, each tag decided once
  // at its final column; false when that changes nothing.
  bool sweep();
  TagLayoutPasses run(uint64_t changing_passes, bool allow_sweep);

 private:
  GapText wanted(const Tag& tag, const Gap& gap) const {
    if (!tag.broken) return {false, gap.closing ? (tag.closing_space ? 1u : 0u) : 1u};
    return {true, gap.closing ? tag.column : tag.column + 2};
  }
  uint64_t gap_size(const GapText& gap) const { return (gap.line_end ? newline_.size() : 0) + gap.spaces; }
  uint64_t gap_size(const Gap& gap) const {
    if (gap.expression) return expressions_[*gap.expression].bytes;
    return gap.value ? values_[*gap.value].bytes : gap_size(gap.text);
  }
  const LineMeasure* gap_measure(const Gap& gap) const {
    if (gap.expression) return &expressions_[*gap.expression].measure;
    if (gap.value) return &values_[*gap.value].measure;
    return nullptr;
  }
  // The column where gap `index` starts.
  uint64_t column_before_gap(uint32_t index) const {
    const LineMeasure& piece = pieces_[index];
    return piece.line_end ? piece.after_line_end : piece_columns_[index] + piece.characters;
  }
  // The characters from the end of gap `index` to the end of its line, or
  // `cap` when there are at least that many.
  uint64_t suffix_after_gap(uint32_t index, uint64_t cap) const;
  void set_expression(ExpressionValue& expression, TextWithStringLines layout, uint64_t indent, bool block) const;
  // Lays out the expressions marked for this pass on the text it starts
  // from; false where a layout cannot be told here.
  bool lay_out_expressions(uint64_t pass);
  void write_expressions(uint64_t pass);
  void mark_expression(uint32_t index, uint64_t pass);
  // Sets `value` to `layout` at `column`, with its measure.
  void set_layout(Value& value, TextWithStringLines layout, uint64_t column) const;
  // The column at the start of piece `index` + 1, after gap `index`.
  uint64_t column_after_gap(uint32_t index) const {
    const LineMeasure& piece = pieces_[index];
    const uint64_t piece_end = piece.line_end ? piece.after_line_end : piece_columns_[index] + piece.characters;
    if (const LineMeasure* value = gap_measure(gaps_[index])) {
      return value->line_end ? value->after_line_end : piece_end + value->characters;
    }
    const GapText& gap = gaps_[index].text;
    return gap.line_end ? gap.spaces : piece_end + gap.spaces;
  }
  // Whether the gap holds a line end.
  bool gap_line_end(const Gap& gap) const {
    const LineMeasure* value = gap_measure(gap);
    return value != nullptr ? value->line_end : gap.text.line_end;
  }
  // False where a value's layout cannot be told here (its layout failed).
  bool lay_out_values(Tag& tag, uint64_t pass);
  uint64_t tag_column(const Tag& tag) const {
    return tag.own_line ? tag.offset : piece_columns_[tag.piece] + tag.offset;
  }
  void mark_piece(uint32_t piece, uint64_t pass);
  // False when a moved tag carries line breaks whose indentation would move.
  bool decide(uint64_t pass);
  std::optional<FormatError> check_growth(uint64_t pass) const;
  void propagate(uint64_t pass);
  std::string write() const;

  std::string_view text_;
  std::string_view newline_;
  uint64_t budget_;
  uint64_t size_limit_;
  WorkCounter* work_;
  ContentCache* content_;
  uint64_t size_;
  std::vector<Tag> tags_;
  std::vector<Gap> gaps_;
  std::vector<Value> values_;
  std::vector<ExpressionValue> expressions_;
  // Expressions to lay out again in the next pass, and per tag the
  // expression that begins its body.
  std::vector<uint32_t> dirty_expressions_;
  std::vector<std::optional<uint32_t>> body_expression_;
  // An expression's new layout, computed on the text a pass starts from
  // and written once its tags are decided.
  struct PendingExpression {
    uint32_t index;
    TextWithStringLines layout;
    uint64_t indent;
    bool block;
  };
  std::vector<PendingExpression> pending_;
  // Tags whose values changed in a pass: their layouts are decided again
  // in the next one, as their widths changed.
  std::vector<uint32_t> relaid_tags_;
  // The growth of the values of a pass (counted before its tag layouts).
  uint64_t value_growth_ = 0;
  std::vector<LineMeasure> pieces_;
  std::vector<uint64_t> piece_columns_;
  // Per piece, the tags that start in it ([first, second)).
  std::vector<std::pair<uint32_t, uint32_t>> piece_tags_;
  std::vector<uint32_t> candidates_;
  std::vector<uint32_t> changed_gaps_;
  // The first line end in fixed text, its kind ("\n" without one), and how
  // many gaps before it hold a line end.
  uint32_t line_end_gap_limit_ = 0;
  std::string_view fixed_newline_ = "\n";
  uint64_t early_line_ends_ = 0;
  // The pass's text size with only growth counted (as the loop counts
  // it), and its new size.
  uint64_t grown_ = 0;
  uint64_t next_size_ = 0;
  // Per piece: a Python value follows the column at its start, or the
  // width left on its last line (`any_sites_`: some value does).
  std::vector<bool> column_sites_;
  std::vector<bool> width_sites_;
  std::vector<std::optional<uint32_t>> item_values_;
  bool any_sites_ = false;
  // Set when a pass moves such a value: the replay stops.
  bool moved_value_ = false;
  // The pass that last walked back over each piece for widths.
  std::vector<uint64_t> width_walked_;
  // At least the largest column of a broken tag.
  uint64_t broken_column_bound_ = 0;
};

// Whether some range r of a merged list has start < r.end and r.start <
// end, as the plan asks before it lays out an attribute's value.
bool overlaps_protected(const std::vector<ProtectedRange>& ranges, uint64_t start, uint64_t end) {
  const auto after = std::upper_bound(ranges.begin(), ranges.end(), start,
                                      [](uint64_t p, const ProtectedRange& range) { return p < range.end; });
  return after != ranges.end() && after->start < end;
}

bool Replay::read(const FormatPlan& plan, const TreeReading& tree, const MergedRanges& protected_ranges) {
  const std::vector<NodeExtent>& nodes = tree.nodes;
  size_t node = 0;
  uint64_t previous_end = 0;
  // The expressions of bodies are gaps too, in text order among the tags'.
  // One that begins the body of a tag the plan lays out no layout for (its
  // column unknown here) stays a site that ends the replay where it moves.
  size_t next_expression = 0;
  std::vector<PythonSite> sites = tree.sites;
  const auto add_expressions_before = [&](uint64_t limit) {
    for (; next_expression < tree.expressions.size(); ++next_expression) {
      const ExpressionSite& site = tree.expressions[next_expression];
      const uint64_t start = site.expr->token.start_index();
      const uint64_t end = site.expr->token.end_index();
      if (start >= limit) break;
      if ((!gaps_.empty() && start < gaps_.back().end) || end < start || end > text_.size()) return false;
      ExpressionValue expression;
      expression.site = site;
      expression.raw = text_.substr(start, end - start);
      expression.measure = measure(expression.raw);
      expression.bytes = expression.raw.size();
      if (site.owner) {
        const auto owner = std::lower_bound(plan.tag_layouts.begin(), plan.tag_layouts.begin() + tags_.size(),
                                            *site.owner, [](const TagLayout& layout, uint64_t p) {
                                              return layout.tag_span.start < p;
                                            });
        if (owner == plan.tag_layouts.begin() + tags_.size() || owner->tag_span.start != *site.owner) {
          sites.push_back({start, end});
          sites.push_back({*site.owner, {}});
          continue;
        }
        expression.owner = static_cast<uint32_t>(owner - plan.tag_layouts.begin());
        body_expression_[*expression.owner] = static_cast<uint32_t>(expressions_.size());
      }
      Gap gap;
      gap.start = start;
      gap.end = end;
      gap.expression = static_cast<uint32_t>(expressions_.size());
      gap.frozen = overlaps_protected(plan.protected_ranges, start, end);
      expression.gap = static_cast<uint32_t>(gaps_.size());
      gaps_.push_back(gap);
      expressions_.push_back(std::move(expression));
    }
    return true;
  };
  body_expression_.assign(plan.tag_layouts.size(), std::nullopt);
  for (const TagLayout& layout : plan.tag_layouts) {
    count_work(work_, 1 + layout.items.size());
    if (layout.tag_span.start < previous_end) return false;  // a tag inside another's attribute
    previous_end = layout.tag_span.end;
    if (!add_expressions_before(layout.tag_span.start)) return false;
    if (!gaps_.empty() && layout.tag_span.start < gaps_.back().end) return false;
    while (node < nodes.size() && nodes[node].start < layout.tag_span.start) ++node;
    if (node == nodes.size() || nodes[node].start != layout.tag_span.start) return false;
    const NodeExtent extent = nodes[node];

    Tag tag;
    tag.planned_column = layout.column;
    const Span head{layout.tag_span.start, layout.name_span.end};
    uint64_t characters = count_characters(span_text(text_, head)) + count_characters(span_text(text_, layout.close_span));
    if (layout.empty_body_end_tag) characters += count_characters(span_text(text_, *layout.empty_body_end_tag));
    // The tag's values, each matched with the item that holds it (both in
    // source order); the item's other characters are fixed.
    tag.first_value = static_cast<uint32_t>(values_.size());
    std::vector<std::optional<uint32_t>>& item_values = item_values_;
    item_values.assign(layout.items.size(), std::nullopt);
    size_t item_index = 0;
    for (uint32_t v = 0; v < extent.value_count; ++v) {
      const ValueSite& site = tree.values[extent.first_value + v];
      const uint64_t inner_start = site.attr->inner_value->start_index();
      const uint64_t inner_end = site.attr->inner_value->end_index();
      while (item_index < layout.items.size() &&
             !(layout.items[item_index].value_span && layout.items[item_index].value_span->start <= inner_start &&
               inner_end <= layout.items[item_index].value_span->end)) {
        ++item_index;
      }
      if (item_index == layout.items.size() || inner_end < inner_start) return false;
      item_values[item_index] = static_cast<uint32_t>(values_.size());
      Value value;
      value.site = site;
      value.raw = std::string(span_text(text_, {inner_start, inner_end}));
      value.measure = measure(value.raw);
      value.bytes = value.raw.size();
      values_.push_back(std::move(value));
      ++item_index;
    }
    tag.value_count = static_cast<uint32_t>(values_.size()) - tag.first_value;
    for (size_t k = 0; k < layout.items.size(); ++k) {
      const StartTagItem& item = layout.items[k];
      uint64_t item_characters = 0;
      bool line_break = false;
      if (item.kind == StartTagItem::Kind::Attribute && item.value_span) {
        if (span_text(text_, {item.key_span.end, item.value_span->start}) != "=") return false;
        const std::string_view key = span_text(text_, item.key_span);
        const std::string_view value = span_text(text_, *item.value_span);
        line_break = has_line_break(key) || has_line_break(value);
        item_characters = count_characters(key) + 1 + count_characters(value);
      } else {
        const std::string_view whole = span_text(text_, item.span);
        line_break = has_line_break(whole);
        item_characters = count_characters(whole);
      }
      characters += item_characters;
      if (item_values[k]) {
        Value& value = values_[*item_values[k]];
        value.other_characters = item_characters - value.measure.characters;
        continue;
      }
      tag.fixed_line_break = tag.fixed_line_break || line_break;
      tag.fixed_long_item = tag.fixed_long_item || item_characters > kLongItemCharacters;
    }
    tag.items = layout.items.size();
    tag.width = characters + layout.items.size();
    tag.forced = tag.fixed_line_break || (tag.items != 1 && tag.fixed_long_item);
    for (uint32_t v = tag.first_value; v < tag.first_value + tag.value_count; ++v) {
      const Value& value = values_[v];
      tag.forced = tag.forced || value.measure.line_end ||
                   (tag.items != 1 && value.other_characters + value.measure.characters > kLongItemCharacters);
    }
    if (!layout.items.empty()) {
      const StartTagItem& last = layout.items.back();
      if (span_text(text_, layout.close_span) == "/>" && last.kind == StartTagItem::Kind::Attribute &&
          last.value_span) {
        const std::string_view value = span_text(text_, *last.value_span);
        tag.closing_space = !value.empty() && value.front() != '"' && value.front() != '\'';
      }
    } else if (layout.name_span.end != layout.close_span.start) {
      return false;  // a tag without items loses its blanks once
    }
    auto inside = std::lower_bound(plan.line_breaks.begin(), plan.line_breaks.end(), extent.start,
                                   [](const LineBreak& line_break, uint64_t p) { return line_break.start < p; });
    tag.holds_line_breaks = inside != plan.line_breaks.end() && inside->start < extent.end;

    // The gaps: after the head, between the items, before the closing part.
    tag.first_gap = static_cast<uint32_t>(gaps_.size());
    if (!layout.items.empty()) {
      uint64_t gap_start = head.end;
      const auto add_gap = [&](uint64_t gap_end, bool closing) {
        const std::string_view written = text_.substr(gap_start, gap_end - gap_start);
        GapText form;
        std::string_view spaces = written;
        if (written.starts_with(newline_)) {
          form.line_end = true;
          spaces.remove_prefix(newline_.size());
        }
        if (spaces.find_first_not_of(' ') != std::string_view::npos) return false;
        form.spaces = spaces.size();
        Gap gap;
        gap.start = gap_start;
        gap.end = gap_end;
        gap.text = form;
        gap.tag = static_cast<uint32_t>(tags_.size());
        gap.closing = closing;
        gap.frozen = protected_ranges.touches(gap_start, gap_end);
        gaps_.push_back(gap);
        return true;
      };
      for (size_t k = 0; k < layout.items.size(); ++k) {
        const StartTagItem& item = layout.items[k];
        if (!add_gap(item.span.start, false)) return false;
        if (item_values[k]) {
          Value& value = values_[*item_values[k]];
          Gap gap;
          gap.start = value.site.attr->inner_value->start_index();
          gap.end = value.site.attr->inner_value->end_index();
          gap.tag = static_cast<uint32_t>(tags_.size());
          gap.value = *item_values[k];
          gap.frozen = overlaps_protected(plan.protected_ranges, gap.start, gap.end);
          value.gap = static_cast<uint32_t>(gaps_.size());
          gaps_.push_back(gap);
        }
        gap_start = item.span.end;
      }
      if (!add_gap(layout.close_span.start, true)) return false;
    }
    tag.gap_count = static_cast<uint32_t>(gaps_.size()) - tag.first_gap;
    tags_.push_back(tag);
  }
  if (!add_expressions_before(text_.size() + 1)) return false;

  // The fixed pieces, and where each tag starts in its piece.
  pieces_.reserve(gaps_.size() + 1);
  piece_tags_.assign(gaps_.size() + 1, {0, 0});
  size_t next_tag = 0;
  for (uint32_t piece = 0; piece <= gaps_.size(); ++piece) {
    const uint64_t start = piece == 0 ? 0 : gaps_[piece - 1].end;
    const uint64_t end = piece == gaps_.size() ? text_.size() : gaps_[piece].start;
    count_work(work_, 1 + (end - start));
    piece_tags_[piece].first = static_cast<uint32_t>(next_tag);
    // The piece read up to each tag start in turn, then to its end.
    uint64_t cursor = start;
    LineMeasure before;
    while (next_tag < tags_.size() && plan.tag_layouts[next_tag].tag_span.start < end + (piece == gaps_.size())) {
      Tag& tag = tags_[next_tag];
      const uint64_t tag_start = plan.tag_layouts[next_tag].tag_span.start;
      if (tag_start < cursor) return false;
      before = joined(before, measure(text_.substr(cursor, tag_start - cursor)));
      cursor = tag_start;
      tag.piece = piece;
      tag.own_line = before.line_end;
      tag.offset = before.line_end ? before.after_line_end : before.characters;
      ++next_tag;
    }
    piece_tags_[piece].second = static_cast<uint32_t>(next_tag);
    pieces_.push_back(joined(before, measure(text_.substr(cursor, end - cursor))));
  }
  if (next_tag != tags_.size()) return false;

  // The document's line ending, which every gap writes, is the kind of
  // the first line end: the first fixed one's (or "\n" without one) once
  // no gap before it holds one. The replay stops where that would change it.
  line_end_gap_limit_ = static_cast<uint32_t>(gaps_.size());
  for (uint32_t piece = 0; piece <= gaps_.size(); ++piece) {
    if (!pieces_[piece].line_end) continue;
    const uint64_t start = piece == 0 ? 0 : gaps_[piece - 1].end;
    const uint64_t end = piece == gaps_.size() ? text_.size() : gaps_[piece].start;
    const std::string_view fixed = text_.substr(start, end - start);
    const size_t first = std::min(fixed.find('\n'), fixed.find('\r')) + start;
    if (text_[first] == '\r' && first + 1 == end && end != text_.size()) return false;
    fixed_newline_ = text_[first] == '\n' ? "\n" : (first + 1 < text_.size() && text_[first + 1] == '\n' ? "\r\n" : "\r");
    line_end_gap_limit_ = piece;
    break;
  }
  for (uint32_t gap = 0; gap < line_end_gap_limit_; ++gap) early_line_ends_ += gap_line_end(gaps_[gap]);
  if (early_line_ends_ == 0 && fixed_newline_ != newline_) return false;

  // The pieces whose Python values follow the column at their start, or
  // the width left at their end.
  column_sites_.assign(pieces_.size(), false);
  width_sites_.assign(pieces_.size(), false);
  for (const PythonSite& site : sites) {
    count_work(work_, 1);
    const auto after = std::upper_bound(gaps_.begin(), gaps_.end(), site.start,
                                        [](uint64_t p, const Gap& gap) { return p < gap.start; });
    const auto piece = static_cast<uint32_t>(after - gaps_.begin());
    const uint64_t start = piece == 0 ? 0 : gaps_[piece - 1].end;
    const uint64_t end = piece == gaps_.size() ? text_.size() : gaps_[piece].start;
    if (site.start < start || site.end.value_or(site.start) > end) return false;
    const std::string_view before = text_.substr(start, site.start - start);
    if (before.find('\n') == std::string_view::npos && before.find('\r') == std::string_view::npos) {
      column_sites_[piece] = true;
    }
    if (site.end && !has_line_break(text_.substr(*site.end, end - *site.end))) width_sites_[piece] = true;
    any_sites_ = true;
  }

  // The model's columns are the plan's.
  piece_columns_.assign(pieces_.size(), 0);
  for (uint32_t gap = 0; gap < gaps_.size(); ++gap) piece_columns_[gap + 1] = column_after_gap(gap);
  for (Tag& tag : tags_) {
    tag.column = tag_column(tag);
    if (tag.column != tag.planned_column) return false;
  }
  return true;
}

void Replay::mark_piece(uint32_t piece, uint64_t pass) {
  for (uint32_t index = piece_tags_[piece].first; index < piece_tags_[piece].second; ++index) {
    Tag& tag = tags_[index];
    if (tag.own_line || tag.marked_in == pass) continue;
    tag.marked_in = pass;
    candidates_.push_back(index);
  }
}

void Replay::set_layout(Value& value, TextWithStringLines layout, uint64_t column) const {
  if (!value.layout || value.layout->text != layout.text || value.layout->string_lines != layout.string_lines) {
    const std::string_view text = layout.text;
    value.line_ends = 0;
    value.indented = 0;
    size_t start = 0;
    uint64_t last_start = 0;
    for (size_t end = text.find('\n'); end != std::string_view::npos; end = text.find('\n', start)) {
      start = end + 1;
      ++value.line_ends;
      last_start = start;
      if (!std::binary_search(layout.string_lines.begin(), layout.string_lines.end(), start)) ++value.indented;
    }
    value.last_indented =
        value.line_ends != 0 && !std::binary_search(layout.string_lines.begin(), layout.string_lines.end(), last_start);
    value.bytes_without_ends = text.size() - value.line_ends;
    value.characters_without_ends = count_characters(text) - value.line_ends;
    value.last_line_characters = count_characters(text.substr(last_start));
    value.question = indent_attribute_value(layout, 0, newline_);
    value.layout = std::move(layout);
  }
  value.column = column;
  const uint64_t ends = value.line_ends * newline_.size();
  value.bytes = value.bytes_without_ends + ends + value.indented * (column + 2);
  value.measure.characters = value.characters_without_ends + ends + value.indented * (column + 2);
  value.measure.line_end = value.line_ends != 0;
  value.measure.after_line_end =
      value.line_ends != 0 ? value.last_line_characters + (value.last_indented ? column + 2 : 0) : 0;
}

bool Replay::lay_out_values(Tag& tag, uint64_t pass) {
  bool changed = false;
  for (uint32_t v = tag.first_value; v < tag.first_value + tag.value_count; ++v) {
    Value& value = values_[v];
    if (gaps_[value.gap].frozen) continue;
    const std::string_view asked = value.layout ? std::string_view(value.question) : std::string_view(value.raw);
    count_work(work_, 1 + asked.size());
    TextWithStringLines binding;
    auto laid_out =
        attribute_value_layout(*value.site.tag, *value.site.attr, asked, tag.column, newline_, *content_, binding);
    if (!laid_out.ok()) return false;
    if (laid_out.value() == nullptr) continue;
    const TextWithStringLines& layout = *laid_out.value();
    if (layout.text.find('\r') != std::string::npos) return false;
    if (value.layout) {
      if (value.layout->text == layout.text && value.layout->string_lines == layout.string_lines &&
          (value.column == tag.column || value.indented == 0)) {
        continue;
      }
    } else if (indent_attribute_value(layout, tag.column, newline_) == value.raw) {
      continue;
    }
    Gap& gap = gaps_[value.gap];
    const LineMeasure before = value.measure;
    const uint64_t bytes_before = value.bytes;
    set_layout(value, layout, tag.column);
    gap.changed_in = pass;
    gap.size_before = bytes_before;
    if (value.bytes > bytes_before) value_growth_ += value.bytes - bytes_before;
    next_size_ = next_size_ - bytes_before + value.bytes;
    if (value.gap < line_end_gap_limit_) early_line_ends_ = early_line_ends_ - before.line_end + value.measure.line_end;
    tag.width = tag.width - before.characters + value.measure.characters;
    changed_gaps_.push_back(value.gap);
    changed = true;
  }
  if (changed) {
    tag.forced = tag.fixed_line_break || (tag.items != 1 && tag.fixed_long_item);
    for (uint32_t v = tag.first_value; v < tag.first_value + tag.value_count; ++v) {
      const Value& value = values_[v];
      tag.forced = tag.forced || value.measure.line_end ||
                   (tag.items != 1 && value.other_characters + value.measure.characters > kLongItemCharacters);
    }
    relaid_tags_.push_back(static_cast<uint32_t>(&tag - tags_.data()));
  }
  return true;
}

uint64_t Replay::suffix_after_gap(uint32_t index, uint64_t cap) const {
  uint64_t suffix = 0;
  for (uint32_t piece = index + 1;; ++piece) {
    count_work(work_, 1);
    const LineMeasure& fixed = pieces_[piece];
    if (fixed.line_end) return std::min(cap, suffix + fixed.before_line_end);
    suffix += fixed.characters;
    if (suffix >= cap) return cap;
    if (piece == gaps_.size()) return suffix;
    const Gap& gap = gaps_[piece];
    if (const LineMeasure* value = gap_measure(gap)) {
      if (value->line_end) return std::min(cap, suffix + value->before_line_end);
      suffix += value->characters;
    } else {
      if (gap.text.line_end) return suffix;
      suffix += gap.text.spaces;
    }
    if (suffix >= cap) return cap;
  }
}

void Replay::set_expression(ExpressionValue& expression, TextWithStringLines layout, uint64_t indent,
                            bool block) const {
  const bool same = expression.layout && expression.layout->text == layout.text &&
                    expression.layout->string_lines == layout.string_lines && expression.block == block;
  if (!same) {
    expression.block = block;
    expression.one_line.clear();
    if (block) {
      // The lines `render_indented_text` writes, each after the prefix
      // unless it starts inside a string literal.
      const std::string_view text = layout.text;
      expression.lines = 0;
      expression.indented = 0;
      expression.line_bytes = 0;
      expression.line_characters = 0;
      for (uint64_t start = 0; start < text.size();) {
        size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        ++expression.lines;
        if (!std::binary_search(layout.string_lines.begin(), layout.string_lines.end(), start)) ++expression.indented;
        expression.line_bytes += end - start;
        expression.line_characters += count_characters(text.substr(start, end - start));
        start = end + 1;
      }
    } else {
      expression.one_line = render_indented_text(layout.text, 0, newline_, false, layout.string_lines);
    }
    // Asked as the value between its delimiters: the block's lines (less
    // their indentation) or the one line.
    expression.question = block ? render_indented_text(layout.text, 0, newline_, true, layout.string_lines)
                                : expression.one_line;
    expression.question = expression.question.substr(2, expression.question.size() - 4);
    expression.layout = std::move(layout);
  }
  expression.indent = indent;
  if (!block) {
    expression.measure = measure(expression.one_line);
    expression.bytes = expression.one_line.size();
    return;
  }
  const uint64_t ends = (expression.lines == 0 ? 0 : expression.lines - 1) + 2;
  const uint64_t prefixes = expression.indented * (indent + 2);
  expression.bytes = 4 + expression.line_bytes + prefixes + ends * newline_.size() + indent;
  expression.measure.characters = 4 + expression.line_characters + prefixes + ends * newline_.size() + indent;
  expression.measure.line_end = true;
  expression.measure.before_line_end = 2;
  expression.measure.after_line_end = indent + 2;
}

void Replay::mark_expression(uint32_t index, uint64_t pass) {
  ExpressionValue& expression = expressions_[index];
  if (expression.dirty_in == pass + 1 || gaps_[expression.gap].frozen) return;
  expression.dirty_in = pass + 1;
  dirty_expressions_.push_back(index);
}

bool Replay::lay_out_expressions(uint64_t pass) {
  pending_.clear();
  std::vector<uint32_t> dirty;
  dirty.swap(dirty_expressions_);
  std::sort(dirty.begin(), dirty.end());
  for (const uint32_t index : dirty) {
    ExpressionValue& expression = expressions_[index];
    if (expression.dirty_in != pass) continue;
    // As the plan lays it out: indented to its column, or to its owner's
    // when it begins the owner's body, within the width its line leaves.
    const uint64_t column = column_before_gap(expression.gap);
    const uint64_t indentation = expression.owner ? tags_[*expression.owner].column : column;
    const uint64_t suffix = suffix_after_gap(expression.gap, 101);
    const uint64_t width = indentation + suffix + 6 > 100 ? 0 : 94 - indentation - suffix;
    const std::string_view asked = expression.layout ? std::string_view(expression.question)
                                                      : std::string_view(expression.site.expr->value.content);
    count_work(work_, 1 + asked.size());
    auto laid_out = content_->get(ContentCache::Path::Expression, asked, width, newline_,
                                  [&] { return relayout_accepted_expression(asked, width, newline_); });
    if (!laid_out.ok()) return false;
    if (!*laid_out.value()) continue;
    const TextWithStringLines& layout = **laid_out.value();
    if (layout.text.find('\r') != std::string::npos) return false;
    const bool force_block = expression.layout ? expression.block : has_line_break(expression.raw);
    const bool block = force_block || has_line_break(layout.text);
    if (expression.layout) {
      if (expression.layout->text == layout.text && expression.layout->string_lines == layout.string_lines &&
          expression.block == block && (!block || expression.indent == indentation)) {
        continue;
      }
    } else if (render_indented_text(layout.text, indentation, newline_, force_block, layout.string_lines) ==
               expression.raw) {
      continue;
    }
    pending_.push_back({index, layout, indentation, block});
  }
  return true;
}

void Replay::write_expressions(uint64_t pass) {
  for (PendingExpression& pending : pending_) {
    ExpressionValue& expression = expressions_[pending.index];
    Gap& gap = gaps_[expression.gap];
    const LineMeasure before = expression.measure;
    const uint64_t bytes_before = expression.bytes;
    set_expression(expression, std::move(pending.layout), pending.indent, pending.block);
    gap.changed_in = pass;
    gap.size_before = bytes_before;
    if (expression.bytes > bytes_before) value_growth_ += expression.bytes - bytes_before;
    next_size_ = next_size_ - bytes_before + expression.bytes;
    if (expression.gap < line_end_gap_limit_) {
      early_line_ends_ = early_line_ends_ - before.line_end + expression.measure.line_end;
    }
    changed_gaps_.push_back(expression.gap);
    mark_expression(pending.index, pass);
  }
  pending_.clear();
}

bool Replay::decide(uint64_t pass) {
  // Marked in text order, as the column walks go left to right.
  if (!std::is_sorted(candidates_.begin(), candidates_.end())) std::sort(candidates_.begin(), candidates_.end());
  changed_gaps_.clear();
  relaid_tags_.clear();
  grown_ = size_;
  next_size_ = size_;
  value_growth_ = 0;
  // The expressions are laid out on the text the pass starts from, and
  // written with the tags' gaps.
  if (!expressions_.empty() && !lay_out_expressions(pass)) return false;
  for (const uint32_t index : candidates_) {
    Tag& tag = tags_[index];
    count_work(work_, 1 + tag.gap_count);
    if (tag.column != tag.planned_column && tag.holds_line_breaks) return false;
    if (tag.gap_count == 0) continue;
    // The layout is decided on the text as it stands (its values as
    // written), and the values are laid out at the same column.
    tag.broken = tag.forced || tag.column + tag.width > kLineWidth;
    if (tag.broken) broken_column_bound_ = std::max(broken_column_bound_, tag.column);
    for (uint32_t q = 0; q < tag.gap_count; ++q) {
      Gap& gap = gaps_[tag.first_gap + q];
      if (gap.value || gap.frozen) continue;
      const GapText want = wanted(tag, gap);
      if (want == gap.text) continue;
      gap.changed_in = pass;
      gap.size_before = gap_size(gap.text);
      const uint64_t size = gap_size(want);
      if (size > gap.size_before) grown_ += size - gap.size_before;
      next_size_ = next_size_ - gap.size_before + size;
      if (tag.first_gap + q < line_end_gap_limit_) early_line_ends_ = early_line_ends_ - gap.text.line_end + want.line_end;
      gap.text = want;
      changed_gaps_.push_back(tag.first_gap + q);
    }
    if (tag.value_count != 0 && !lay_out_values(tag, pass)) return false;
  }
  write_expressions(pass);
  grown_ += value_growth_;
  // The gaps in text order, for the column walks.
  if (!std::is_sorted(changed_gaps_.begin(), changed_gaps_.end())) std::sort(changed_gaps_.begin(), changed_gaps_.end());
  return true;
}

// The pass loop refuses a pass while its edits are collected: before a
// broken tag's separator is written (the text so far plus that separator)
// and when an edit would grow the text past the limit.
std::optional<FormatError> Replay::check_growth(uint64_t pass) const {
  const uint64_t grown = grown_;
  if (grown > size_limit_) return growth_error(size_limit_);
  if (grown + newline_.size() + broken_column_bound_ + 2 <= size_limit_) return std::nullopt;
  // Near the limit: the checks in the order the loop makes them.
  uint64_t size = size_;
  for (const Tag& tag : tags_) {
    if (tag.gap_count == 0) continue;
    if (tag.broken && size + newline_.size() + tag.column + 2 > size_limit_) return growth_error(size_limit_);
    for (uint32_t q = 0; q < tag.gap_count; ++q) {
      const Gap& gap = gaps_[tag.first_gap + q];
      if (gap.changed_in != pass) continue;
      const uint64_t now = gap_size(gap.text);
      if (now > gap.size_before) size += now - gap.size_before;
      if (size > size_limit_) return growth_error(size_limit_);
    }
  }
  return std::nullopt;
}

void Replay::propagate(uint64_t pass) {
  candidates_.clear();
  for (const uint32_t start : changed_gaps_) {
    for (uint32_t gap = start; gap < gaps_.size(); ++gap) {
      count_work(work_, 1);
      const uint64_t column = column_after_gap(gap);
      if (column == piece_columns_[gap + 1]) break;
      piece_columns_[gap + 1] = column;
      moved_value_ = moved_value_ || column_sites_[gap + 1];
      mark_piece(gap + 1, pass);
      if (gap + 1 < gaps_.size() && gaps_[gap + 1].expression) mark_expression(*gaps_[gap + 1].expression, pass);
    }
  }
  for (const uint32_t index : relaid_tags_) {
    if (tags_[index].marked_in == pass) continue;
    tags_[index].marked_in = pass;
    candidates_.push_back(index);
  }
  for (const uint32_t index : candidates_) {
    tags_[index].column = tag_column(tags_[index]);
    if (body_expression_[index]) mark_expression(*body_expression_[index], pass);
  }
  // The width left on a line changes for the expressions before a changed
  // gap, back to the line's start: those within the width of a line from
  // it are laid out again (one farther away has none left either way).
  if (!expressions_.empty()) {
    for (const uint32_t changed : changed_gaps_) {
      uint64_t characters = 0;
      for (uint32_t piece = changed; characters <= 101; --piece) {
        count_work(work_, 1);
        if (pieces_[piece].line_end || piece == 0) break;
        characters += pieces_[piece].characters;
        const Gap& gap = gaps_[piece - 1];
        if (gap.expression) mark_expression(*gap.expression, pass);
        if (gap_line_end(gap)) break;
        characters += gap_measure(gap) != nullptr ? gap_measure(gap)->characters : gap.text.spaces;
      }
    }
  }
  if (!any_sites_) return;
  // The width left on a line changes for the values before a changed gap,
  // back to the line's start. Walked from the last changed gap back, each
  // piece once.
  if (width_walked_.empty()) width_walked_.assign(pieces_.size(), 0);
  for (auto changed = changed_gaps_.rbegin(); changed != changed_gaps_.rend(); ++changed) {
    for (uint32_t piece = *changed + 1; piece-- > 0;) {
      count_work(work_, 1);
      if (width_walked_[piece] == pass) break;
      width_walked_[piece] = pass;
      moved_value_ = moved_value_ || width_sites_[piece];
      if (pieces_[piece].line_end || (piece > 0 && gaps_[piece - 1].text.line_end)) break;
    }
  }
}

std::string Replay::write() const {
  std::string out;
  out.reserve(size_);
  uint64_t cursor = 0;
  for (const Gap& gap : gaps_) {
    out.append(text_.substr(cursor, gap.start - cursor));
    if (gap.expression) {
      const ExpressionValue& expression = expressions_[*gap.expression];
      if (expression.layout) {
        out.append(render_indented_text(expression.layout->text, expression.indent, newline_, expression.block,
                                        expression.layout->string_lines));
      } else {
        out.append(expression.raw);
      }
    } else if (gap.value) {
      const Value& value = values_[*gap.value];
      if (value.layout) {
        out.append(indent_attribute_value(*value.layout, value.column, newline_));
      } else {
        out.append(value.raw);
      }
    } else {
      if (gap.text.line_end) out.append(newline_);
      out.append(gap.text.spaces, ' ');
    }
    cursor = gap.end;
  }
  out.append(text_.substr(cursor));
  return out;
}

// A tag's column depends only on the gaps of the tags before it, so the
// passes settle the tags in text order, at least one more per pass: the
// layout they end with is the one a single left-to-right sweep finds, and
// they change the text at most once per tag with items. The sweep stands
// for them when none of them could be refused: the budget leaves room for
// that many passes, and every text they could write, each gap at its
// largest, fits the growth limit with room for the widest broken tag. A
// column of any pass is at most the bound `column_bounds` finds: the
// starting text's, or the flat layout's continued from a larger one, or a
// broken gap's indentation (at most the bound of its tag). Tags whose
// indentation line breaks follow must start their own line (their column
// never moves), and the document's line ending must be fixed by the fixed
// text.
bool Replay::sweep_is_safe(uint64_t changing_passes) const {
  if (fixed_newline_ != newline_ || any_sites_ || !values_.empty() || !expressions_.empty()) return false;
  uint64_t movable = 0;
  for (const Tag& tag : tags_) {
    if (tag.holds_line_breaks && !tag.own_line) return false;
    movable += tag.gap_count != 0;
  }
  if (changing_passes + movable >= budget_) return false;
  // The column bounds, and the text at its largest.
  std::vector<uint64_t> bounds(tags_.size());
  uint64_t piece_start = 0;
  uint64_t widest = 0;
  uint64_t largest = text_.size();
  for (uint32_t piece = 0; piece < pieces_.size(); ++piece) {
    for (uint32_t index = piece_tags_[piece].first; index < piece_tags_[piece].second; ++index) {
      const Tag& tag = tags_[index];
      bounds[index] = tag.own_line ? tag.offset : piece_start + tag.offset;
      widest = std::max(widest, bounds[index]);
    }
    if (piece == gaps_.size()) break;
    const LineMeasure& fixed = pieces_[piece];
    const uint64_t piece_end = fixed.line_end ? fixed.after_line_end : piece_start + fixed.characters;
    const Gap& gap = gaps_[piece];
    const uint64_t indent = bounds[gap.tag] + 2;  // (no value gaps here)
    const uint64_t as_written = gap.text.line_end ? gap.text.spaces : piece_end + gap.text.spaces;
    piece_start = std::max({as_written, piece_end + 1, indent});
    largest += std::max(gap_size(gap.text), newline_.size() + indent) - gap_size(gap.text);
    count_work(work_, 1);
  }
  return largest + newline_.size() + widest + 2 <= size_limit_;
}

bool Replay::sweep() {
  bool changed = false;
  for (uint32_t piece = 0; piece < pieces_.size(); ++piece) {
    for (uint32_t index = piece_tags_[piece].first; index < piece_tags_[piece].second; ++index) {
      Tag& tag = tags_[index];
      tag.column = tag_column(tag);
      tag.broken = tag.gap_count != 0 && (tag.forced || tag.column + tag.width > kLineWidth);
      count_work(work_, 1 + tag.gap_count);
      for (uint32_t q = 0; q < tag.gap_count; ++q) {
        Gap& gap = gaps_[tag.first_gap + q];
        if (gap.frozen) continue;
        const GapText want = wanted(tag, gap);
        if (want == gap.text) continue;
        size_ = size_ - gap_size(gap.text) + gap_size(want);
        gap.text = want;
        changed = true;
      }
    }
    if (piece < gaps_.size()) piece_columns_[piece + 1] = column_after_gap(piece);
  }
  return changed;
}

TagLayoutPasses Replay::run(uint64_t changing_passes, bool allow_sweep) {
  TagLayoutPasses result;
  if (allow_sweep && sweep_is_safe(changing_passes)) {
    if (!sweep()) return result;
    result.outcome = TagLayoutPasses::Outcome::Settled;
    result.swept = true;
    result.passes = 1;
    result.text = write();
    return result;
  }
  // The first pass decides every tag and lays out every expression.
  for (uint32_t index = 0; index < tags_.size(); ++index) candidates_.push_back(index);
  for (uint32_t index = 0; index < expressions_.size(); ++index) mark_expression(index, 0);
  for (uint64_t pass = 1;; ++pass) {
    if (!decide(pass)) return result;
    // Where values are laid out again, the refusals near the limits (of the
    // plan of the text the pass starts from, and of the pass) are left to
    // the loop.
    if ((!values_.empty() || !expressions_.empty()) && (size_ + value_growth_ > output_size_limit(size_) ||
                             grown_ + newline_.size() + broken_column_bound_ + 2 > size_limit_)) {
      return result;
    }
    if (auto refused = check_growth(pass)) {
      result.outcome = TagLayoutPasses::Outcome::Refused;
      result.error = std::move(refused);
      return result;
    }
    if (changed_gaps_.empty()) break;
    size_ = next_size_;
    ++result.passes;
    if (changing_passes + result.passes == budget_) {
      if (!values_.empty() || !expressions_.empty()) return TagLayoutPasses{};
      result.outcome = TagLayoutPasses::Outcome::Refused;
      result.error = invariant_error(fmt::format("formatter did not converge after {} passes", budget_));
      return result;
    }
    // The next pass would write another line ending.
    if (early_line_ends_ == 0 && fixed_newline_ != newline_) return result;
    propagate(pass);
    if (moved_value_) return result;
  }
  if (result.passes == 0) return result;
  result.outcome = TagLayoutPasses::Outcome::Settled;
  result.text = write();
  return result;
}

TagLayoutPasses not_replayable() {
  TagLayoutPasses result;
  result.outcome = TagLayoutPasses::Outcome::NotReplayable;
  return result;
}

}  // namespace

TagLayoutPasses replay_tag_layout_passes(std::string_view text, const FormatPlan& plan, const tp::Template& tree,
                                         uint64_t changing_passes, uint64_t budget, uint64_t size_limit,
                                         WorkCounter* work, bool sweep, ContentCache* content) {
  if (plan.tag_layouts.empty()) return not_replayable();
  // Tags without items keep their layout whatever their column.
  if (std::all_of(plan.tag_layouts.begin(), plan.tag_layouts.end(),
                  [](const TagLayout& layout) { return layout.items.empty(); })) {
    return not_replayable();
  }
  const std::string_view newline = document_newline(text);
  // Edits that touch a protected range are dropped by the loop: such a
  // line break or edit may stand as it is.
  const MergedRanges protected_ranges(plan.protected_ranges);
  for (const LineBreak& line_break : plan.line_breaks) {
    count_work(work, 1);
    if (!well_formed_span(text, line_break.start, line_break.end)) return {};
    if (line_break.end - line_break.start != newline.size() + line_break.indent ||
        text.substr(line_break.start, newline.size()) != newline ||
        text.find_first_not_of(' ', line_break.start + newline.size()) < line_break.end) {
      if (!protected_ranges.touches(line_break.start, line_break.end)) return {};
    }
  }
  auto reading = read_tree(tree, work, content != nullptr);
  if (!reading) return not_replayable();
  // The values the replay lays out again may stand to be moved; every
  // other Python value is written as planned.
  std::vector<Span> value_spans;
  value_spans.reserve(reading->values.size());
  for (const ValueSite& site : reading->values) {
    value_spans.push_back({site.attr->inner_value->start_index(), site.attr->inner_value->end_index()});
  }
  for (const ExpressionSite& site : reading->expressions) {
    value_spans.push_back({site.expr->token.start_index(), site.expr->token.end_index()});
  }
  const auto span_before = [](const Span& a, const Span& b) {
    return a.start != b.start ? a.start < b.start : a.end < b.end;
  };
  if (!std::is_sorted(value_spans.begin(), value_spans.end(), span_before)) {
    std::sort(value_spans.begin(), value_spans.end(), span_before);
  }
  for (const SourceEdit& edit : plan.edits) {
    count_work(work, 1);
    if (edit.end < edit.start || edit.end > text.size() || text.substr(edit.start, edit.end - edit.start) != edit.text) {
      if (!std::binary_search(value_spans.begin(), value_spans.end(), Span{edit.start, edit.end}, span_before) &&
          !(well_formed_span(text, edit.start, edit.end) && protected_ranges.touches(edit.start, edit.end))) {
        return {};
      }
    }
  }
  Replay replay(text, newline, budget, size_limit, work, content);
  if (!replay.read(plan, *reading, protected_ranges)) return {};
  return replay.run(changing_passes, sweep);
}

}  // namespace zarvo::template_formatter
