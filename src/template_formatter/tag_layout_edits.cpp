#include "template_formatter/tag_layout_edits.hpp"

#include <string>

#include "template_formatter/newline/newline.hpp"

namespace zarvo::template_formatter {
namespace {

FormatResult<std::string_view> read_span(std::string_view text, Span span) {
  if (!well_formed_span(text, span.start, span.end)) return source_error(span, std::string(kSpanNotOnBoundaries));
  return span_text(text, span);
}

// What the layout decision reads of an item's rendered text, measured
// without writing it out: its bytes, whether it holds a line break, and its
// pieces, whose characters are counted only when bytes cannot decide (a
// text has at most as many characters as bytes).
struct RenderedItem {
  uint64_t bytes = 0;
  bool line_break = false;
  std::string_view pieces[5];
  size_t piece_count = 0;

  void add(std::string_view text) {
    bytes += text.size();
    line_break = line_break || has_line_break(text);
    pieces[piece_count++] = text;
  }

  uint64_t characters() const {
    uint64_t count = 0;
    for (size_t i = 0; i < piece_count; ++i) count += count_characters(pieces[i]);
    return count;
  }
};

// The item as written, or `key=value` when blanks around its "=" may go;
// its value's new text in place when `value` is given.
FormatResult<RenderedItem> render_item(std::string_view text, const StartTagItem& item,
                                       const MergedRanges& protected_ranges, const SourceEdit* value) {
  RenderedItem rendered;
  if (item.kind == StartTagItem::Kind::Comment || !item.value_span) {
    TF_ASSIGN_OR_RETURN(std::string_view whole, read_span(text, item.span));
    rendered.add(whole);
    return rendered;
  }
  TF_ASSIGN_OR_RETURN(std::string_view key, read_span(text, item.key_span));
  TF_ASSIGN_OR_RETURN(std::string_view value_text, read_span(text, *item.value_span));
  if (protected_ranges.touches(item.key_span.end, item.value_span->start)) {
    TF_ASSIGN_OR_RETURN(std::string_view whole, read_span(text, item.span));
    rendered.add(whole);
    return rendered;
  }
  rendered.add(key);
  rendered.add("=");
  if (value != nullptr) {
    rendered.add(text.substr(item.value_span->start, value->start - item.value_span->start));
    rendered.add(value->text);
    rendered.add(text.substr(value->end, item.value_span->end - value->end));
  } else {
    rendered.add(value_text);
  }
  return rendered;
}

}  // namespace

bool unquoted_value_before_slash(std::string_view text, const TagLayout& layout) {
  if (layout.items.empty() || span_text(text, layout.close_span) != "/>") return false;
  const StartTagItem& last = layout.items.back();
  if (last.kind != StartTagItem::Kind::Attribute || !last.value_span) return false;
  const std::string_view value = span_text(text, *last.value_span);
  return !value.empty() && value.front() != '"' && value.front() != '\'';
}

FormatResult<bool> tag_layout_broken(const TagLayout& layout, std::string_view text,
                                     const MergedRanges& protected_ranges, WorkCounter* work,
                                     std::span<const SourceEdit> values, uint64_t rest) {
  // The new text of an item's value, if any: the values come in item order.
  size_t next_value = 0;
  const auto value_of = [&](const StartTagItem& item) -> const SourceEdit* {
    if (item.kind != StartTagItem::Kind::Attribute || !item.value_span) return nullptr;
    while (next_value < values.size() && values[next_value].start < item.value_span->start) ++next_value;
    if (next_value < values.size() && values[next_value].end <= item.value_span->end) return &values[next_value];
    return nullptr;
  };
  // What the decision reads of the items, summed as they are measured.
  bool any_line_break = false;
  bool any_long = false;
  // The items' characters, or bytes in place of the characters of an item
  // too short to be long (`estimated`): counted again below only when that
  // bound could pass the width.
  uint64_t item_characters = 0;
  bool estimated = false;
  for (const StartTagItem& item : layout.items) {
    TF_ASSIGN_OR_RETURN(RenderedItem item_text, render_item(text, item, protected_ranges, value_of(item)));
    count_work(work, item_text.bytes + 1);
    any_line_break = any_line_break || item_text.line_break;
    if (item_text.bytes > kLongItemCharacters) {
      const uint64_t characters = item_text.characters();
      any_long = any_long || characters > kLongItemCharacters;
      item_characters += characters;
    } else {
      estimated = estimated || item_text.bytes != 0;
      item_characters += item_text.bytes;
    }
  }
  const Span head{layout.tag_span.start, layout.name_span.end};
  TF_ASSIGN_OR_RETURN(std::string_view head_text, read_span(text, head));
  TF_ASSIGN_OR_RETURN(std::string_view close_text, read_span(text, layout.close_span));
  std::string_view end_tag_text;
  if (layout.empty_body_end_tag) {
    TF_ASSIGN_OR_RETURN(end_tag_text, read_span(text, *layout.empty_body_end_tag));
  }
  if (any_line_break || (layout.items.size() != 1 && any_long)) return true;
  const uint64_t fixed = layout.column + layout.items.size() + count_characters(head_text) +
                         count_characters(close_text) + count_characters(end_tag_text);
  if (estimated && fixed + item_characters + rest > kLineWidth) {
    item_characters = 0;
    next_value = 0;
    for (const StartTagItem& item : layout.items) {
      TF_ASSIGN_OR_RETURN(RenderedItem item_text, render_item(text, item, protected_ranges, value_of(item)));
      item_characters += item_text.characters();
    }
  }
  const uint64_t flat = fixed + item_characters;
  if (flat > kLineWidth) return true;
  if (flat + rest <= kLineWidth) return false;
  // What follows the tag on its line passes the width: broken, that follows
  // the closing part at the tag's indentation, so the tag breaks where it
  // fits there.
  return layout.indent + count_characters(close_text) + count_characters(end_tag_text) + rest <= kLineWidth;
}

FormatStatus push_tag_layout_edits(const TagLayout& layout, std::string_view newline, EditCollector& collector) {
  if (layout.written) return format_ok();
  const std::string_view text = collector.text();
  bool broken = false;
  if (layout.broken) {
    broken = *layout.broken;
  } else {
    TF_ASSIGN_OR_RETURN(broken, tag_layout_broken(layout, text, collector.protected_ranges(), collector.work()));
  }
  const Span head{layout.tag_span.start, layout.name_span.end};

  auto push = [&](uint64_t start, uint64_t end, std::string_view replacement) {
    return collector.push(start, end, replacement);
  };
  for (const StartTagItem& item : layout.items) {
    if (item.kind == StartTagItem::Kind::Attribute && item.value_span) {
      TF_RETURN_IF_ERROR(push(item.key_span.end, item.value_span->start, "="));
    }
  }
  if (layout.items.empty()) return push(head.end, layout.close_span.start, "");
  std::string separator = " ";
  // An unquoted value would take the "/" of a following "/>" as its own
  // last character (`<img src=a.png />` would become `src="a.png/"`), so
  // one space stays between them.
  std::string closing = unquoted_value_before_slash(text, layout) ? " " : "";
  if (broken) {
    TF_RETURN_IF_ERROR(collector.check_fits(0, newline.size() + layout.indent + 2));
    const std::string_view lead = layout.lead ? span_text(text, *layout.lead) : std::string_view();
    separator = std::string(newline);
    append_indentation(separator, layout.indent + 2, lead);
    closing = std::string(newline);
    append_indentation(closing, layout.indent, lead);
  }
  uint64_t previous_end = head.end;
  for (const StartTagItem& item : layout.items) {
    TF_RETURN_IF_ERROR(push(previous_end, item.span.start, separator));
    previous_end = item.span.end;
  }
  return push(previous_end, layout.close_span.start, closing);
}

}  // namespace zarvo::template_formatter
