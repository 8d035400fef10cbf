#include "template_formatter/layout/line_layout.hpp"

#include <algorithm>
#include <iterator>
#include <span>
#include <string>
#include <vector>

#include "template_formatter/content/content_cache.hpp"
#include "template_formatter/content/content_formatting.hpp"
#include "template_formatter/layout/output_cursor.hpp"
#include "template_formatter/newline/newline.hpp"
#include "template_formatter/stable_order.hpp"
#include "template_formatter/tag_layout_edits.hpp"

namespace zarvo::template_formatter {
namespace {

constexpr uint64_t kNone = ~uint64_t{0};


constexpr uint32_t kNoValue = ~uint32_t{0};

// One replacement the pass will write: a text (or the text of a laid-out
// tag's value, by its index), or a new line and spaces.
struct Replacement {
  uint64_t start = 0;
  uint64_t end = 0;
  std::string_view text;
  bool new_line = false;
  uint64_t spaces = 0;
  uint32_t value = kNoValue;
  // The characters a new line's indentation begins with (a span of the
  // text), spaces making up the rest; for a text, those its lines begin
  // with.
  std::optional<Span> indent_text = std::nullopt;
};

bool same_text(std::string_view text, uint64_t start, uint64_t length, std::string_view replacement) {
  if (length != replacement.size()) return false;
  if (length == 1) return text[start] == replacement[0];
  return text.compare(start, length, replacement) == 0;
}

// A start tag whose gaps are still ahead: its replacements are
// `pool[begin, end)`, `next` the first not yet written.
struct OpenTag {
  size_t begin = 0;
  size_t end = 0;
  size_t next = 0;
  // The first gap not yet passed that starts a new line (broken tags).
  size_t next_break = 0;
  bool broken = false;
  // The nearest open tag, this one included, that is broken; kNone for
  // none.
  uint64_t broken_holder = kNone;
};

// The column a tag's body indents from: the indentation its layout has (its
// column when it begins its line), else the column the walk gave it.
uint64_t owner_column(const TagLayout& layout) { return layout.broken ? layout.indent : layout.column; }

// The indentation of the line an attribute of the tag stands on: the tag's
// line, or two deeper when the tag is broken. A template nested in the
// attribute's value counts its levels from there.
uint64_t attribute_line(const TagLayout& host) {
  return host.broken.value_or(false) ? host.indent + 2 : host.indent;
}

// The column a tag or an expression that begins its parent's body indents
// from: the parent's column, or where its closing part stands when it is
// broken; for a parent kept as written, the indentation of its line.
uint64_t anchor_column(const LayoutAnchor& anchor, const std::vector<TagLayout>& layouts,
                       const std::vector<InlineTag>& inline_tags) {
  if (anchor.parent_layout && *anchor.parent_layout < layouts.size()) {
    return owner_column(layouts[*anchor.parent_layout]);
  }
  if (anchor.parent_inline && *anchor.parent_inline < inline_tags.size()) {
    return inline_tags[*anchor.parent_inline].indent;
  }
  return anchor.parent_column;
}

// Whether the opening "{{" of a block form at `column` ends within the width.
bool opening_fits(uint64_t column) { return column + 2 <= kLineWidth; }

// Whether an expression's block form keeps every line it makes within the
// width: its opening "{{" at `column`, its inner lines at `indent` + 2 (lines
// inside a string literal are not moved, so they do not count) and its
// closing "}}" at `indent` with the `rest` that follows it.
bool block_fits(const TextWithStringLines& laid_out, uint64_t column, uint64_t indent, uint64_t rest) {
  if (!opening_fits(column)) return false;
  const std::string_view text = trim_white_space(laid_out.text);
  const uint64_t offset = static_cast<uint64_t>(text.data() - laid_out.text.data());
  size_t start = 0;
  while (true) {
    const size_t found = text.find('\n', start);
    const size_t end = found == std::string_view::npos ? text.size() : found;
    const bool in_string = start != 0 && std::binary_search(laid_out.string_lines.begin(), laid_out.string_lines.end(),
                                                            start + offset);
    if (!in_string && indent + 2 + count_characters(text.substr(start, end - start)) > kLineWidth) return false;
    if (found == std::string_view::npos) break;
    start = end + 1;
  }
  return indent + 2 + rest <= kLineWidth;
}

// The width budget of an expression indented at `indentation` with `rest`
// characters after it on its line.
uint64_t expression_width(uint64_t indentation, uint64_t rest) {
  return indentation + rest + 6 > kLineWidth ? 0 : kLineWidth - 6 - indentation - rest;
}

class LineSweep {
 public:
  LineSweep(std::string_view text, PlanState& state, const MergedRanges& protected_ranges)
      : text_(text),
        state_(state),
        plan_(state.plan),
        ranges_(protected_ranges),
        out_(text, state.lines, state.work),
        static_edits_(plan_.edits.size()) {}

