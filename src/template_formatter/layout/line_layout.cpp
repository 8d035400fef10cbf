#include "template_formatter/layout/line_layout.hpp"

#include <algorithm>
#include <deque>
#include <string>
#include <vector>

#include "template_formatter/content/content_cache.hpp"
#include "template_formatter/content/content_formatting.hpp"
#include "template_formatter/newline/newline.hpp"
#include "template_formatter/stable_order.hpp"
#include "template_formatter/tag_layout_edits.hpp"

namespace zarvo::template_formatter {
namespace {

constexpr uint64_t kNone = ~uint64_t{0};

bool is_blank(char c) { return c == ' ' || c == '\t'; }

// Where the output stands once the text up to `position()` is written with
// the replacements seen so far: its column, the indentation of its line,
// and whether only blanks stand before it on that line.
class OutputCursor {
 public:
  OutputCursor(std::string_view text, const LineIndex& lines, WorkCounter* work)
      : text_(text), lines_(lines), work_(work) {}

  uint64_t position() const { return position_; }
  uint64_t column() const { return column_; }
  uint64_t indent() const { return indent_; }
  bool leading() const { return leading_; }

  // Writes the text as it stands up to `end`.
  void skip_to(uint64_t end) {
    if (end <= position_) return;
    const uint64_t line_start = lines_.line_start_of(end);
    uint64_t from = position_;
    if (line_start > position_) {
      column_ = lines_.characters_between(line_start, end);
      indent_ = 0;
      leading_ = true;
      from = line_start;
    } else {
      column_ += lines_.characters_between(position_, end);
    }
    if (leading_) {
      uint64_t at = from;
      while (at < end && is_blank(text_[at])) ++at;
      count_work(work_, at - from + 1);
      indent_ += at - from;  // a blank is one byte and one character
      leading_ = at == end;
    }
    position_ = end;
  }

  // Writes `replacement` in place of the text up to `end`.
  void write(std::string_view replacement, uint64_t end) {
    count_work(work_, replacement.size() + 1);
    const size_t last = replacement.find_last_of("\r\n");
    std::string_view tail = replacement;
    if (last != std::string_view::npos) {
      tail = replacement.substr(last + 1);
      column_ = 0;
      indent_ = 0;
      leading_ = true;
    }
    column_ += count_characters(tail);
    if (leading_) {
      size_t blanks = 0;
      while (blanks < tail.size() && is_blank(tail[blanks])) ++blanks;
      indent_ += blanks;
      leading_ = blanks == tail.size();
    }
    position_ = end;
  }

  // Writes a new line and `spaces` spaces in place of the text up to `end`.
  void new_line(uint64_t spaces, uint64_t end) {
    count_work(work_, 1);
    column_ = spaces;
    indent_ = spaces;
    leading_ = true;
    position_ = end;
  }

