/*
 * Builds the plan for formatting one template source: its comments, tag layouts, line breaks,
 * edits, protected ranges and embedded regions. The parser's comments are checked and sorted into
 * an inventory first, then walk_source() goes over the whole source and records its findings in
 * the plan through a shared PlanState. After the walk the lists are sorted and the protected
 * ranges merged, and line layout runs on the result. A failing step returns its error in place of
 * a plan.
 */
#include "template_formatter/source/build_plan.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "template_formatter/content/content_cache.hpp"
#include "template_formatter/layout/line_layout.hpp"
#include "template_formatter/source/walk.hpp"
#include "template_formatter/stable_order.hpp"

namespace zarvo::template_formatter {
namespace tp = template_parser;

CommentRecord* find_comment_record(FormatPlan& plan, const CommentKey& key) {
  // The binary search relies on the inventory being sorted by key. The pointer returned goes into
  // that vector, so it holds only until entries are added or moved; an unknown key gives null.
  auto& inventory = plan.comment_inventory;
  auto found = std::lower_bound(inventory.begin(), inventory.end(), key,
                                [](const auto& entry, const CommentKey& k) { return entry.first < k; });
  return found != inventory.end() && found->first == key ? &found->second : nullptr;
}

CommentKind comment_kind_of(std::string_view text) {
  if (text.size() >= 2 && text.starts_with("{#")) return CommentKind::Template;
  if (text.size() >= 4 && text.starts_with("<!--")) return CommentKind::Html;
  // Anything without one of the two opening marks counts as Python; the text itself is not checked
  // for a "#".
  return CommentKind::Python;
}

std::vector<ProtectedRange> merge_protected_ranges(std::vector<ProtectedRange> ranges) {
  stable_sort_unless_sorted(ranges.begin(), ranges.end(), [](const ProtectedRange& left, const ProtectedRange& right) {
    return left.start != right.start ? left.start < right.start : left.end < right.end;
  });
  std::vector<ProtectedRange> merged;
  for (const ProtectedRange& range : ranges) {
    // Ranges that merely touch are joined as well: 0..5 and 5..8 become 0..8. The sort by start
    // means that a comparison with the last merged range is enough.
    if (!merged.empty() && range.start <= merged.back().end) {
      ProtectedRange& last = merged.back();
      // `open_end` follows whichever range reaches furthest: 2..6 and 4..9 give 2..9 with the flag
      // of the second. When both end at the same place, the result is open only if both are. A
      // range ending earlier changes nothing.
      if (range.end > last.end) {
        last.end = range.end;
        last.open_end = range.open_end;
      } else if (range.end == last.end) {
        last.open_end = last.open_end && range.open_end;
      }
      continue;
    }
    merged.push_back(range);
  }
  return merged;
}

namespace {

FormatStatus take_inventory(std::string_view source, const tp::Template& template_tree, FormatPlan& plan,
                            WorkCounter* work) {
  plan.comment_inventory.reserve(template_tree.comments.size());
  for (const tp::Comment& comment : template_tree.comments) {
    const tp::Token& token = comment.token;
    count_work(work, 1 + token.content.size());
    // The span is checked before the source is sliced, because substr() throws when the start lies
    // past the end.
    if (!well_formed_span(source, token.start_index(), token.end_index()) ||
        token.end_index() - token.start_index() != token.content.size() ||
        source.substr(token.start_index(), token.content.size()) != token.content) {
      return source_error({token.start_index(), token.end_index()}, "comment span does not match its source content");
    }
    const CommentKind kind = comment_kind_of(token.content);
    const CommentKey key{token.start_index(), token.end_index(), kind};
    // The starting association is the enumerator with the same number as the kind, so reordering
    // either enum changes how comments start out.
    plan.comment_inventory.emplace_back(
        key, CommentRecord{kind, static_cast<CommentAssociation>(kind)});
  }
  // The parser lists comments in a few runs of source order (kind by
  // kind): they are merged, and of equal keys the first listed is kept.
  auto& inventory = plan.comment_inventory;
  const auto by_key = [](const auto& left, const auto& right) { return left.first < right.first; };
  stable_sort_runs(inventory.begin(), inventory.end(), by_key);
  inventory.erase(std::unique(inventory.begin(), inventory.end(),
                              [](const auto& left, const auto& right) { return left.first == right.first; }),
                  inventory.end());
  return format_ok();
}

template <class T, class Key>
void stable_sort_by(std::vector<T>& records, Key key) {
  stable_sort_unless_sorted(records.begin(), records.end(), [&](const T& left, const T& right) { return key(left) < key(right); });
}

}  // namespace

FormatResult<FormatPlan> build_format_plan(std::string_view source, const tp::Template& template_tree,
                                           WorkCounter* work, bool format_content, ContentCache* content) {
  FormatPlan plan;
  TF_RETURN_IF_ERROR(take_inventory(source, template_tree, plan, work));
  // Used when the caller passes no cache. It is declared before `state`, so it is destroyed after
  // it.
  ContentCache own_content;
  PlanState state(plan, source, content != nullptr ? *content : own_content, work);
  const CommentIndex comments(template_tree.comments, work);
  WalkContext context;
  context.outer_source = source;
  context.source = source;
  context.comments = &comments;
  context.work = work;
  context.format_content = format_content;
  const std::string* parsed = tp::kept_source(template_tree);
  // The tree's kept copy is offered to the walk only if it equals `source` byte for byte, so that
  // offsets mean the same in both.
  if (parsed != nullptr && std::string_view(*parsed) == source) context.viewed_copy = parsed->data();
  auto walked = walk_source(context, template_tree, 0, source.size(), std::nullopt, true, state);
  if (!walked.ok()) return walked.error();
  // The comments the parser did not list join the inventory in order.
  if (!state.unlisted.empty()) {
    auto& inventory = plan.comment_inventory;
    // The old size is taken before appending, as it marks where the two runs meet. inplace_merge
    // needs each run sorted already, and puts a listed comment ahead of an unlisted one with an
    // equal key.
    const auto listed = static_cast<std::ptrdiff_t>(inventory.size());
    for (auto& entry : state.unlisted) inventory.emplace_back(entry.first, std::move(entry.second));
    std::inplace_merge(inventory.begin(), inventory.begin() + listed, inventory.end(),
                       [](const auto& left, const auto& right) { return left.first < right.first; });
  }
  // These sorts are stable, so records with the same start keep the order in which they were
  // recorded. The binary search over tag layouts further down depends on this one.
  stable_sort_by(plan.tag_layouts, [](const TagLayout& layout) { return layout.tag_span.start; });
  stable_sort_by(plan.line_breaks, [](const LineBreak& line_break) { return line_break.start; });
  stable_sort_by(plan.edits, [](const SourceEdit& edit) { return edit.start; });
  // The Python values of tags in templates nested in a tag's attribute
  // values come after that tag's own.
  stable_sort_by(state.inline_values, [](const InlineValue& value) { return value.start; });
  plan.protected_ranges = merge_protected_ranges(std::move(plan.protected_ranges));
  {
    // The layouts of tags and expressions, where the pass puts them.
    const MergedRanges protected_ranges(plan.protected_ranges);
    TF_RETURN_IF_ERROR(lay_out_lines(source, state, protected_ranges));
  }
  // A script or style body is indented from where its start tag stands in
  // the output.
  for (const auto& [region, tag_start] : state.laid_out_regions) {
    // lower_bound finds the first layout at or after the tag's start, so the exact start is
    // compared again below. Without a layout for that tag the region keeps the indent it had.
    const auto found = std::lower_bound(plan.tag_layouts.begin(), plan.tag_layouts.end(), tag_start,
                                        [](const TagLayout& layout, uint64_t at) { return layout.tag_span.start < at; });
    if (found != plan.tag_layouts.end() && found->tag_span.start == tag_start) {
      plan.embedded_regions[region].indent = found->column;
    }
  }
  // Runs last, when the walk is over and unlisted comments have joined the inventory. A single
  // comment still pending rejects the whole plan.
  uint64_t pending = 0;
  for (const auto& [key, record] : plan.comment_inventory) {
    pending += record.association == CommentAssociation::Pending;
  }
  if (pending != 0) return invariant_error(fmt::format("formatter could not associate {} template comment(s)", pending));
  return plan;
}

}  // namespace zarvo::template_formatter