  FormatStatus run() {
    std::vector<PendingExpression>& expressions = state_.expressions;
    const std::vector<InlineValue>& inline_values = state_.inline_values;
    const size_t value_count = inline_values.size();
    next_breakable_.assign(value_count + 1, value_count);
    blank_prefix_.assign(value_count + 1, 0);
    for (size_t k = value_count; k-- > 0;) next_breakable_[k] = inline_values[k].breakable ? k : next_breakable_[k + 1];
    for (size_t k = 0; k < value_count; ++k) {
      blank_prefix_[k + 1] = blank_prefix_[k] + (inline_values[k].breakable ? 0 : inline_values[k].blanks);
    }
    stable_sort_unless_sorted(expressions.begin(), expressions.end(),
                              [](const PendingExpression& left, const PendingExpression& right) {
                                return left.start < right.start;
                              });
    TF_RETURN_IF_ERROR(lay_out_before(kNone));
    return merge_expression_edits();
  }

 private:
  // Lays out the records that start before `stop`, in text order.
  FormatStatus lay_out_before(uint64_t stop) {
    std::vector<PendingExpression>& expressions = state_.expressions;
    std::vector<InlineTag>& inline_tags = state_.inline_tags;
    const std::vector<InlineValue>& inline_values = state_.inline_values;
    while (true) {
      while (open_.size() > open_floor_ && open_.back().next == open_.back().end) {
        pool_.resize(open_.back().begin);
        open_.pop_back();
      }
      // The next record; at equal starts replacements come first, in the
      // order the pass collects them, then the choices.
      enum class Next : uint8_t { None, LineBreak, Edit, Gap, Tag, InlineTag, InlineValue, Expression };
      Next next = Next::None;
      uint64_t at = kNone;
      const auto consider = [&](uint64_t start, Next kind) {
        if (start < at) {
          at = start;
          next = kind;
        }
      };
      const auto& breaks = plan_.line_breaks;
      if (break_ < breaks.size()) consider(breaks[break_].start, Next::LineBreak);
      if (edit_ < static_edits_) consider(plan_.edits[edit_].start, Next::Edit);
      if (!open_.empty()) consider(pool_[open_.back().next].start, Next::Gap);
      if (tag_ < plan_.tag_layouts.size()) consider(plan_.tag_layouts[tag_].tag_span.start, Next::Tag);
      if (inline_tag_ < inline_tags.size()) consider(inline_tags[inline_tag_].start, Next::InlineTag);
      if (inline_value_ < inline_values.size()) consider(inline_values[inline_value_].start, Next::InlineValue);
      if (expression_ < expressions.size()) consider(expressions[expression_].start, Next::Expression);
      if (at >= stop) next = Next::None;
      switch (next) {
        case Next::None:
          return format_ok();
        case Next::LineBreak: {
          // The breaks up to the next record of another kind, in one run.
          uint64_t until = stop;
          if (edit_ < static_edits_) until = std::min(until, plan_.edits[edit_].start);
          if (!open_.empty()) until = std::min(until, pool_[open_.back().next].start);
          if (tag_ < plan_.tag_layouts.size()) until = std::min<uint64_t>(until, plan_.tag_layouts[tag_].tag_span.start);
          if (inline_tag_ < inline_tags.size()) until = std::min(until, inline_tags[inline_tag_].start);
          if (inline_value_ < inline_values.size()) until = std::min(until, inline_values[inline_value_].start);
          if (expression_ < expressions.size()) until = std::min(until, expressions[expression_].start);
          do {
            LineBreak& line_break = plan_.line_breaks[break_++];
            if (line_break.line_indent && line_break.start >= out_.position()) {
              // At the indentation of the line the start tag ends on, in
              // its characters.
              remember(line_break);
              out_.skip_to(line_break.start);
              line_break.indent = out_.indent();
              line_break.indent_text = out_.indent_span();
            } else if (line_break.host < plan_.tag_layouts.size()) {
              remember(line_break);
              const TagLayout& host = plan_.tag_layouts[line_break.host];
              line_break.indent = attribute_line(host) + line_break.host_offset;
              line_break.indent_text = host.lead;
            } else if (line_break.owner < plan_.tag_layouts.size()) {
              remember(line_break);
              const TagLayout& owner = plan_.tag_layouts[line_break.owner];
              const uint64_t from = owner_column(owner);
              line_break.indent = line_break.closing ? from : from + 2;
              line_break.indent_text = owner.lead;
            }
            Replacement replacement{line_break.start, line_break.end, {}, true, line_break.indent};
            replacement.indent_text = line_break.indent_text;
            apply(replacement);
          } while (break_ < breaks.size() && breaks[break_].start < until);
          break;
        }
        case Next::Edit: {
          const SourceEdit& edit = plan_.edits[edit_++];
          apply({edit.start, edit.end, edit.text});
          break;
        }
        case Next::Gap:
          apply(pool_[open_.back().next++]);
          break;
        case Next::Tag:
          TF_RETURN_IF_ERROR(choose_tag_layout(static_cast<uint32_t>(tag_++)));
          break;
        case Next::InlineTag:
          place_inline_tag(inline_tags[inline_tag_++]);
          break;
        case Next::InlineValue:
          TF_RETURN_IF_ERROR(lay_out_inline_value(inline_values[inline_value_++]));
          break;
        case Next::Expression:
          TF_RETURN_IF_ERROR(lay_out_expression(expressions[expression_++]));
          break;
      }
    }
  }

