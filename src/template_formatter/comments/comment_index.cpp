/*
 * Builds a flat list of the template comments ordered by position, then answers which of them lie
 * in the gaps between a body's elements. The constructor filters, sorts and drops repeated spans
 * once; queries leave the list unchanged. A query visits its gaps from left to right and hands one
 * cursor from gap to gap. Entries point at the caller's comments, which must therefore outlive the
 * index.
 */
#include "template_formatter/comments/comment_index.hpp"

#include <algorithm>

#include "template_formatter/ordered_search.hpp"
#include "template_formatter/stable_order.hpp"

namespace zarvo::template_formatter {
namespace tp = template_parser;

CommentIndex::CommentIndex(std::span<const tp::Comment> comments, WorkCounter* work) : work_(work) {
  count_work(work_, comments.size());
  size_t count = 0;
  for (const tp::Comment& comment : comments) count += comment.token.content.starts_with("{#");
  sorted_.reserve(count);
  for (const tp::Comment& comment : comments) {
    if (comment.token.content.starts_with("{#")) {
      sorted_.push_back({static_cast<uint32_t>(comment.token.start_index()),
                         static_cast<uint32_t>(comment.token.end_index()), &comment});
    }
  }
  // The searches rely on the order by start, and the removal of repeats below needs equal spans
  // side by side.
  stable_sort_unless_sorted(sorted_.begin(), sorted_.end(), [](const Entry& left, const Entry& right) {
    return left.start != right.start ? left.start < right.start : left.end < right.end;
  });
  sorted_.erase(std::unique(sorted_.begin(), sorted_.end(),
                            [](const Entry& left, const Entry& right) {
                              return left.start == right.start && left.end == right.end;
                            }),
                sorted_.end());
}

void CommentIndex::take_within(uint64_t start, uint64_t end, Iterator& cursor,
                               std::vector<const tp::Comment*>& out) const {
  cursor = gallop_lower_bound(cursor, sorted_.end(), start, [](const Entry& entry, uint64_t p) { return entry.start < p; });
  count_work(work_, 1);
  // Only a start past the gap ends the loop; a comment that runs over the gap's end is passed by.
  // In the gap [10, 20], a comment at [12, 18] is taken and one at [19, 25] is not.
  for (auto it = cursor; it != sorted_.end() && it->start <= end; ++it) {
    count_work(work_, 1);
    if (it->end <= end) out.push_back(it->comment);
  }
}

std::vector<const tp::Comment*> CommentIndex::loose_comments(const std::vector<Span>& element_spans, uint64_t start,
                                                             uint64_t end) const {
  std::vector<const tp::Comment*> out;
  loose_comments(element_spans, start, end, out);
  return out;
}

void CommentIndex::loose_comments(const std::vector<Span>& element_spans, uint64_t start, uint64_t end,
                                  std::vector<const tp::Comment*>& out) const {
  out.clear();
  if (sorted_.empty()) return;
  // Most bodies hold no template comment at all: one search shows it. The
  // gaps come in order, so each later search gallops on from the last.
  Iterator cursor =
      std::lower_bound(sorted_.begin(), sorted_.end(), start, [](const Entry& entry, uint64_t p) { return entry.start < p; });
  count_work(work_, 1);
  if (cursor == sorted_.end() || cursor->start > end) return;
  count_work(work_, element_spans.size());
  uint64_t gap_start = start;
  for (const Span& element : element_spans) {
    // With a body of [0, 50] and elements at [5, 20] and [30, 40], the gaps are [0, 5], [20, 30]
    // and, after the loop, [40, 50]. An element that starts before `gap_start` overlaps an earlier
    // one and leaves no gap.
    if (element.start >= gap_start) take_within(gap_start, std::min(element.start, end), cursor, out);
    // The maximum keeps an element nested in an earlier one from moving the gap's start back.
    gap_start = std::max(gap_start, element.end);
  }
  if (gap_start <= end) take_within(gap_start, end, cursor, out);
  // A comment on a gap's edge may be taken by two gaps of empty elements.
  out.erase(std::unique(out.begin(), out.end()), out.end());
}

}  // namespace zarvo::template_formatter
