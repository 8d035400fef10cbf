// The protected ranges recorded so far while a plan is built, with the
// three questions the walk asks of them answered in O(log n): is a span
// contained in a single range, is an insertion point blocked, does a span
// overlap a range. Ranges are indexed by start in two prefix-maximum trees,
// one of the end and one of 2 * end + (open_end ? 0 : 1).
#pragma once

#include <cstdint>
#include <vector>

#include "template_formatter/source_edits.hpp"
#include "template_formatter/work_counter.hpp"

namespace zarvo::template_formatter {

class RecordedRanges {
 public:
  // Positions run from 0 to `document_size`.
  RecordedRanges(std::vector<ProtectedRange>& ranges, uint64_t document_size, WorkCounter* work = nullptr);

  void record(ProtectedRange range);

  // Some range r has r.start <= start and end <= r.end.
  bool contains(uint64_t start, uint64_t end) const;
  // An insertion at p would be refused by some range.
  bool blocks_insertion(uint64_t position) const;
  // Some range r has start < r.end and r.start < end.
  bool overlaps(uint64_t start, uint64_t end) const;

 private:
  // 1 + the largest value among ranges starting at or before `position`;
  // 0 when there is none.
  uint64_t prefix_max(const std::vector<uint64_t>& tree, uint64_t position) const;
  void raise(std::vector<uint64_t>& tree, uint64_t position, uint64_t value);

  std::vector<ProtectedRange>& ranges_;
  WorkCounter* work_;
  std::vector<uint64_t> max_end_;
  std::vector<uint64_t> max_insertion_key_;
};

}  // namespace zarvo::template_formatter
