// The replay's Python values and expressions: each laid out again, as the
// plan lays it out, where what it depends on moved, and kept as its layout
// and indentation so that a value that moves costs its layout's size.
#include "template_formatter/tag_layout_replay.hpp"

#include "template_formatter/content/content_cache.hpp"
#include "template_formatter/content/content_formatting.hpp"
#include "template_formatter/layout/layout_classes.hpp"
#include "template_formatter/tag_layout_edits.hpp"

namespace zarvo::template_formatter::layout_replay {

// The counts gathered from `layout` do not depend on the column, so they are rebuilt only when its
// text or string lines differ; a value that merely moves costs the few sums after the block. Lines
// are split at "\n" alone, so callers must turn away a layout that holds "\r".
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
      // `string_lines` must be sorted for this search. A line whose start is listed there gets no
      // indentation, since spaces added inside a string literal would change its value.
      if (!std::binary_search(layout.string_lines.begin(), layout.string_lines.end(), start)) ++value.indented;
    }
    value.last_indented =
        value.line_ends != 0 && !std::binary_search(layout.string_lines.begin(), layout.string_lines.end(), last_start);
    value.bytes_without_ends = text.size() - value.line_ends;
    value.characters_without_ends = count_characters(text) - value.line_ends;
    value.last_line_characters = count_characters(text.substr(last_start));
    // Must come before the move below, which empties `layout`.
    value.question = indent_attribute_value(layout, 0, newline_);
    value.layout = std::move(layout);
  }
  value.column = column;
  const uint64_t ends = value.line_ends * newline_.size();
  // Each indented line gains column + 2 spaces. With "\n" and column 4, the layout "[", "  a,",
  // "]" has 6 bytes without ends, 2 ends and 2 indented lines: 6 + 2 + 2 * 6 = 20 bytes, with 1 +
  // 6 = 7 characters after the last line end.
  value.bytes = value.bytes_without_ends + ends + value.indented * (column + 2);
  value.measure.characters = value.characters_without_ends + ends + value.indented * (column + 2);
  value.measure.line_end = value.line_ends != 0;
  value.measure.after_line_end =
      value.line_ends != 0 ? value.last_line_characters + (value.last_indented ? column + 2 : 0) : 0;
}

// Lays out the tag's values at `tag.column`, so the column must be settled first. A value that
// changes updates the running totals by its difference. Earlier values may already be rewritten
// when a later one returns false.
bool Replay::lay_out_values(Tag& tag, uint64_t pass) {
  bool changed = false;
  for (uint32_t v = tag.first_value; v < tag.first_value + tag.value_count; ++v) {
    Value& value = values_[v];
    if (gaps_[value.gap].frozen) continue;
    // After the first rewrite the question is the value's own last layout, so a layout that
    // reproduces itself ends the changes.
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
      // A moved value with no indented lines reads the same at every column, so its stale `column`
      // does not count as a change.
      if (value.layout->text == layout.text && value.layout->string_lines == layout.string_lines &&
          (value.column == tag.column || value.indented == 0)) {
        continue;
      }
    } else if (indent_attribute_value(layout, tag.column, newline_) == value.raw) {
      continue;
    }
    Gap& gap = gaps_[value.gap];
    // Copied because `set_layout` overwrites the measure that the differences below subtract.
    const LineMeasure before = value.measure;
    const uint64_t bytes_before = value.bytes;
    set_layout(value, layout, tag.column);
    gap.changed_in = pass;
    gap.size_before = bytes_before;
    // Only growth is added here, while `next_size_` follows shrinking too: values going from 10 to
    // 14 bytes and from 9 to 6 add 4 to the growth and 1 to the size.
    if (value.bytes > bytes_before) value_growth_ += value.bytes - bytes_before;
    next_size_ = next_size_ - bytes_before + value.bytes;
    if (value.gap < line_end_gap_limit_) early_line_ends_ = early_line_ends_ - before.line_end + value.measure.line_end;
    tag.width = tag.width - before.characters + value.measure.characters;
    changed_gaps_.push_back(value.gap);
    changed = true;
  }
  if (changed) {
    // Rebuilt from the fixed parts rather than only raised, so a tag can stop being forced once
    // its values get shorter. A long item forces a break only beside other items; a line break
    // does so even alone.
    tag.forced = tag.fixed_line_break || (tag.items != 1 && tag.fixed_long_item);
    for (uint32_t v = tag.first_value; v < tag.first_value + tag.value_count; ++v) {
      const Value& value = values_[v];
      tag.forced = tag.forced || value.measure.line_end ||
                   (tag.items != 1 && value.other_characters + value.measure.characters > kLongItemCharacters);
    }
    // The index is found by pointer distance, so `tag` must be an element of `tags_`, not a copy.
    relaid_tags_.push_back(static_cast<uint32_t>(&tag - tags_.data()));
  }
  return true;
}

// Gap i lies between pieces i and i + 1, so there is one more piece than gaps and the walk ends at
// the last piece. Stopping at `cap` bounds the walk on a long line: with cap 101, a piece of 10, a
// gap of 1 and a piece of 95 give 101, not 106.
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
  // `block` is compared too, because the same layout renders differently as a block and on one
  // line.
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
      // A "\n" at the very end of the text starts no further line here, unlike in `set_layout`,
      // which counts line ends.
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
    // Drops the two characters of the delimiter at each end.
    expression.question = expression.question.substr(2, expression.question.size() - 4);
    expression.layout = std::move(layout);
  }
  expression.indent = indent;
  if (!block) {
    expression.measure = measure(expression.one_line);
    expression.bytes = expression.one_line.size();
    return;
  }
  // One end follows the opening delimiter and one precedes the closing one, besides those between
  // lines; the test for 0 keeps the unsigned subtraction from wrapping. Lines of 5 and 3
  // characters at indent 4 with "\n" give 4 + 8 + 2 * 6 + 3 + 4 = 31 bytes.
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
  // The stamp keeps an expression from being queued twice for the same pass.
  if (expression.dirty_in == pass + 1 || gaps_[expression.gap].frozen) return;
  expression.dirty_in = pass + 1;
  dirty_expressions_.push_back(index);
}

// Changes no expression's text: results wait in `pending_`, so each is computed from the same
// columns and suffixes, whatever the order.
bool Replay::lay_out_expressions(uint64_t pass) {
  pending_.clear();
  std::vector<uint32_t> dirty;
  // Emptying the member first leaves it free to collect the marks for the following pass.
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
    // Indentation 8 and suffix 1 leave 85. The test avoids unsigned wrapping, and a suffix cut at
    // 101 already gives 0, so its exact length is not needed.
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
    // A block stays a block even if its new layout fits on one line; a one-line expression becomes
    // a block when its layout breaks.
    const bool force_block = expression.layout ? expression.block : has_line_break(expression.raw);
    const bool block = force_block || has_line_break(layout.text);
    if (expression.layout) {
      // Indentation matters only to a block, as the one-line form holds none.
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
    // Its question is now the new layout, which may be laid out differently again, so it is asked
    // once more in the next pass until nothing changes.
    mark_expression(pending.index, pass);
  }
  pending_.clear();
}

}  // namespace zarvo::template_formatter::layout_replay
