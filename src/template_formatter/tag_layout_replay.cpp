// Reading a text into the replay's model, and the replayed passes: which
// tags a pass decides, the growth and budget checks in the loop's order,
// the columns a changed gap moves, and the text the passes end with.
#include "template_formatter/tag_layout_replay.hpp"

#include <fmt/format.h>

#include "template_formatter/content/content_formatting.hpp"
#include "template_formatter/layout/layout_classes.hpp"
#include "template_formatter/tag_layout_edits.hpp"

namespace zarvo::template_formatter::layout_replay {

// The nodes of the tree in document order, outside verbatim bodies, and
// the places of the Python values that are not plain names or attribute
// chains of them (those are laid out alike at every width); none when a
// nested template could move with a column. With `values`, a start tag's Python-valued attributes are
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
    // A verbatim body (pre, textarea, script, style, c-raw) is written as
    // it stands: the plan lays out nothing in it, so nothing in it moves.
    if (with_body != nullptr && element_layout_class(tag.name.content) != ElementClass::Verbatim) {
      stack.push_back({&with_body->body, 0, tag.token.end_index(), start});
    }
  }
  return out;
}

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

}  // namespace zarvo::template_formatter::layout_replay
