/*
 * Gives each template comment an association, an owner and an anchor, and writes them into its
 * record in the plan state. Body and start tag comments are judged by their nearest neighbours,
 * elements or attributes; comments in attribute values and end tags need no such search. Token
 * offsets count in the walk's text, and adding `context.base` turns them into the root offsets
 * that keys, owners, anchors and the line index use. A comment the parser did not list must be
 * added before it is claimed, since a claim without a record is an error.
 */
#include "template_formatter/comments/placement.hpp"

#include <algorithm>
#include <iterator>

#include "template_formatter/ordered_search.hpp"

namespace zarvo::template_formatter {
namespace tp = template_parser;
namespace {

Span shifted(uint64_t start, uint64_t end, uint64_t base) { return {start + base, end + base}; }

// Whether [start, end) of the root document holds a line break, from the
// line index (a line starts right after every "\n" or "\r").
bool has_line_break_between(const PlanState& state, uint64_t start, uint64_t end) {
  // A break at byte p starts a line at p + 1, hence `<=`: between 10 and 15, a "\n" at 14 starts a
  // line at 15 and counts, while one at 15 starts a line at 16 and does not.
  return start < end && state.lines.line_start_after(start) <= end;
}

// Stops at the first other byte; every byte looked at is counted.
bool markup_space_between(std::string_view text, uint64_t start, uint64_t end, WorkCounter* work) {
  if (start > end) return false;
  for (uint64_t i = start; i < end; ++i) {
    if (!is_markup_space(text[i])) {
      count_work(work, i - start + 1);
      return false;
    }
  }
  count_work(work, end - start + 1);
  return true;
}

// Empty and blank spans are left out as neighbours; otherwise the blank text between an element
// and a comment would itself become the comment's previous item.
bool is_significant(std::string_view text, Span span) {
  return span.start < span.end && !is_markup_space_only(span_text(text, span));
}

// Where the neighbour searches of the comments placed so far ended: the
// next comment, later in the text, searches on from there.
struct NeighbourCursor {
  // Indexes into the spans: `after_prev` is one past the previous neighbour, `next` is the
  // following one. `start` and `end` are those of the last comment searched for.
  size_t after_prev = 0;
  size_t next = 0;
  uint64_t start = 0;
  uint64_t end = 0;
};

// prev = the last span ending at or before `start`; next = the first
// starting at or after `end`. Spans are disjoint and in order. A comment
// that does not follow the last one searches from the beginning.
std::pair<const Span*, const Span*> neighbours(const std::vector<Span>& spans, uint64_t start, uint64_t end,
                                               NeighbourCursor& cursor) {
  // Both searches only move forward, so the saved positions hold only while neither the start nor
  // the end goes back.
  if (start < cursor.start || end < cursor.end) cursor = NeighbourCursor{};
  // Finds the first span that ends after `start`; the one before it is the previous neighbour. For
  // spans [0, 5) and [8, 12) and a comment at [5, 8), both searches stop at index 1, giving [0, 5)
  // as previous and [8, 12) as next.
  auto after_prev = gallop_upper_bound(spans.begin() + static_cast<std::ptrdiff_t>(cursor.after_prev), spans.end(),
                                       start, [](uint64_t p, const Span& span) { return p < span.end; });
  const Span* prev = after_prev == spans.begin() ? nullptr : &*(after_prev - 1);
  auto next = gallop_lower_bound(spans.begin() + static_cast<std::ptrdiff_t>(cursor.next), spans.end(), end,
                                 [](const Span& span, uint64_t p) { return span.start < p; });
  cursor = {static_cast<size_t>(after_prev - spans.begin()), static_cast<size_t>(next - spans.begin()), start, end};
  return {prev, next == spans.end() ? nullptr : &*next};
}

// The anchor is the neighbour that decided the association: the previous item when trailing, the
// next when leading, none when dangling.
struct Placement {
  CommentAssociation association;
  std::optional<Span> anchor;
};

// Trailing when the previous item ends on the comment's line, else leading
// when only whitespace separates the comment from the next item, else
// dangling. `spans` are in the walk's text; the anchor is in the root's.
Placement place_between(const WalkContext& context, const PlanState& state, const std::vector<Span>& spans,
                        const template_parser::Comment& comment, CommentAssociation leading,
                        CommentAssociation trailing, CommentAssociation dangling, NeighbourCursor& cursor) {
  const uint64_t base = context.base;
  const uint64_t start = comment.token.start_index();
  const uint64_t end = comment.token.end_index();
  count_work(state.work, 1);
  auto [prev, next] = neighbours(spans, start, end, cursor);
  // Tested before the next item, so a comment between two items on one line belongs to the first.
  if (prev != nullptr && !has_line_break_between(state, prev->end + base, start + base)) {
    return {trailing, shifted(prev->start, prev->end, base)};
  }
  // Another comment in between is not whitespace: of two comments on their own lines before an
  // element, the first is dangling and only the second is leading.
  if (next != nullptr && markup_space_between(context.source, end, next->start, state.work)) {
    return {leading, shifted(next->start, next->end, base)};
  }
  return {dangling, std::nullopt};
}

// The inventory record of a comment the parser did not list, added after
// the same source check as every listed comment.
FormatStatus add_unlisted(const WalkContext& context, const tp::Comment& comment, PlanState& state) {
  const uint64_t start = comment.token.start_index() + context.base;
  const uint64_t end = comment.token.end_index() + context.base;
  // The span is checked before the slice is taken from the same offsets. The content comparison
  // then shows that the base and the token agree with the outer source.
  if (!well_formed_span(context.outer_source, start, end) ||
      span_text(context.outer_source, {start, end}) != comment.token.content) {
    return source_error({start, end}, "comment span does not match its source content");
  }
  const CommentKind kind = comment_kind_of(comment.token.content);
  const CommentKey key{start, end, kind};
  // A comment that the inventory already lists needs no second record.
  if (find_comment_record(state.plan, key) == nullptr) {
    state.unlisted.try_emplace(
        key, CommentRecord{kind, static_cast<CommentAssociation>(kind)});
  }
  return format_ok();
}

}  // namespace

// The node must hold one of the two alternatives read here; `std::get` throws for any other.
UnlistedComments unlisted_comments_of(const tp::Node& node) {
  UnlistedComments unlisted;
  if (const auto* self_closing = std::get_if<tp::NodeSelfClosing>(&node.value)) {
    // True for `<br>`, false for `<br/>`.
    unlisted.attributes = !self_closing->start_tag.is_self_closing;
  } else if (std::get<tp::NodeWithBody>(node.value).start_tag.name.content == "c-raw") {
    unlisted.start_tag = true;
    unlisted.end_tag = true;
  }
  return unlisted;
}

namespace {

CommentRecord* find_claimed_record(PlanState& state, const CommentKey& key) {
  auto& inventory = state.plan.comment_inventory;
  // Claims come mostly in source order: a key after the last one claimed
  // is searched for by galloping on from there.
  const auto before = [](const auto& entry, const CommentKey& k) { return entry.first < k; };
  // Everything up to the last claimed entry can be skipped only if that entry's key is smaller
  // than the new one. After a claim of entry 4, a larger key is searched for from entry 5; the
  // same key again, or a smaller one, takes the full search. Both searches need the inventory
  // sorted by key.
  const size_t next = state.last_claimed ? *state.last_claimed + 1 : 0;
  const auto found = next > 0 && inventory[next - 1].first < key
                         ? gallop_lower_bound(inventory.begin() + static_cast<std::ptrdiff_t>(next), inventory.end(),
                                              key, before)
                         : std::lower_bound(inventory.begin(), inventory.end(), key, before);
  if (found != inventory.end() && found->first == key) {
    // Only a hit in the inventory moves this position; a record found among the unlisted ones
    // leaves it as it was.
    state.last_claimed = static_cast<size_t>(found - inventory.begin());
    return &found->second;
  }
  auto unlisted = state.unlisted.find(key);
  return unlisted == state.unlisted.end() ? nullptr : &unlisted->second;
}

}  // namespace

// `base` is applied to the comment's own offsets only: `owner` and `anchor` must already be root
// offsets. The record is found by start, end and kind together, and its earlier owner, anchor and
// association are overwritten.
FormatStatus claim_comment(PlanState& state, const tp::Comment& comment, uint64_t base, CommentAssociation association,
                           std::optional<Span> owner, std::optional<Span> anchor) {
  const CommentKey key{comment.token.start_index() + base, comment.token.end_index() + base,
                       comment_kind_of(comment.token.content)};
  CommentRecord* record = find_claimed_record(state, key);
  if (record == nullptr) {
    return invariant_error("formatter comment association did not match the parser inventory");
  }
  record->set_owner(owner);
  record->set_anchor(anchor);
  record->association = association;
  return format_ok();
}

FormatStatus place_body_comments(const WalkContext& context, const std::vector<BodyElement>& elements,
                                 const std::vector<const tp::Comment*>& loose, Span body, PlanState& state) {
  // Spares a body without loose comments the pass over its elements.
  if (loose.empty()) return format_ok();
  const uint64_t base = context.base;
  std::vector<Span> significant;
  significant.reserve(elements.size());
  for (const BodyElement& element : elements) {
    if (is_significant(context.source, element.span)) significant.push_back(element.span);
  }
  const Span owner = shifted(body.start, body.end, base);
  // One cursor serves the whole loop, as `loose` comes sorted by start; a comment out of order
  // would still be placed correctly, by a search from the beginning.
  NeighbourCursor cursor;
  for (const tp::Comment* comment : loose) {
    const Placement placement = place_between(context, state, significant, *comment, CommentAssociation::BodyLeading,
                                              CommentAssociation::BodyTrailing, CommentAssociation::BodyDangling, cursor);
    TF_RETURN_IF_ERROR(claim_comment(state, *comment, base, placement.association, owner, placement.anchor));
  }
  return format_ok();
}

FormatStatus place_start_tag_comments(const WalkContext& context, const tp::HtmlStartTag& tag,
                                      const UnlistedComments& unlisted, PlanState& state) {
  const uint64_t base = context.base;
  const Span owner = shifted(tag.token.start_index(), tag.token.end_index(), base);
  if (!tag.comments.empty()) {
    std::vector<Span> attributes;
    attributes.reserve(tag.attrs.size());
    for (const tp::HtmlAttr& attr : tag.attrs) attributes.push_back({attr.token.start_index(), attr.token.end_index()});
    NeighbourCursor cursor;
    for (const tp::Comment& comment : tag.comments) {
      // Has to come before the claim below, which looks the record up.
      if (unlisted.start_tag) TF_RETURN_IF_ERROR(add_unlisted(context, comment, state));
      const Placement placement = place_between(context, state, attributes, comment, CommentAssociation::TagLeading,
                                                CommentAssociation::TagTrailing, CommentAssociation::TagDangling, cursor);
      TF_RETURN_IF_ERROR(claim_comment(state, comment, base, placement.association, owner, placement.anchor));
    }
  }
  for (const tp::HtmlAttr& attr : tag.attrs) {
    for (const tp::Comment& comment : attr.comments) {
      // Comments of other kinds inside the value are not placed here. This test also settles the
      // kind used in the key below.
      if (!comment.token.content.starts_with("{#")) continue;
      if (unlisted.attributes) TF_RETURN_IF_ERROR(add_unlisted(context, comment, state));
      const CommentKey key{comment.token.start_index() + base, comment.token.end_index() + base, CommentKind::Template};
      CommentRecord* record = find_claimed_record(state, key);
      if (record == nullptr) {
        return invariant_error("formatter attribute comment did not match the parser inventory");
      }
      // Unlike `claim_comment`, this keeps an association that was set earlier.
      if (record->association == CommentAssociation::Pending) {
        const Span span = shifted(attr.token.start_index(), attr.token.end_index(), base);
        record->set_owner(span);
        record->set_anchor(span);
        record->association = CommentAssociation::AttributeValue;
      }
    }
  }
  return format_ok();
}

FormatStatus claim_end_tag_comments(const WalkContext& context, const tp::HtmlEndTag& tag,
                                    const UnlistedComments& unlisted, PlanState& state) {
  const uint64_t base = context.base;
  for (const tp::Comment& comment : tag.comments) {
    if (unlisted.end_tag) TF_RETURN_IF_ERROR(add_unlisted(context, comment, state));
    // The place of an end tag comment is fixed: the whole tag owns it and the tag's name is its
    // anchor, wherever in the tag it stands.
    TF_RETURN_IF_ERROR(claim_comment(state, comment, base, CommentAssociation::EndTag,
                                     shifted(tag.token.start_index(), tag.token.end_index(), base),
                                     shifted(tag.name.start_index(), tag.name.end_index(), base)));
  }
  return format_ok();
}

}  // namespace zarvo::template_formatter
