/*
 * Turns each range into an entry of two staircases, so that a question about a span or an
 * insertion point is one prefix maximum compared with a bound. The constructor and `record` feed
 * both through `raise`, in any order of starts. Queries go through `prefix_max` and `floor`, which
 * move the finger that `raise` then takes as its insertion hint. As const queries move it too, two
 * threads must not query one object at once.
 */
#include "template_formatter/suppression/recorded_ranges.hpp"

#include <algorithm>

namespace zarvo::template_formatter {

RecordedRanges::RecordedRanges(std::vector<ProtectedRange>& ranges, uint64_t document_size, WorkCounter* work)
    : ranges_(ranges), work_(work), document_size_(document_size), max_end_(&nodes_), max_insertion_key_(&nodes_) {
  for (const ProtectedRange& range : ranges_) {
    // Ends are stored plus one, so that 0 is left to mean no range: even an empty range at 0
    // stores 1.
    raise(max_end_, range.start, range.end + 1);
    raise(max_insertion_key_, range.start, 2 * range.end + (range.open_end ? 0 : 1) + 1);
  }
}

RecordedRanges::Steps::const_iterator RecordedRanges::floor(Staircase& staircase, uint64_t position) {
  const auto& steps = staircase.steps;
  // A few steps from the finger: walk.
  constexpr int kWalk = 8;
  if (staircase.has_finger) {
    auto at = staircase.finger;
    for (int i = 0; i < kWalk; ++i) {
      if (at->first <= position) {
        const auto next = std::next(at);
        if (next == steps.end() || next->first > position) return staircase.finger = at;
        at = next;
      } else {
        // Nothing starts this early; the finger stays on a later step, which `raise` tells apart
        // by comparing its start.
        if (at == steps.begin()) return steps.end();
        at = std::prev(at);
      }
    }
  }
  const auto after = steps.upper_bound(position);
  if (after == steps.begin()) return steps.end();
  staircase.has_finger = true;
  return staircase.finger = std::prev(after);
}

void RecordedRanges::raise(Staircase& staircase, uint64_t position, uint64_t value) {
  count_work(work_, 1);
  // Starts past the document are never asked about.
  if (position > document_size_ || prefix_max(staircase, position) >= value) return;
  auto& steps = staircase.steps;
  // The step found by `prefix_max` is the finger: the new one goes right
  // after it (or replaces it), so the insertion is hinted.
  const bool after_finger = staircase.has_finger && staircase.finger->first <= position;
  const auto before = staircase.finger;
  auto at = !after_finger                 ? steps.insert_or_assign(steps.begin(), position, value)
            : before->first == position ? steps.insert_or_assign(before, position, value)
                                        : steps.insert_or_assign(std::next(before), position, value);
  // The later steps this one outdoes.
  auto next = std::next(at);
  // With steps 2->5, 4->9, 6->12, raising 3 to 10 erases 4->9 and stops at 12, so values still
  // rise strictly.
  while (next != steps.end() && next->second <= value) {
    count_work(work_, 1);
    next = steps.erase(next);
  }
  // The old finger may be a step just erased, so it must be replaced before the next query.
  staircase.finger = at;
  staircase.has_finger = true;
}

uint64_t RecordedRanges::prefix_max(Staircase& staircase, uint64_t position) const {
  count_work(work_, 1);
  if (staircase.steps.empty()) return 0;  // no range recorded: the rule
  const auto step = floor(staircase, std::min(position, document_size_));
  return step == staircase.steps.end() ? 0 : step->second;
}

void RecordedRanges::record(ProtectedRange range) {
  ranges_.push_back(range);
  raise(max_end_, range.start, range.end + 1);
  raise(max_insertion_key_, range.start, 2 * range.end + (range.open_end ? 0 : 1) + 1);
}

bool RecordedRanges::contains(uint64_t start, uint64_t end) const { return prefix_max(max_end_, start) >= end + 1; }

bool RecordedRanges::blocks_insertion(uint64_t position) const {
  // A range 3 to 7 stores 16 when closed and 15 when open. At position 7 the bound is 15, so only
  // the closed one blocks an insertion at its end.
  return prefix_max(max_insertion_key_, position) > 2 * position + 1;
}

bool RecordedRanges::overlaps(uint64_t start, uint64_t end) const {
  // An empty span at 0 overlaps nothing, and `end - 1` would wrap around.
  if (end == 0) return false;
  return prefix_max(max_end_, end - 1) > start + 1;
}

}  // namespace zarvo::template_formatter
