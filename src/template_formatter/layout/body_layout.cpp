#include "template_formatter/layout/body_layout.hpp"

#include <algorithm>

#include "template_formatter/stable_order.hpp"

namespace zarvo::template_formatter {
namespace tp = template_parser;
namespace {

bool describes_layout(const BodyItem& item) {
  return item.leading != EdgeClass::Transparent && item.trailing != EdgeClass::Transparent;
}

GapDecision decide(ElementClass parent, EdgeClass prev, EdgeClass next, bool gap_empty) {
  switch (parent) {
    case ElementClass::Inline:
      return GapDecision::Keep;
    case ElementClass::Verbatim:
      return GapDecision::KeepVerbatim;
    case ElementClass::Block:
      if (prev == EdgeClass::Transparent) return next == EdgeClass::Block ? GapDecision::Break : GapDecision::Keep;
      if (next == EdgeClass::Transparent) return prev == EdgeClass::Block ? GapDecision::Break : GapDecision::Keep;
      return prev == EdgeClass::Block && next == EdgeClass::Block ? GapDecision::Break : GapDecision::Keep;
    case ElementClass::Root:
      if (prev == EdgeClass::Transparent) {
        if (gap_empty) return GapDecision::Keep;
        return next == EdgeClass::Block ? GapDecision::Break : GapDecision::Keep;
      }
      if (next == EdgeClass::Transparent) {
        return prev == EdgeClass::Block && !gap_empty ? GapDecision::Break : GapDecision::Keep;
      }
      return prev == EdgeClass::Block && next == EdgeClass::Block ? GapDecision::Break : GapDecision::Keep;
  }
  return GapDecision::Keep;
}

}  // namespace

FormatStatus lay_out_body(const WalkContext& context, const std::vector<BodyElement>& elements,
                          const std::vector<LayoutDescriptor>& descriptors, const std::vector<const tp::Comment*>& loose,
                          Span body, const std::optional<ParentTag>& parent, PlanState& state,
                          BodyLayoutScratch& scratch, std::vector<ElementPlacement>& placements) {
  const uint64_t base = context.base;
  const std::string_view outer = context.outer_source;
  const Span body_span{body.start + base, body.end + base};

  // 1. Items.
  std::vector<BodyItem>& items = scratch.items;
  items.clear();
  // The list is the walk's, kept from body to body: room for every element
  // costs nothing lasting (blank texts make no item).
  items.reserve(elements.size() + loose.size());
  for (size_t i = 0; i < elements.size(); ++i) {
    if (elements[i].blank_text) continue;
    items.push_back({{elements[i].span.start + base, elements[i].span.end + base}, static_cast<uint32_t>(i),
                     descriptors[i].leading, descriptors[i].trailing});
  }
  const auto element_items = static_cast<std::ptrdiff_t>(items.size());
  for (const tp::Comment* comment : loose) {
    items.push_back({{comment->token.start_index + base, comment->token.end_index + base}});
  }
  stable_sort_two_runs(items.begin(), items.begin() + element_items, items.end(),
                       [](const BodyItem& left, const BodyItem& right) {
                         return left.span.start != right.span.start ? left.span.start < right.span.start
                                                                    : left.span.end < right.span.end;
                       });
  uint64_t previous_end = body_span.start;
  for (const BodyItem& item : items) {
    if (item.span.start < previous_end || item.span.end > body_span.end || item.span.end < item.span.start) {
      return source_error(item.span, "body items overlap or lie outside their body");
    }
    if (!well_formed_span(outer, item.span.start, item.span.end)) {
      return source_error(item.span, "body item is not valid UTF-8 source");
    }
    previous_end = item.span.end;
  }

  // 2-6. Parent class and whether breaks are allowed.
  const ElementClass parent_class = parent ? element_layout_class(parent->name) : ElementClass::Root;
  bool all_block = true;
  for (const LayoutDescriptor& d : descriptors) {
    if (d.is_control_tag && (d.leading != EdgeClass::Block || d.trailing != EdgeClass::Block)) all_block = false;
    if (d.leading != EdgeClass::Transparent && (d.leading == EdgeClass::Inline || d.trailing == EdgeClass::Inline)) {
      all_block = false;
    }
  }
  bool any_laid_out = false;
  bool some_free = false;
  for (const BodyItem& item : items) {
    if (item.leading == EdgeClass::Transparent) continue;
    any_laid_out = true;
    if (!state.ranges.contains(item.span.start, item.span.end)) some_free = true;
  }
  if (!any_laid_out) some_free = true;
  const bool edges_free =
      some_free || !(state.ranges.blocks_insertion(body_span.start) || state.ranges.blocks_insertion(body_span.end));
  const bool break_allowed = all_block && edges_free && context.layout;

  // 7. Indentation. The first item's column counts only in a body without
  // a parent tag.
  uint64_t first = 0;
  if (context.indent) {
    first = *context.indent;
  } else if (!parent && !items.empty()) {
    auto column = state.lines.column_at(items.front().span.start);
    first = column.ok() ? column.value() : 0;
  }
  const uint64_t child_indent = parent ? parent->column + 2 : first;
  const uint64_t closing_indent = parent ? parent->column : context.closing_indent.value_or(first);

  // 8. Gaps: the nearest laid-out neighbours on each side, by one sweep
  // each way.
  const size_t n = items.size();
  std::vector<BodyGap>& gaps = scratch.gaps;
  gaps.assign(n + 1, BodyGap{});
  for (size_t g = 1; g <= n; ++g) {
    gaps[g].prev = describes_layout(items[g - 1]) ? items[g - 1].trailing : gaps[g - 1].prev;
  }
  for (size_t g = n; g-- > 0;) {
    gaps[g].next = items[g].leading != EdgeClass::Transparent ? items[g].leading : gaps[g + 1].next;
  }
  for (size_t g = 0; g <= n; ++g) {
    const uint64_t gap_start = g == 0 ? body_span.start : items[g - 1].span.end;
    const uint64_t gap_end = g == n ? body_span.end : items[g].span.start;
    const Span gap{gap_start, gap_end};
    if (!well_formed_span(outer, gap_start, gap_end)) {
      return source_error(gap, "structural body gap is not valid UTF-8 source");
    }
    count_work(state.work, gap_end - gap_start + 1);
    if (!is_markup_space_only(span_text(outer, gap))) {
      return source_error(gap, "body gap contains non-whitespace source");
    }
    gaps[g].decision = decide(parent_class, gaps[g].prev, gaps[g].next, gap_start == gap_end);
    if (gaps[g].decision == GapDecision::Break && break_allowed && (g == 0 || g == n || some_free)) {
      state.plan.line_breaks.push_back({gap_start, gap_end, g == n ? closing_indent : child_indent});
    }
  }

  // Element columns.
  placements.assign(elements.size(), ElementPlacement{});
  for (size_t i = 0; i < elements.size(); ++i) {
    if (!elements[i].is_node) {
      placements[i].column = child_indent;
      continue;  // a text or expression: no edges of its own, no body
    }
    auto column = state.lines.column_at(elements[i].span.start + base);
    placements[i].column = column.ok() ? column.value() : child_indent;
    const LayoutDescriptor& d = descriptors[i];
    placements[i].body_layout =
        !(d.is_control_tag && (d.leading != EdgeClass::Block || d.trailing != EdgeClass::Block));
  }
  const bool explicit_indent = !parent && context.indent.has_value();
  for (size_t g = 0; g < n; ++g) {
    if (items[g].element == BodyItem::kLooseComment) continue;
    ElementPlacement& placement = placements[items[g].element];
    if (explicit_indent ||
        (break_allowed && gaps[g].decision == GapDecision::Break && (g == 0 || some_free))) {
      placement.column = child_indent;
    }
  }
  return format_ok();
}

}  // namespace zarvo::template_formatter
