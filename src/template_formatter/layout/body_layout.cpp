#include "template_formatter/layout/body_layout.hpp"

#include <algorithm>

#include "template_formatter/stable_order.hpp"

namespace zarvo::template_formatter {
namespace tp = template_parser;
namespace {

// The edges a gap next to the item reads: a comment's are a block's.
EdgeClass gap_leading(const BodyItem& item) { return item.comment ? EdgeClass::Block : item.leading; }

bool describes_layout(const BodyItem& item) {
  return item.comment || (item.leading != EdgeClass::Transparent && item.trailing != EdgeClass::Transparent);
}

EdgeClass gap_trailing(const BodyItem& item) { return item.comment ? EdgeClass::Block : item.trailing; }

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
  const auto element_item = [&](size_t i) -> std::optional<BodyItem> {
    if (elements[i].blank_text) return std::nullopt;
    // A text without a leading edge that is not blank is a markup comment;
    // an expression has one.
    return BodyItem{{elements[i].span.start + base, elements[i].span.end + base}, static_cast<uint32_t>(i),
                    descriptors[i].leading, descriptors[i].trailing,
                    !elements[i].is_node && descriptors[i].leading == EdgeClass::Transparent};
  };
  const auto comment_item = [&](size_t j) {
    BodyItem item{{loose[j]->token.start_index() + base, loose[j]->token.end_index() + base}};
    item.comment = true;
    return item;
  };
  const auto by_span = [](const BodyItem& left, const BodyItem& right) {
    return left.span.start != right.span.start ? left.span.start < right.span.start : left.span.end < right.span.end;
  };
  if (!merge_runs_into(items, elements.size(), element_item, loose.size(), comment_item, by_span)) {
    for (size_t i = 0; i < elements.size(); ++i) {
      if (auto item = element_item(i)) items.push_back(*item);
    }
    for (size_t j = 0; j < loose.size(); ++j) items.push_back(comment_item(j));
    std::stable_sort(items.begin(), items.end(), by_span);
  }
  // The items are checked, and whether some laid-out item lies outside
  // every protected range is read, in one pass.
  bool any_laid_out = false;
  bool some_free = false;
  uint64_t previous_end = body_span.start;
  for (const BodyItem& item : items) {
    if (item.span.start < previous_end || item.span.end > body_span.end || item.span.end < item.span.start) {
      return source_error(item.span, "body items overlap or lie outside their body");
    }
    if (!well_formed_span(outer, item.span.start, item.span.end)) {
      return source_error(item.span, "body item is not valid UTF-8 source");
    }
    previous_end = item.span.end;
    if (item.leading == EdgeClass::Transparent) continue;
    any_laid_out = true;
    if (!some_free && !state.ranges.contains(item.span.start, item.span.end)) some_free = true;
  }
  if (!any_laid_out) some_free = true;

  // 2-6. Parent class and whether breaks are allowed.
  const ElementClass parent_class = parent ? parent->layout_class : ElementClass::Root;
  bool all_block = true;
  for (const LayoutDescriptor& d : descriptors) {
    if (d.is_control_tag && (d.leading != EdgeClass::Block || d.trailing != EdgeClass::Block)) all_block = false;
    if (d.leading != EdgeClass::Transparent && (d.leading == EdgeClass::Inline || d.trailing == EdgeClass::Inline)) {
      all_block = false;
    }
  }
  const bool edges_free =
      some_free || !(state.ranges.blocks_insertion(body_span.start) || state.ranges.blocks_insertion(body_span.end));
  // Inside a formatting element that a browser reopens, white space moves
  // markup: no gap of the body breaks (layout/formatting_runs.hpp).
  const bool break_allowed = all_block && edges_free && context.layout && !context.formatting.kept;

  // 7. Indentation. A template nested in an attribute value takes it from
  // its context; the document itself counts its levels from column 0.
  const bool document_root = !parent && !context.indent;
  const uint64_t first = context.indent.value_or(0);
  const uint64_t child_indent = parent ? parent->column + 2 : first;
  const uint64_t closing_indent = parent ? parent->column : context.closing_indent.value_or(first);

  // Element columns: the gaps below move some to the child indentation;
  // a node's column is read from the text after them, for the nodes that
  // stay where they stand.
  constexpr uint64_t kFromText = ~uint64_t{0};
  placements.assign(elements.size(), ElementPlacement{});
  for (size_t i = 0; i < elements.size(); ++i) {
    if (!elements[i].is_node) {
      placements[i].column = child_indent;
      continue;  // a text or expression: no edges of its own, no body
    }
    placements[i].column = kFromText;
    const LayoutDescriptor& d = descriptors[i];
    placements[i].body_layout =
        !(d.is_control_tag && (d.leading != EdgeClass::Block || d.trailing != EdgeClass::Block));
  }

  // 8. Gaps, with the nearest laid-out neighbours on each side, in one
  // sweep: the previous one is carried along, the next one is found by a
  // cursor that only moves forward.
  const size_t n = items.size();
  const bool explicit_indent = !parent && context.indent.has_value();
  EdgeClass prev = EdgeClass::Transparent;
  size_t next_laid_out = 0;
  for (size_t g = 0; g <= n; ++g) {
    if (next_laid_out < g) next_laid_out = g;
    while (next_laid_out < n && gap_leading(items[next_laid_out]) == EdgeClass::Transparent) ++next_laid_out;
    const EdgeClass next = next_laid_out < n ? gap_leading(items[next_laid_out]) : EdgeClass::Transparent;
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
    const GapDecision decision = decide(parent_class, prev, next, gap_start == gap_end);
    bool breaks = decision == GapDecision::Break && break_allowed && (g == 0 || g == n || some_free);
    bool blank_body = false;
    if (break_allowed && document_root && (g == 0 || g == n)) {
      // The edges of a document: whitespace before its first item goes,
      // and whitespace after its last becomes one line ending when it
      // holds one (a document that ends without one keeps ending so).
      const bool ends_line = g == n && has_line_break(span_text(outer, gap));
      breaks = ends_line;
      if (!ends_line && gap_start != gap_end) state.plan.edits.push_back(SourceEdit{{}, gap_start, gap_end});
    } else if (n == 0 && break_allowed && parent_class == ElementClass::Block &&
               has_line_break(span_text(outer, gap))) {
      // A block element whose body is whitespace across lines: its end
      // tag goes on a line of its own at the indentation of its start
      // tag's line.
      breaks = true;
      blank_body = true;
    }
    if (breaks) {
      LineBreak& line_break = state.plan.line_breaks.emplace_back(
          LineBreak{gap_start, gap_end, g == n ? closing_indent : child_indent,
                    parent && parent->layout ? *parent->layout : LineBreak::kNoOwner, g == n});
      line_break.line_indent = blank_body;
      if (!parent && context.host_layout) {
        line_break.host = *context.host_layout;
        line_break.host_offset = line_break.indent - context.host_line;
      }
    }
    if (g == n) break;
    const BodyItem& item = items[g];
    if (item.element != BodyItem::kLooseComment &&
        (explicit_indent || (breaks && (g == 0 || some_free)) || (g == 0 && document_root && break_allowed))) {
      placements[item.element].column = child_indent;
    }
    if (describes_layout(item)) prev = gap_trailing(item);
  }
  for (size_t i = 0; i < elements.size(); ++i) {
    if (placements[i].column != kFromText) continue;
    auto column = state.lines.column_at(elements[i].span.start + base);
    placements[i].column = column.ok() ? column.value() : child_indent;
  }
  return format_ok();
}

}  // namespace zarvo::template_formatter
