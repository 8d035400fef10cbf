#include "template_formatter/suppression/recorded_ranges.hpp"

#include <algorithm>

namespace zarvo::template_formatter {

RecordedRanges::RecordedRanges(std::vector<ProtectedRange>& ranges, uint64_t document_size, WorkCounter* work)
    : ranges_(ranges), work_(work), document_size_(document_size) {
  for (const ProtectedRange& range : ranges_) {
    raise(max_end_, range.start, range.end + 1);
    raise(max_insertion_key_, range.start, 2 * range.end + (range.open_end ? 0 : 1) + 1);
  }
}

void RecordedRanges::raise(Staircase& steps, uint64_t position, uint64_t value) {
  count_work(work_, 1);
  // Starts past the document are never asked about.
  if (position > document_size_ || prefix_max(steps, position) >= value) return;
  auto at = steps.insert_or_assign(position, value).first;
  // The later steps this one outdoes.
  auto next = std::next(at);
  while (next != steps.end() && next->second <= value) {
    count_work(work_, 1);
    next = steps.erase(next);
  }
}

uint64_t RecordedRanges::prefix_max(const Staircase& steps, uint64_t position) const {
  count_work(work_, 1);
  auto after = steps.upper_bound(std::min(position, document_size_));
  return after == steps.begin() ? 0 : std::prev(after)->second;
}

void RecordedRanges::record(ProtectedRange range) {
  ranges_.push_back(range);
  raise(max_end_, range.start, range.end + 1);
  raise(max_insertion_key_, range.start, 2 * range.end + (range.open_end ? 0 : 1) + 1);
}

bool RecordedRanges::contains(uint64_t start, uint64_t end) const { return prefix_max(max_end_, start) >= end + 1; }

bool RecordedRanges::blocks_insertion(uint64_t position) const {
  return prefix_max(max_insertion_key_, position) > 2 * position + 1;
}

bool RecordedRanges::overlaps(uint64_t start, uint64_t end) const {
  if (end == 0) return false;
  return prefix_max(max_end_, end - 1) > start + 1;
}

}  // namespace zarvo::template_formatter