  // A line break laid out while a tag's flat layout is tried: what it held
  // before, for the layout tried next.
  void remember(const LineBreak& line_break) {
    if (trials_ == 0) return;
    undo_.push_back({static_cast<size_t>(&line_break - plan_.line_breaks.data()), line_break.indent,
                     line_break.indent_text});
  }
  // A replacement that overlaps one written before, or that touches a
  // protected range, is not written by the pass (it refuses or drops it).
  void apply(Replacement replacement) {
    if (replacement.value != kNoValue) replacement.text = made_[replacement.value].text;
    if (replacement.start < out_.position() || writes_nothing_new(replacement) ||
        ranges_.touches(replacement.start, replacement.end)) {
      return;
    }
    out_.skip_to(replacement.start);
    if (replacement.new_line) {
      out_.new_line(replacement.spaces, replacement.end, replacement.indent_text);
    } else {
      out_.write(replacement.text, replacement.end, replacement.indent_text);
    }
  }

  // Whether the text already holds the replacement (most gaps, once a text
  // is laid out): the cursor then reads it as it stands.
  bool writes_nothing_new(const Replacement& replacement) const {
    const uint64_t length = replacement.end - replacement.start;
    if (replacement.end > text_.size()) return false;
    if (!replacement.new_line) return same_text(text_, replacement.start, length, replacement.text);
    const std::string_view newline = state_.newline;
    if (replacement.indent_text) {
      const Span indent = *replacement.indent_text;
      const uint64_t lead = indent.end - indent.start;
      const uint64_t spaces = replacement.spaces > lead ? replacement.spaces - lead : 0;
      return length == newline.size() + lead + spaces &&
             text_.compare(replacement.start, newline.size(), newline) == 0 &&
             text_.compare(replacement.start + newline.size(), lead, span_text(text_, indent)) == 0 &&
             text_.find_first_not_of(' ', replacement.start + newline.size() + lead) >= replacement.end;
    }
    return length == newline.size() + replacement.spaces && text_.compare(replacement.start, newline.size(), newline) == 0 &&
           text_.find_first_not_of(' ', replacement.start + newline.size()) >= replacement.end;
  }

  FormatStatus choose_tag_layout(uint32_t index) {
    TagLayout& layout = plan_.tag_layouts[index];
    out_.skip_to(layout.tag_span.start);
    if (layout.anchor.fixed) {
      const std::optional<uint32_t> host = layout.anchor.host_layout;
      if (host && *host < index) layout.column = attribute_line(plan_.tag_layouts[*host]) + layout.anchor.host_offset;
      layout.indent = layout.column;
    } else {
      layout.column = out_.column();
      const bool from_parent = layout.anchor.body_start && !out_.leading();
      layout.indent = from_parent ? anchor_column(layout.anchor, plan_.tag_layouts, state_.inline_tags) : out_.indent();
    }
    // A tag that begins its parent's body stands on its parent's line: the
    // line it indents from is its own.
    layout.lead = out_.lead();
    OpenTag open;
    open.begin = pool_.size();
    const bool slash_space =
        layout.close_span.start < text_.size() && text_[layout.close_span.start] == '/' &&
        unquoted_value_before_slash(text_, layout);
    // The tag's Python values are laid out first: the layout is chosen with
    // their new texts, not with the blanks they had as written.
    const size_t first_value = made_.size();
    TF_RETURN_IF_ERROR(make_tag_values(index, layout));
    bool values_written = true;
    for (size_t k = first_value; k < made_.size() && values_written; ++k) {
      values_written = same_text(text_, made_[k].start, made_[k].end - made_[k].start, made_[k].text);
    }
    // What follows the tag up to where its line can end.
    const uint64_t rest = layout.items.empty() ? 0 : rest_after_tag(layout);
    // Whether it fits is measured where it stands: a tag at the root of a
    // nested template that does not begin its line stands past the column
    // its levels count from.
    const uint64_t levels_column = layout.column;
    if (layout.anchor.fixed && !out_.leading()) layout.column = std::max(layout.column, out_.column());
    // What the tag holds, its nested templates, is laid out with it: the
    // flat layout is taken where the tag fits as that prints.
    const bool holds_pieces = holds_laid_out_pieces(layout) && trials_ < kMostNestedTrials;
    if (!holds_pieces && values_written && fits_as_written(layout, slash_space, rest)) {
      layout.column = levels_column;
      layout.broken = false;
      layout.written = true;
      return open_tag_values(layout, open, first_value, false);
    }
    auto broken = tag_layout_broken(layout, text_, ranges_, state_.work,
                                    std::span<const SourceEdit>(made_.data() + first_value, made_.size() - first_value),
                                    rest);
    layout.column = levels_column;
    if (!broken.ok()) {
      // The pass reads the layout again and refuses it there.
      made_.resize(first_value);
      layout.broken.reset();
      return format_ok();
    }
    if (!holds_pieces) return open_layout(layout, open, first_value, broken.value(), slash_space);
    const SweepMark mark = this->mark();
    TF_RETURN_IF_ERROR(open_layout(layout, open, first_value, false, slash_space));
    TF_ASSIGN_OR_RETURN(const bool fits, lay_out_flat_tag(layout, mark, rest));
    if (fits) return format_ok();
    restore(mark);
    return open_layout(layout, open, first_value, true, slash_space);
  }

