// The model a replay of tag-layout passes works on (tag_layout_passes.hpp):
// the fixed pieces of a text between the gaps that layouts write, the tags
// and their gaps, and the Python values and expressions laid out again as
// they move. Internal to the replay: tag_layout_replay.cpp reads a text
// into it and runs the passes, tag_layout_replay_values.cpp lays out its
// values and expressions.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "template_formatter/content/python_expression.hpp"
#include "template_formatter/format_error.hpp"
#include "template_formatter/newline/newline.hpp"
#include "template_formatter/source/format_plan.hpp"
#include "template_formatter/source_edits.hpp"
#include "template_formatter/tag_layout_passes.hpp"
#include "template_formatter/work_counter.hpp"
#include "template_parser/template_tree.hpp"

namespace zarvo::template_formatter {

class ContentCache;

namespace layout_replay {
namespace tp = template_parser;

// Characters of a text, and those after its last "\n" or "\r".
struct LineMeasure {
  uint64_t characters = 0;
  bool line_end = false;
  uint64_t after_line_end = 0;
  // The characters before its first "\n" or "\r" (all without one).
  uint64_t before_line_end = 0;
};

inline LineMeasure measure(std::string_view text) {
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
inline LineMeasure joined(const LineMeasure& first, const LineMeasure& second) {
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

inline bool is_name_start(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; }
inline bool is_name_char(char c) { return is_name_start(c) || (c >= '0' && c <= '9'); }

// One plain ASCII name, or a chain of them joined by dots (`user.admin`),
// between blanks: the Python formatter writes such a value as it stands at
// every width (an attribute chain without calls has no place to break), so
// its layout does not depend on its column.
inline bool is_plain_name(std::string_view text) {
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

// The nodes of the tree in document order, outside verbatim bodies, and
// the places of the Python values that are not plain names or attribute
// chains of them (those are laid out alike at every width); none when a
// nested template could move with a column. With `values`, a start tag's Python-valued attributes are
// value sites, laid out again wherever the tag moves; without, a tag with
// one is a site that ends the replay where it moves (as are data bindings).
std::optional<TreeReading> read_tree(const tp::Template& tree, WorkCounter* work, bool values);

// Whether some range r of a merged list has start < r.end and r.start <
// end, as the plan asks before it lays out an attribute's value.
bool overlaps_protected(const std::vector<ProtectedRange>& ranges, uint64_t start, uint64_t end);

}  // namespace layout_replay
}  // namespace zarvo::template_formatter
