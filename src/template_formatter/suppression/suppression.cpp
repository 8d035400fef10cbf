/*
 * Walks the items of a body, a start tag or an end tag in source order, carrying the enabled state
 * and the end of the last item, and records what must stay as written. While the state is off, the
 * gap before an item is protected first, then the item itself if it is not handled in finer parts,
 * and after the last item the rest of the scope. `directive_of` classifies a comment and
 * `apply_suppression_directive` makes the state changes, while each walk resolves a skip itself
 * because its target depends on the scope. An error ends the walk at once, and the ranges recorded
 * before it stay in the plan.
 */
#include "template_formatter/suppression/suppression.hpp"

#include <algorithm>

#include "python_formatter/comments/comment_text.hpp"
#include "template_formatter/source/tag_reading.hpp"
#include "template_formatter/ordered_search.hpp"
#include "template_formatter/stable_order.hpp"

namespace zarvo::template_formatter {
namespace tp = template_parser;
namespace {

Span comment_span(const tp::Comment& comment, uint64_t base) {
  return {comment.token.start_index() + base, comment.token.end_index() + base};
}

// Callers work in positions of the parsed fragment; `base` is added only here and in
// `comment_span`, so it must not be added before. A closed range also blocks insertions at its
// end, an open one does not.
void protect(PlanState& state, uint64_t base, uint64_t start, uint64_t end, bool open_end = false) {
  state.ranges.record({start + base, end + base, open_end});
}

}  // namespace

std::optional<Directive> directive_of(const tp::Comment& comment) {
  // An HTML comment with the same words is no directive.
  if (!comment.token.content.starts_with("{#")) return std::nullopt;
  const std::string_view trimmed = vesk::python_formatter::trim_end_unicode_white_space(
      vesk::python_formatter::trim_start_unicode_white_space(comment.value.content));
  if (trimmed == "fmt: off") return Directive::Off;
  if (trimmed == "fmt: on") return Directive::On;
  if (trimmed == "fmt: skip") return Directive::Skip;
  return std::nullopt;
}

// Switches must alternate: turning on what is on, or off what is off, is an error. The starting
// state may be inherited, so 'fmt: on' can end an 'off' made outside this scope. A skip or an
// ordinary comment leaves the state as it is.
FormatResult<bool> apply_suppression_directive(const tp::Comment& comment, uint64_t base, bool enabled) {
  const std::optional<Directive> directive = directive_of(comment);
  if (directive == Directive::On) {
    if (enabled) {
      return suppression_error(comment_span(comment, base),
                               "'fmt: on' has no matching or inherited 'fmt: off' in this formatter scope");
    }
    return true;
  }
  if (directive == Directive::Off) {
    if (!enabled) {
      return suppression_error(comment_span(comment, base),
                               "nested 'fmt: off' directives are not allowed in an inherited disabled scope");
    }
    return false;
  }
  return enabled;
}

FormatResult<bool> apply_body_suppression(const WalkContext& context, std::vector<BodyElement>& elements,
                                          const std::vector<const tp::Comment*>& loose, uint64_t start, uint64_t end,
                                          bool enabled, PlanState& state, SuppressionScratch& scratch) {
  const uint64_t base = context.base;
  // No directive and formatting on: nothing changes state or is protected,
  // and every element is on.
  if (enabled && std::none_of(loose.begin(), loose.end(),
                              [](const tp::Comment* comment) { return directive_of(*comment).has_value(); })) {
    count_work(state.work, elements.size() + 1);
    for (BodyElement& element : elements) element.enabled = true;
    return true;
  }
  // A lone 'fmt: on' with formatting on gets here too, since it has to be reported as an error.
  std::vector<SuppressionItem>& items = scratch.items;
  items.clear();
  items.reserve(elements.size() + loose.size());
  const auto element_item = [&](size_t i) -> std::optional<SuppressionItem> {
    return SuppressionItem{elements[i].span, static_cast<uint32_t>(i), false};
  };
  const auto comment_item = [&](size_t j) {
    return SuppressionItem{{loose[j]->token.start_index(), loose[j]->token.end_index()}, static_cast<uint32_t>(j),
                           true};
  };
  const auto by_span = [](const SuppressionItem& left, const SuppressionItem& right) {
    return left.span.start != right.span.start ? left.span.start < right.span.start : left.span.end < right.span.end;
  };
  // A failed merge leaves `items` empty, so the fallback can fill it from the start. Elements go
  // in first, which keeps an element before a comment of equal span, as in the merge.
  if (!merge_runs_into(items, elements.size(), element_item, loose.size(), comment_item, by_span)) {
    for (size_t i = 0; i < elements.size(); ++i) items.push_back(*element_item(i));
    for (size_t j = 0; j < loose.size(); ++j) items.push_back(comment_item(j));
    std::stable_sort(items.begin(), items.end(), by_span);
  }
  // The first element at or after each index that is not blank text.
  std::vector<uint32_t>& next_target = scratch.next_target;
  // The extra last entry stands for no target and ends the backward pass. For a node, blank text
  // and a text the list is 0, 2, 2, 3: a skip before the blank text lands on element 2.
  next_target.assign(elements.size() + 1, static_cast<uint32_t>(elements.size()));
  for (size_t i = elements.size(); i-- > 0;) {
    next_target[i] = elements[i].blank_text ? next_target[i + 1] : static_cast<uint32_t>(i);
  }
  count_work(state.work, items.size() + 1);
  // `s` is the state at `p`, the end of the last item passed. With 'fmt: off' at 0 to 14, text at
  // 14 to 20 and 'fmt: on' at 20 to 33, the ranges are 14 to 14, 14 to 20 and 20 to 20.
  bool s = enabled;
  uint64_t p = start;
  size_t skip_cursor = 0;
  for (const SuppressionItem& item : items) {
    // This uses the state before the item, so the gap ahead of a 'fmt: on' is still protected. An
    // empty gap counts as well: a closed range 14 to 14 blocks an insertion between two items that
    // touch.
    if (!s) protect(state, base, p, item.span.start);
    if (!item.is_comment) {
      BodyElement& element = elements[item.index];
      element.enabled = s;
      // A node gets only its flag here, because the state goes on into its tags, where a directive
      // can still change it.
      if (!s && !element.is_node) {
        protect(state, base, item.span.start, item.span.end);
      }
    } else {
      const tp::Comment& comment = *loose[item.index];
      const std::optional<Directive> directive = directive_of(comment);
      if (directive == Directive::Skip) {
        // Items come in order, so this search gallops on from the last.
        auto first_after = gallop_upper_bound(elements.begin() + static_cast<std::ptrdiff_t>(skip_cursor),
                                              elements.end(), item.span.start,
                                              [](uint64_t p, const BodyElement& e) { return p < e.span.start; });
        skip_cursor = static_cast<size_t>(first_after - elements.begin());
        const size_t target = next_target[static_cast<size_t>(first_after - elements.begin())];
        // Only blank text, or nothing, follows the comment in this body; a skip does not reach
        // past the body's end.
        if (target == elements.size()) {
          return suppression_error(comment_span(comment, base),
                                   "'fmt: skip' must be followed by a node, expression, or rendered text");
        }
        // The end is open: for a target at 10 to 20, an insertion at 20 is still allowed, while
        // one at 10 is blocked. The state does not change, so later elements are formatted as
        // before.
        protect(state, base, elements[target].span.start, elements[target].span.end, true);
      } else if (directive) {
        auto next = apply_suppression_directive(comment, base, s);
        if (!next.ok()) return next.error();
        s = next.value();
      } else if (!s) {
        // Only ordinary comments are protected as items; a directive's own text gets no range
        // here.
        protect(state, base, item.span.start, item.span.end);
      }
    }
    p = item.span.end;
  }
  // With no items at all, a disabled body is protected from `start` to `end` in one range.
  if (!s) protect(state, base, p, end);
  return s;
}

// A change of state inside the tag holds for the attributes after it and is not handed back to the
// caller; only `flags` and the recorded ranges carry the result.
FormatStatus apply_start_tag_suppression(const WalkContext& context, const tp::HtmlStartTag& tag, bool enabled,
                                         PlanState& state, std::vector<bool>& flags) {
  const uint64_t base = context.base;
  // No comment and formatting on: nothing to protect, every attribute on.
  if (tag.comments.empty() && enabled) {
    count_work(state.work, tag.attrs.size() + 1);
    flags.assign(tag.attrs.size(), true);
    return format_ok();
  }
  // The attributes and comments in source order, as indices (attributes
  // first, then comments): both lists come in order, so this is one merge
  // of small entries, and the loop below reads the tag's records in order.
  const size_t attribute_count = tag.attrs.size();
  const size_t count = attribute_count + tag.comments.size();
  // An item below `attribute_count` is an attribute, the others are comments: with 3 attributes,
  // item 4 is comment 1.
  auto start_of = [&](uint32_t item) {
    return item < attribute_count ? tag.attrs[item].token.start_index()
                                  : tag.comments[item - attribute_count].token.start_index();
  };
  auto end_of = [&](uint32_t item) {
    return item < attribute_count ? tag.attrs[item].token.end_index()
                                  : tag.comments[item - attribute_count].token.end_index();
  };
  const auto by_start = [&](uint32_t left, uint32_t right) { return start_of(left) < start_of(right); };
  std::vector<uint32_t> items;
  items.reserve(count);
  if (!merge_runs_into(
          items, attribute_count, [](size_t i) { return std::optional<uint32_t>(static_cast<uint32_t>(i)); },
          tag.comments.size(), [&](size_t j) { return static_cast<uint32_t>(attribute_count + j); }, by_start)) {
    for (size_t i = 0; i < count; ++i) items.push_back(static_cast<uint32_t>(i));
    std::stable_sort(items.begin(), items.end(), by_start);
  }
  // The first attribute among the items from each index on.
  std::vector<uint32_t> next_attribute(count + 1, static_cast<uint32_t>(count));
  for (size_t i = count; i-- > 0;) {
    next_attribute[i] = items[i] < attribute_count ? static_cast<uint32_t>(i) : next_attribute[i + 1];
  }

  count_work(state.work, count + 1);
  flags.assign(tag.attrs.size(), enabled);
  bool s = enabled;
  // Starting at the end of the name puts the blanks before the first attribute in a gap of their
  // own; the name itself is not protected here.
  uint64_t p = tag.name.end_index();
  for (size_t index = 0; index < count; ++index) {
    const uint32_t item = items[index];
    const uint64_t item_start = start_of(item);
    const uint64_t item_end = end_of(item);
    if (!s) protect(state, base, p, item_start);
    if (item < attribute_count) {
      const tp::HtmlAttr& attr = tag.attrs[item];
      flags[item] = s;
      if (!s) {
        // A template value is protected only around its inner text, since the state flows into the
        // nested template. For an attribute at 10 to 30 with its value at 12, an offset of 1 and
        // 15 inner bytes, the ranges are 10 to 13 and 28 to 30.
        if (attr.kind == tp::HtmlAttrKind::Template && attr.inner_value) {
          const UnwrappedFragment fragment = unwrap_fragment(attr.inner_value->content);
          const uint64_t inner_start = attr.inner_value->start_index() + fragment.offset;
          protect(state, base, item_start, inner_start);
          protect(state, base, inner_start + fragment.inner.size(), item_end);
        } else {
          protect(state, base, item_start, item_end);
        }
      }
    } else {
      const tp::Comment& comment = tag.comments[item - attribute_count];
      const std::optional<Directive> directive = directive_of(comment);
      if (directive == Directive::Skip) {
        const size_t target = next_attribute[index + 1];
        if (target == count) {
          return suppression_error(comment_span(comment, base),
                                   "'fmt: skip' inside a start tag must be followed by an attribute");
        }
        // The target's flag is still set from the state when the loop reaches it, so with
        // formatting on only this range keeps the attribute as written.
        protect(state, base, start_of(items[target]), end_of(items[target]), true);
      } else if (directive) {
        auto next = apply_suppression_directive(comment, base, s);
        if (!next.ok()) return next.error();
        s = next.value();
      } else if (!s) {
        protect(state, base, item_start, item_end);
      }
    }
    p = item_end;
  }
  if (!s) {
    // The closing "/>" or ">" stays out of the range: a self-closing tag that ends at 40 is
    // protected up to 38. The minimum keeps the subtraction from wrapping below 0.
    const uint64_t delimiter = tag.is_self_closing ? 2 : 1;
    protect(state, base, p, tag.token.end_index() - std::min(delimiter, tag.token.end_index()));
  }
  return format_ok();
}

// An end tag has no attributes, so comments are its only items and a skip is always an error. As
// in a start tag, the state reached at its end is dropped.
FormatStatus apply_end_tag_suppression(const WalkContext& context, const tp::HtmlEndTag& tag, bool enabled,
                                       PlanState& state) {
  const uint64_t base = context.base;
  std::vector<const tp::Comment*> comments;
  for (const tp::Comment& comment : tag.comments) comments.push_back(&comment);
  stable_sort_unless_sorted(comments.begin(), comments.end(), [](const tp::Comment* left, const tp::Comment* right) {
    return left->token.start_index() < right->token.start_index();
  });
  bool s = enabled;
  uint64_t p = tag.name.end_index();
  for (const tp::Comment* comment : comments) {
    if (!s) protect(state, base, p, comment->token.start_index());
    const std::optional<Directive> directive = directive_of(*comment);
    if (directive == Directive::Skip) {
      return suppression_error(comment_span(*comment, base), "'fmt: skip' inside an end tag has no formatting target");
    }
    if (directive) {
      auto next = apply_suppression_directive(*comment, base, s);
      if (!next.ok()) return next.error();
      s = next.value();
    } else if (!s) {
      protect(state, base, comment->token.start_index(), comment->token.end_index());
    }
    // Directives move `p` too, so after a 'fmt: off' the next gap starts behind the comment, not
    // at the tag's name.
    p = comment->token.end_index();
  }
  if (!s) protect(state, base, p, tag.token.end_index() - std::min<uint64_t>(1, tag.token.end_index()));
  return format_ok();
}

}  // namespace zarvo::template_formatter