  // The gaps of the tag's chosen layout and its values, kept for the sweep
  // where the text does not hold them yet.
  FormatStatus open_layout(TagLayout& layout, OpenTag open, size_t first_value, bool broken, bool slash_space) {
    layout.broken = broken;
    open.broken = broken;
    const Replacement separator = open.broken ? Replacement{0, 0, {}, true, layout.indent + 2, kNoValue, layout.lead}
                                              : Replacement{0, 0, " "};
    const Replacement closing = open.broken ? Replacement{0, 0, {}, true, layout.indent, kNoValue, layout.lead}
                                            : Replacement{0, 0, slash_space ? " " : ""};
    // The gaps, in text order: checked against the text first (`keep`),
    // then, unless the text holds them all, kept for the sweep.
    bool settled = true;
    bool keep = false;
    const auto add = [&](uint64_t start, uint64_t end, Replacement replacement) {
      replacement.start = start;
      replacement.end = end;
      if (keep) {
        pool_.push_back(replacement);
      } else if (settled && !writes_nothing_new(replacement)) {
        settled = false;
      }
    };
    const auto add_gaps = [&] {
      uint64_t previous_end = layout.name_span.end;
      if (layout.items.empty()) add(previous_end, layout.close_span.start, Replacement{0, 0, ""});
      for (const StartTagItem& item : layout.items) {
        add(previous_end, item.span.start, separator);
        if (item.kind == StartTagItem::Kind::Attribute && item.value_span) {
          add(item.key_span.end, item.value_span->start, Replacement{0, 0, "="});
        }
        previous_end = item.span.end;
      }
      if (!layout.items.empty()) add(previous_end, layout.close_span.start, closing);
    };
    add_gaps();
    if (!settled) {
      keep = true;
      add_gaps();
    }
    layout.written = settled;
    return open_tag_values(layout, open, first_value, keep);
  }

  // Whether a line break, tag, expression or Python value the sweep lays
  // out stands inside the tag (in a template nested in its attributes).
  bool holds_laid_out_pieces(const TagLayout& layout) const {
    const uint64_t end = layout.close_span.start;
    const auto& breaks = plan_.line_breaks;
    const auto& layouts = plan_.tag_layouts;
    return (break_ < breaks.size() && breaks[break_].start < end) ||
           (tag_ < layouts.size() && layouts[tag_].tag_span.start < end) ||
           (expression_ < state_.expressions.size() && state_.expressions[expression_].start < end) ||
           (inline_tag_ < state_.inline_tags.size() && state_.inline_tags[inline_tag_].start < end) ||
           (inline_value_ < state_.inline_values.size() && state_.inline_values[inline_value_].start < end);
  }

  // Where the sweep stands, to lay out again from there.
  struct SweepMark {
    OutputCursor out;
    size_t break_at, edit_at, tag_at, expression_at, inline_tag_at, inline_value_at;
    size_t look_break, look_tag, look_value, look_bare, content;
    size_t made, pool, undo;
    std::vector<OpenTag> open;
    uint64_t planned_size;
  };

  SweepMark mark() const {
    return SweepMark{out_,        break_,      edit_,        tag_,     expression_, inline_tag_, inline_value_,
                     look_break_, look_tag_,   look_value_,  look_bare_, content_,  made_.size(), pool_.size(),
                     undo_.size(), open_,      state_.planned_size};
  }

  void restore(const SweepMark& mark) {
    out_ = mark.out;
    break_ = mark.break_at;
    edit_ = mark.edit_at;
    tag_ = mark.tag_at;
    expression_ = mark.expression_at;
    inline_tag_ = mark.inline_tag_at;
    inline_value_ = mark.inline_value_at;
    look_break_ = mark.look_break;
    look_tag_ = mark.look_tag;
    look_value_ = mark.look_value;
    look_bare_ = mark.look_bare;
    content_ = mark.content;
    made_.resize(mark.made);
    pool_.resize(mark.pool);
    open_ = mark.open;
    state_.planned_size = mark.planned_size;
    while (undo_.size() > mark.undo) {
      const LineBreakUndo& undo = undo_.back();
      plan_.line_breaks[undo.index].indent = undo.indent;
      plan_.line_breaks[undo.index].indent_text = undo.indent_text;
      undo_.pop_back();
    }
  }

  // Lays out the tag's items with the tag flat, and what they hold with
  // them; whether the tag then fits on its line: no item breaks, none is
  // long beside others, and its closing part (with the end tag of an empty
  // body) ends within the width, as `tag_layout_broken` has it with the
  // `rest` characters that follow the tag on its line.
  FormatResult<bool> lay_out_flat_tag(const TagLayout& layout, const SweepMark& mark, uint64_t rest) {
    // Open tags from before it stay open meanwhile; a tag nested in this
    // one tries its own layouts in turn.
    struct Trying {
      LineSweep& sweep;
      size_t floor;
      Trying(LineSweep& owner, size_t open_tags) : sweep(owner), floor(owner.open_floor_) {
        sweep.open_floor_ = open_tags;
        ++sweep.trials_;
      }
      ~Trying() {
        --sweep.trials_;
        sweep.open_floor_ = floor;
      }
    } trying(*this, mark.open.size());
    const uint64_t line = out_.line();
    for (const StartTagItem& item : layout.items) {
      TF_RETURN_IF_ERROR(lay_out_before(item.span.start + 1));
      out_.skip_to(item.span.start);
      const uint64_t start = out_.column();
      TF_RETURN_IF_ERROR(lay_out_before(item.span.end));
      out_.skip_to(item.span.end);
      if (out_.line() != line || (layout.items.size() != 1 && out_.column() - start > kLongItemCharacters)) {
        return false;
      }
    }
    TF_RETURN_IF_ERROR(lay_out_before(layout.close_span.start + 1));
    out_.skip_to(layout.close_span.start);
    uint64_t closing = state_.lines.characters_between(layout.close_span.start, layout.close_span.end);
    if (layout.empty_body_end_tag) {
      closing += state_.lines.characters_between(layout.empty_body_end_tag->start, layout.empty_body_end_tag->end);
    }
    const uint64_t flat = out_.column() + closing;
    if (out_.line() != line || flat > kLineWidth) return false;
    // What follows passes the width: broken, it would follow the closing
    // part at the tag's indentation, so the tag breaks where it fits there.
    return flat + rest <= kLineWidth || layout.indent + closing + rest > kLineWidth;
  }

