#include "template_formatter/suppression/recorded_ranges.hpp"

#include <algorithm>

namespace zarvo::template_formatter {

RecordedRanges::RecordedRanges(std::vector<ProtectedRange>& ranges, uint64_t document_size, WorkCounter* work)
    : ranges_(ranges), work_(work), max_end_(document_size + 2, 0), max_insertion_key_(document_size + 2, 0) {
  for (const ProtectedRange& range : ranges_) {
    raise(max_end_, range.start, range.end + 1);
    raise(max_insertion_key_, range.start, 2 * range.end + (range.open_end ? 0 : 1) + 1);
  }
}

void RecordedRanges::raise(std::vector<uint64_t>& tree, uint64_t position, uint64_t value) {
  for (uint64_t i = position + 1; i < tree.size(); i += i & (~i + 1)) {
    count_work(work_, 1);
    tree[i] = std::max(tree[i], value);
  }
}

uint64_t RecordedRanges::prefix_max(const std::vector<uint64_t>& tree, uint64_t position) const {
  uint64_t best = 0;
  for (uint64_t i = std::min<uint64_t>(position + 1, tree.size() - 1); i > 0; i -= i & (~i + 1)) {
    count_work(work_, 1);
    best = std::max(best, tree[i]);
  }
  return best;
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
