// `replay_tag_layout_passes`: whether a text's passes may be replayed (its
// line breaks and other values as planned), and the replay on its model
// (tag_layout_replay.hpp).
#include "template_formatter/tag_layout_passes.hpp"

#include <algorithm>
#include <vector>

#include "template_formatter/newline/newline.hpp"
#include "template_formatter/source_edits.hpp"
#include "template_formatter/tag_layout_replay.hpp"

namespace zarvo::template_formatter {
namespace tp = template_parser;
namespace {

using layout_replay::ExpressionSite;
using layout_replay::Replay;
using layout_replay::ValueSite;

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
  auto reading = layout_replay::read_tree(tree, work, content != nullptr);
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