  // Whether the tag stands in the text as its flat layout writes it (one
  // blank before each item, "=" between key and value, nothing or the
  // blank an unquoted value keeps before the closing part, all on one line,
  // no item long enough to break a tag of several) and fits as it stands:
  // its width is then its text's, and no item needs reading.
  bool fits_as_written(const TagLayout& layout, bool slash_space, uint64_t rest) const {
    const std::string_view text = text_;
    uint64_t previous_end = layout.name_span.end;
    for (const StartTagItem& item : layout.items) {
      if (item.span.start != previous_end + 1 || text[previous_end] != ' ') return false;
      if (layout.items.size() != 1 && item.span.end - item.span.start > kLongItemCharacters) return false;
      if (item.kind == StartTagItem::Kind::Attribute && item.value_span &&
          (item.value_span->start != item.key_span.end + 1 || text[item.key_span.end] != '=')) {
        return false;
      }
      previous_end = item.span.end;
    }
    const uint64_t closing = layout.items.empty() || !slash_space ? 0 : 1;
    if (layout.close_span.start != previous_end + closing || (closing == 1 && text[previous_end] != ' ')) return false;
    if (state_.lines.line_start_of(layout.tag_span.end) > layout.tag_span.start) return false;
    uint64_t width = state_.lines.characters_between(layout.tag_span.start, layout.tag_span.end) - closing;
    if (layout.empty_body_end_tag) {
      width += state_.lines.characters_between(layout.empty_body_end_tag->start, layout.empty_body_end_tag->end);
    }
    return layout.column + width + rest <= kLineWidth;
  }

  // Where a tag ends: after the end tag of its empty body, if any.
  static uint64_t tag_end(const TagLayout& layout) {
    return layout.empty_body_end_tag ? layout.empty_body_end_tag->end : layout.tag_span.end;
  }

  // The tag's Python-valued attributes, laid out at the column its items
  // indent from, into `made_`.
  FormatStatus make_tag_values(uint32_t index, const TagLayout& layout) {
    const auto& contents = state_.tag_contents;
    while (content_ < contents.size() && contents[content_].layout < index) ++content_;
    if (content_ < contents.size() && contents[content_].layout == index) {
      const PlanState::TagContent& content = contents[content_++];
      TF_RETURN_IF_ERROR(tag_content_edits(*content.tag, content.base, layout.indent, state_, made_, lead_text(layout.lead)));
    }
    return format_ok();
  }

  // The tag's values from `made_[first_value]` on join the replacements of
  // its gaps (`sort`: there are some); a tag with any is kept open for the
  // sweep.
  FormatStatus open_tag_values(const TagLayout& layout, OpenTag& open, size_t first_value, bool sort) {
    const size_t values = pool_.size();
    for (size_t k = first_value; k < made_.size(); ++k) {
      const SourceEdit& value = made_[k];
      // A value the text holds as laid out is read as it stands.
      if (same_text(text_, value.start, value.end - value.start, value.text)) continue;
      pool_.push_back({value.start, value.end, {}, false, 0, static_cast<uint32_t>(k), layout.lead});
    }
    if (sort && pool_.size() != values) {
      std::stable_sort(pool_.begin() + static_cast<std::ptrdiff_t>(open.begin), pool_.end(),
                       [](const Replacement& left, const Replacement& right) { return left.start < right.start; });
    }
    count_work(state_.work, layout.items.size() + 1);
    // A tag whose text holds its layout and values needs nothing more: the
    // sweep reads it as it stands.
    if (pool_.size() == open.begin) return format_ok();
    open.end = pool_.size();
    open.next = open.begin;
    open.next_break = open.begin;
    open.broken_holder = open.broken ? open_.size() : (open_.empty() ? kNone : open_.back().broken_holder);
    open_.push_back(open);
    return format_ok();
  }