 private:
  std::string_view text_;
  const LineIndex& lines_;
  WorkCounter* work_;
  uint64_t position_ = 0;
  uint64_t column_ = 0;
  uint64_t indent_ = 0;
  bool leading_ = true;
};

// One replacement the pass will write: a text, or a new line and spaces.
struct Replacement {
  uint64_t start = 0;
  uint64_t end = 0;
  std::string_view text;
  bool new_line = false;
  uint64_t spaces = 0;
};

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

// The column a tag or an expression that begins its parent's body indents
// from: the parent's column, or where its closing part stands when it is
// broken.
// The column a tag's body indents from: the indentation its layout has (its
// column when it begins its line), else the column the walk gave it.
uint64_t owner_column(const TagLayout& layout) { return layout.broken ? layout.indent : layout.column; }

uint64_t anchor_column(const LayoutAnchor& anchor, const std::vector<TagLayout>& layouts) {
  if (anchor.parent_layout && *anchor.parent_layout < layouts.size()) {
    return owner_column(layouts[*anchor.parent_layout]);
  }
  return anchor.parent_column;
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
    stable_sort_unless_sorted(expressions.begin(), expressions.end(),
                              [](const PendingExpression& left, const PendingExpression& right) {
                                return left.start < right.start;
                              });
    while (true) {
      while (!open_.empty() && open_.back().next == open_.back().end) {
        pool_.resize(open_.back().begin);
        open_.pop_back();
      }
      // The next record; at equal starts replacements come first, in the
      // order the pass collects them, then the choices.
      enum class Next : uint8_t { None, LineBreak, Edit, Gap, Tag, Expression };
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
      if (expression_ < expressions.size()) consider(expressions[expression_].start, Next::Expression);
      switch (next) {
        case Next::None:
          return merge_expression_edits();
        case Next::LineBreak: {
          LineBreak& line_break = plan_.line_breaks[break_++];
          if (line_break.owner && *line_break.owner < plan_.tag_layouts.size()) {
            const uint64_t from = owner_column(plan_.tag_layouts[*line_break.owner]);
            line_break.indent = line_break.closing ? from : from + 2;
          }
          apply({line_break.start, line_break.end, {}, true, line_break.indent});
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
        case Next::Expression:
          TF_RETURN_IF_ERROR(lay_out_expression(expressions[expression_++]));
          break;
      }
    }
  }

 private:
  // A replacement that overlaps one written before, or that touches a
  // protected range, is not written by the pass (it refuses or drops it).
  void apply(const Replacement& replacement) {
    if (replacement.start < out_.position() || ranges_.touches(replacement.start, replacement.end)) return;
    out_.skip_to(replacement.start);
    if (replacement.new_line) {
      out_.new_line(replacement.spaces, replacement.end);
    } else {
      out_.write(replacement.text, replacement.end);
    }
  }

  FormatStatus choose_tag_layout(uint32_t index) {
    TagLayout& layout = plan_.tag_layouts[index];
    out_.skip_to(layout.tag_span.start);
    if (layout.anchor.fixed) {
      layout.indent = layout.column;
    } else {
      layout.column = out_.column();
      const bool from_parent = layout.anchor.body_start && !out_.leading();
      layout.indent = from_parent ? anchor_column(layout.anchor, plan_.tag_layouts) : out_.indent();
    }
    auto broken = tag_layout_broken(layout, text_, ranges_, state_.work);
    if (!broken.ok()) {
      // The pass reads the layout again and refuses it there.
      layout.broken.reset();
      return format_ok();
    }
    layout.broken = broken.value();
    OpenTag open;
    open.begin = pool_.size();
    open.broken = broken.value();
    const Replacement separator =
        open.broken ? Replacement{0, 0, {}, true, layout.indent + 2} : Replacement{0, 0, " "};
    const Replacement closing = open.broken ? Replacement{0, 0, {}, true, layout.indent}
                                            : Replacement{0, 0, unquoted_value_before_slash(text_, layout) ? " " : ""};
    const auto add = [&](uint64_t start, uint64_t end, Replacement replacement) {
      replacement.start = start;
      replacement.end = end;
      pool_.push_back(replacement);
    };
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
    // The tag's Python-valued attributes, laid out at the column its items
    // indent from.
    const auto& contents = state_.tag_contents;
    while (content_ < contents.size() && contents[content_].layout < index) ++content_;
    if (content_ < contents.size() && contents[content_].layout == index) {
      const PlanState::TagContent& content = contents[content_++];
      const size_t values = pool_.size();
      TF_RETURN_IF_ERROR(tag_content_edits(*content.tag, content.base, layout.indent, state_, [&](SourceEdit edit) {
        tag_edits_.push_back(std::move(edit));
        const SourceEdit& kept = tag_edits_.back();
        pool_.push_back({kept.start, kept.end, kept.text});
      }));
      if (pool_.size() != values) {
        std::stable_sort(pool_.begin() + static_cast<std::ptrdiff_t>(open.begin), pool_.end(),
                         [](const Replacement& left, const Replacement& right) { return left.start < right.start; });
      }
    }
    count_work(state_.work, pool_.size() - open.begin + 1);
    open.end = pool_.size();
    open.next = open.begin;
    open.next_break = open.begin;
    open.broken_holder = open.broken ? open_.size() : (open_.empty() ? kNone : open_.back().broken_holder);
    open_.push_back(open);
    return format_ok();
  }

  // The characters after an expression that ends at `end` up to where its
  // line ends or could end.
  uint64_t rest_of_line(uint64_t end) {
    uint64_t limit = std::min<uint64_t>(state_.lines.line_start_after(end) - 1, text_.size());
    uint64_t extra = 0;
    const auto& breaks = plan_.line_breaks;
    while (look_break_ < breaks.size() && breaks[look_break_].start < end) ++look_break_;
    if (look_break_ < breaks.size()) limit = std::min(limit, breaks[look_break_].start);
    const auto& layouts = plan_.tag_layouts;
    while (look_tag_ < layouts.size() && (layouts[look_tag_].tag_span.start < end || layouts[look_tag_].items.empty())) {
      ++look_tag_;
    }
    if (look_tag_ < layouts.size() && layouts[look_tag_].tag_span.start < limit) {
      limit = std::min(limit, layouts[look_tag_].name_span.end);
    }
    if (!open_.empty() && open_.back().broken_holder != kNone) {
      OpenTag& holder = open_[open_.back().broken_holder];
      while (holder.next_break < holder.end &&
             (pool_[holder.next_break].start < end || !pool_[holder.next_break].new_line)) {
        ++holder.next_break;
      }
      if (holder.next_break < holder.end) limit = std::min(limit, pool_[holder.next_break].start);
    }
    const auto& expressions = state_.expressions;
    if (expression_ < expressions.size() && expressions[expression_].start >= end &&
        expressions[expression_].start < limit) {
      limit = expressions[expression_].start;
      extra = 2;  // its "{{"
    }
    count_work(state_.work, 1);
    return state_.lines.characters_between(end, std::max(limit, end)) + extra;
  }

  FormatResult<const ContentCache::Layout*> layout_at(std::string_view value, uint64_t width) {
    return state_.content.get(ContentCache::Path::Expression, value, width, state_.newline,
                              [&] { return relayout_accepted_expression(value, width, state_.newline); });
  }

  FormatStatus lay_out_expression(const PendingExpression& expression) {
    const bool overlapped = expression.start < out_.position();
    out_.skip_to(expression.start);
    const uint64_t column = out_.column();
    const uint64_t indent = out_.indent();
    const uint64_t rest = rest_of_line(expression.end);
    const bool from_parent = expression.anchor.body_start && !out_.leading();
    const uint64_t indentation = from_parent ? anchor_column(expression.anchor, plan_.tag_layouts) : column;
    TF_ASSIGN_OR_RETURN(const ContentCache::Layout* formatted,
                        layout_at(expression.value, expression_width(indentation, rest)));
    if (!*formatted) return format_ok();
    std::string written;
    if (from_parent || column == indent || (!expression.force_block && !has_line_break((*formatted)->text))) {
      written = render_indented_text((*formatted)->text, indentation, state_.newline, expression.force_block,
                                     (*formatted)->string_lines);
    } else {
      // Broken where it stands inside a line: indented from the line.
      TF_ASSIGN_OR_RETURN(const ContentCache::Layout* block,
                          layout_at(expression.value, expression_width(indent, rest)));
      if (!*block) return format_ok();
      written = render_indented_text((*block)->text, indent, state_.newline, true, (*block)->string_lines);
    }
    SourceEdit edit{std::move(written), expression.start, expression.end};
    TF_RETURN_IF_ERROR(count_content_growth(state_, edit));
    if (!overlapped) out_.write(edit.text, edit.end);
    laid_out_.push_back(std::move(edit));
    return format_ok();
  }

  // The edits made here join the walk's, in text order.
  FormatStatus merge_expression_edits() {
    std::vector<SourceEdit>& edits = plan_.edits;
    if (!tag_edits_.empty()) {
      laid_out_.insert(laid_out_.end(), std::make_move_iterator(tag_edits_.begin()),
                       std::make_move_iterator(tag_edits_.end()));
      stable_sort_unless_sorted(laid_out_.begin(), laid_out_.end(), [](const SourceEdit& left, const SourceEdit& right) {
        return left.start < right.start;
      });
    }
    if (laid_out_.empty()) return format_ok();
    const auto middle = static_cast<std::ptrdiff_t>(edits.size());
    edits.insert(edits.end(), std::make_move_iterator(laid_out_.begin()), std::make_move_iterator(laid_out_.end()));
    std::inplace_merge(edits.begin(), edits.begin() + middle, edits.end(),
                       [](const SourceEdit& left, const SourceEdit& right) { return left.start < right.start; });
    return format_ok();
  }

  std::string_view text_;
  PlanState& state_;
  FormatPlan& plan_;
  const MergedRanges& ranges_;
  OutputCursor out_;
  // The edits the walk planned (Python-valued attributes); the expression
  // edits made here join them at the end.
  size_t static_edits_;
  std::vector<SourceEdit> laid_out_;
  // The edits of laid-out tags' Python values (the pool views their texts).
  std::deque<SourceEdit> tag_edits_;
  size_t content_ = 0;
  size_t break_ = 0;
  size_t edit_ = 0;
  size_t tag_ = 0;
  size_t expression_ = 0;
  size_t look_break_ = 0;
  size_t look_tag_ = 0;
  std::vector<OpenTag> open_;
  std::vector<Replacement> pool_;
};

}  // namespace

FormatStatus lay_out_lines(std::string_view text, PlanState& state, const MergedRanges& protected_ranges) {
  return LineSweep(text, state, protected_ranges).run();
}

}  // namespace zarvo::template_formatter