  // Moves the look-ahead of `rest_of_line` past the records that a line
  // going on at `end` leaves behind: line breaks, tags with items, Python
  // values of tags kept as written, the next line break of the broken tag
  // that holds the open ones, and, with `bare`, laid-out tags without items
  // whose gap ends by then (`gap_holding` passes those itself as a line
  // goes on). Each only moves forward, a step a record.
  [[gnu::always_inline]] void look_ahead_from(uint64_t end, bool bare) {
    uint64_t steps = 0;
    const auto& breaks = plan_.line_breaks;
    for (; look_break_ < breaks.size() && breaks[look_break_].start < end; ++look_break_) ++steps;
    const auto& layouts = plan_.tag_layouts;
    for (; look_tag_ < layouts.size() && (layouts[look_tag_].tag_span.start < end || layouts[look_tag_].items.empty());
         ++look_tag_) {
      ++steps;
    }
    if (!open_.empty() && open_.back().broken_holder != kNone) {
      OpenTag& holder = open_[open_.back().broken_holder];
      for (; holder.next_break < holder.end &&
             (pool_[holder.next_break].start < end || !pool_[holder.next_break].new_line);
           ++holder.next_break) {
        ++steps;
      }
    }
    const auto& values = state_.inline_values;
    for (; look_value_ < values.size() && values[look_value_].start < end; ++look_value_) ++steps;
    // A line that goes on at `end` ends there or after it.
    if (bare) {
      for (; look_bare_ < layouts.size() && layouts[look_bare_].close_span.start <= end; ++look_bare_) ++steps;
    }
    count_work(state_.work, steps + 1);
  }

  // The characters after an expression that ends at `end` up to where its
  // line ends or could end.
  uint64_t rest_of_line(uint64_t end) {
    look_ahead_from(end, false);
    uint64_t limit = text_.size();
    uint64_t extra = 0;
    const auto& breaks = plan_.line_breaks;
    if (look_break_ < breaks.size()) limit = std::min(limit, breaks[look_break_].start);
    const auto& layouts = plan_.tag_layouts;
    if (look_tag_ < layouts.size()) limit = std::min<uint64_t>(limit, layouts[look_tag_].name_span.end);
    if (!open_.empty() && open_.back().broken_holder != kNone) {
      const OpenTag& holder = open_[open_.back().broken_holder];
      if (holder.next_break < holder.end) limit = std::min(limit, pool_[holder.next_break].start);
    }
    // The next Python value of a tag kept as written that a layout may
    // break can break after its opening quote.
    const auto& values = state_.inline_values;
    const size_t first_value = look_value_;
    const size_t breakable = next_breakable_[first_value];
    if (breakable < values.size()) limit = std::min(limit, values[breakable].start);
    // The next expression after `end`: those before it that the sweep has
    // not laid out yet stand inside the tag whose line this is (in its
    // attribute values), and the line goes on past them.
    const auto& expressions = state_.expressions;
    size_t next_expression = expression_;
    while (next_expression < expressions.size() && expressions[next_expression].start < end) ++next_expression;
    count_work(state_.work, next_expression - expression_);
    if (next_expression < expressions.size() && expressions[next_expression].start < limit) {
      limit = expressions[next_expression].start;
      extra = 2;  // its "{{"
    }
    // Up to there, or to the text's next line end that the output keeps: a
    // line break in the gap of a laid-out tag without items goes with the
    // gap, and the line goes on after the tag. The gaps and values of the
    // open tags ahead count as they will be written: a flat tag's gap that
    // holds a line end as written does not end the line, a broken tag's
    // does, wherever its text had one.
    uint64_t counted = 0;
    uint64_t from = end;
    uint64_t stop = end;
    PendingReplacements pending(*this);
    while (true) {
      count_work(state_.work, 1);
      const uint64_t line_end = std::min<uint64_t>(state_.lines.line_start_after(from) - 1, text_.size());
      if (const Replacement* replacement = pending.next(from, std::min(limit, line_end + 1))) {
        counted += state_.lines.characters_between(from, replacement->start);
        const std::string_view written =
            replacement->value != kNoValue ? std::string_view(made_[replacement->value].text) : replacement->text;
        const size_t line_break = written.find_first_of("\r\n");
        if (replacement->new_line || line_break != std::string_view::npos) {
          if (!replacement->new_line) counted += count_characters(written.substr(0, line_break));
          stop = from = replacement->start;
          extra = 0;
          break;
        }
        counted += count_characters(written);
        from = replacement->end;
        continue;
      }
      if (limit <= line_end) {
        stop = std::max(limit, from);
        break;
      }
      const TagLayout* bare = gap_holding(from, line_end);
      if (bare == nullptr) {
        stop = std::max(line_end, from);
        extra = 0;
        break;
      }
      counted += state_.lines.characters_between(from, bare->name_span.end);
      from = bare->close_span.start;
    }
    counted += state_.lines.characters_between(from, stop);
    // The dotted names passed on the way are written without their blanks.
    const auto passed = std::lower_bound(values.begin() + static_cast<std::ptrdiff_t>(first_value),
                                         values.begin() + static_cast<std::ptrdiff_t>(breakable), stop,
                                         [](const InlineValue& value, uint64_t at) { return value.start < at; });
    const auto past = static_cast<size_t>(passed - values.begin());
    const uint64_t blanks = blank_prefix_[past] - blank_prefix_[first_value];
    return (counted > blanks ? counted - blanks : 0) + extra;
  }

  // The replacements the open tags have ahead, in text order (those of a
  // tag nested in another's item before the other's), less those a
  // protected range keeps from being written.
  class PendingReplacements {
   public:
    explicit PendingReplacements(const LineSweep& sweep) : sweep_(sweep), tag_(sweep.open_.size()) {}

    // The next one that starts at or after `from` and before `before`.
    const Replacement* next(uint64_t from, uint64_t before) {
      while (tag_ > 0) {
        const OpenTag& open = sweep_.open_[tag_ - 1];
        if (k_ < open.next) k_ = open.next;
        while (k_ < open.end) {
          const Replacement& replacement = sweep_.pool_[k_];
          count_work(sweep_.state_.work, 1);
          if (replacement.start >= before) return nullptr;
          if (replacement.start < from || sweep_.ranges_.touches(replacement.start, replacement.end)) {
            ++k_;
            continue;
          }
          ++k_;
          return &replacement;
        }
        --tag_;
        k_ = 0;
      }
      return nullptr;
    }

   private:
    const LineSweep& sweep_;
    size_t tag_;
    size_t k_ = 0;
  };

  // `rest_of_line` after a tag, leaving the look-ahead where it was: the
  // records inside the tag (templates nested in its attribute values) are
  // swept after it.
  uint64_t rest_after_tag(const TagLayout& layout) {
    // Nothing inside the tag is swept after it: the look-ahead stays where
    // the tag's line took it.
    if (!holds_laid_out_pieces(layout)) return rest_of_line(tag_end(layout));
    // Every record the sweep meets from here on starts at the tag or after
    // it, so the look-ahead goes there first: it is taken back there, not to
    // where an earlier tag left it, and no record is passed twice.
    look_ahead_from(layout.tag_span.start, true);
    const size_t saved[] = {look_break_, look_tag_, look_value_, look_bare_};
    const uint64_t holder = open_.empty() ? kNone : open_.back().broken_holder;
    const size_t holder_break = holder == kNone ? 0 : open_[holder].next_break;
    const uint64_t rest = rest_of_line(tag_end(layout));
    look_break_ = saved[0];
    look_tag_ = saved[1];
    look_value_ = saved[2];
    look_bare_ = saved[3];
    if (holder != kNone) open_[holder].next_break = holder_break;
    return rest;
  }

  // The laid-out tag without items after `from` whose gap, which its layout
  // removes, holds the line end at `line_end`; null for none.
  const TagLayout* gap_holding(uint64_t from, uint64_t line_end) {
    const auto& layouts = plan_.tag_layouts;
    while (look_bare_ < layouts.size() && layouts[look_bare_].close_span.start <= line_end) {
      count_work(state_.work, 1);
      ++look_bare_;
    }
    if (look_bare_ == layouts.size()) return nullptr;
    const TagLayout& tag = layouts[look_bare_];
    if (!tag.items.empty() || tag.tag_span.start < from || tag.name_span.end > line_end) return nullptr;
    if (ranges_.touches(tag.name_span.end, tag.close_span.start)) return nullptr;
    return &tag;
  }

  FormatResult<const ContentCache::Layout*> layout_at(std::string_view value, uint64_t width) {
    return state_.content.get(ContentCache::Path::Expression, value, width, state_.newline,
                              [&] { return relayout_accepted_expression(value, width, state_.newline); });
  }

  FormatStatus lay_out_expression(const PendingExpression& expression) {
    const bool overlapped = expression.start < out_.position();
    out_.skip_to(expression.start);
    const uint64_t column = out_.column();
    const uint64_t rest = rest_of_line(expression.end);
    // Broken, it indents from its line, or from its parent when it begins
    // the parent's body; whether it fits is measured where it stands.
    const bool from_parent = expression.anchor.body_start && !out_.leading();
    const uint64_t indent =
        from_parent ? anchor_column(expression.anchor, plan_.tag_layouts, state_.inline_tags) : out_.indent();
    // Its parent's line is its own when it begins the parent's body.
    const std::optional<Span> lead = out_.lead();
    TF_ASSIGN_OR_RETURN(const ContentCache::Layout* formatted, layout_at(expression.value, expression_width(column, rest)));
    if (!*formatted) return format_ok();
    std::string written;
    const bool one_line = !expression.force_block && !has_line_break((*formatted)->text);
    // One line that nothing in it breaks and that does not fit where it
    // stands, at the start of its line too, takes the block form where
    // every line that makes fits.
    const bool too_long = one_line && column + count_characters((*formatted)->text) + 6 + rest > kLineWidth;
    if ((column == indent || one_line) && !too_long) {
      written = render_indented_text((*formatted)->text, column, state_.newline, expression.force_block,
                                     (*formatted)->string_lines, lead_text(lead));
    } else {
      // Broken where it stands inside a line: laid out for the
      // indentation it is broken from, on lines of its own (what follows
      // stands after its closing "}}", on a line of its own too). A block
      // whose inside is one line breaks nothing but its braces, and gains
      // nothing where its "{{" still ends past the width: the expression
      // then stays on one line where it stands.
      TF_ASSIGN_OR_RETURN(const ContentCache::Layout* block, layout_at(expression.value, expression_width(indent, 0)));
      if (!*block) return format_ok();
      const bool gains_nothing =
          too_long ? !block_fits(**block, column, indent, rest)
                   : !expression.force_block && !has_line_break((*block)->text) && !opening_fits(column);
      if (gains_nothing) {
        const TextWithStringLines& flat = one_line ? **formatted : **block;
        written = render_indented_text(flat.text, column, state_.newline, false, flat.string_lines, lead_text(lead));
      } else {
        written = render_indented_text((*block)->text, indent, state_.newline, true, (*block)->string_lines,
                                       lead_text(lead));
      }
    }
    SourceEdit edit{std::move(written), expression.start, expression.end};
    TF_RETURN_IF_ERROR(count_content_growth(state_, edit));
    if (!overlapped && text_.compare(edit.start, edit.end - edit.start, edit.text) != 0) {
      out_.write(edit.text, edit.end, lead);
    }
    made_.push_back(std::move(edit));
    return format_ok();
  }

  // A start tag kept as written: the indentation its values and the start
  // of its body break from.
  void place_inline_tag(InlineTag& tag) {
    out_.skip_to(tag.start);
    const bool from_parent = tag.anchor.body_start && !out_.leading();
    tag.indent = from_parent ? anchor_column(tag.anchor, plan_.tag_layouts, state_.inline_tags) : out_.indent();
    tag.line = out_.line();
    tag.lead = out_.lead();
  }

  // A Python-valued attribute of a tag kept as written, laid out where it
  // stands; broken, from its tag's indentation while it stands on the
  // tag's line, else from its own line's.
  FormatStatus lay_out_inline_value(const InlineValue& value) {
    if (state_.ranges.overlaps(value.start, value.end)) return format_ok();
    const bool overlapped = value.start < out_.position();
    out_.skip_to(value.start);
    const uint64_t column = out_.column();
    const InlineTag& tag = state_.inline_tags[value.tag];
    const uint64_t indent = out_.line() == tag.line ? tag.indent : out_.indent();
    const std::optional<Span> lead = out_.lead();
    const uint64_t rest = rest_of_line(value.end);
    TF_ASSIGN_OR_RETURN(std::optional<std::string> text,
                        placed_attribute_value_text(*value.start_tag, *value.attr, value.attr->inner_value->content,
                                                    ValuePlace{column, rest, indent, lead_text(lead)}, state_.newline,
                                                    state_.content));
    if (!text) return format_ok();
    SourceEdit edit{std::move(*text), value.start, value.end};
    TF_RETURN_IF_ERROR(count_content_growth(state_, edit));
    if (!overlapped && text_.compare(edit.start, edit.end - edit.start, edit.text) != 0) {
      out_.write(edit.text, edit.end, lead);
    }
    made_.push_back(std::move(edit));
    return format_ok();
  }

  // The edits made here join the walk's, in text order. They were made in
  // the order of their tags and expressions, which is text order unless a
  // template nested in an attribute value holds an expression.
  FormatStatus merge_expression_edits() {
    if (made_.empty()) return format_ok();
    const auto by_start = [](const SourceEdit& left, const SourceEdit& right) { return left.start < right.start; };
    stable_sort_unless_sorted(made_.begin(), made_.end(), by_start);
    std::vector<SourceEdit>& edits = plan_.edits;
    if (edits.empty()) {
      edits.swap(made_);
      return format_ok();
    }
    std::vector<SourceEdit> merged;
    merged.reserve(edits.size() + made_.size());
    std::merge(std::make_move_iterator(edits.begin()), std::make_move_iterator(edits.end()),
               std::make_move_iterator(made_.begin()), std::make_move_iterator(made_.end()),
               std::back_inserter(merged), by_start);
    edits = std::move(merged);
    return format_ok();
  }

  std::string_view lead_text(std::optional<Span> lead) const {
    return lead ? span_text(text_, *lead) : std::string_view();
  }

  std::string_view text_;
  PlanState& state_;
  FormatPlan& plan_;
  const MergedRanges& ranges_;
  OutputCursor out_;
  // The edits the walk planned (Python-valued attributes); the expression
  // edits made here join them at the end.
  size_t static_edits_;
  // The edits of expressions and of laid-out tags' Python values (the pool
  // finds a value by its index).
  std::vector<SourceEdit> made_;
  size_t content_ = 0;
  size_t break_ = 0;
  size_t edit_ = 0;
  size_t tag_ = 0;
  size_t expression_ = 0;
  size_t inline_tag_ = 0;
  size_t inline_value_ = 0;
  size_t look_break_ = 0;
  size_t look_tag_ = 0;
  size_t look_value_ = 0;
  size_t look_bare_ = 0;
  // Over the inline values: the index of the first that a layout may break
  // at or after each, and the blanks of the dotted names before each.
  std::vector<size_t> next_breakable_;
  std::vector<uint64_t> blank_prefix_;
  std::vector<OpenTag> open_;
  std::vector<Replacement> pool_;
  // While a tag's flat layout is tried: how many are (nested templates in
  // nested templates each try theirs), the open tags the sweep may not
  // close, and the line breaks laid out meanwhile, as they were.
  static constexpr size_t kMostNestedTrials = 4;
  size_t trials_ = 0;
  size_t open_floor_ = 0;
  struct LineBreakUndo {
    size_t index = 0;
    uint64_t indent = 0;
    std::optional<Span> indent_text;
  };
  std::vector<LineBreakUndo> undo_;
};

}  // namespace

FormatStatus lay_out_lines(std::string_view text, PlanState& state, const MergedRanges& protected_ranges) {
  return LineSweep(text, state, protected_ranges).run();
}

}  // namespace zarvo::template_formatter
