// The protected ranges recorded so far while a plan is built, with the
// three questions the walk asks of them answered in O(log r) for r ranges:
// is a span contained in a single range, is an insertion point blocked,
// does a span overlap a range. Each question is a prefix maximum over the
// ranges' starts: of the end, or of 2 * end + (open_end ? 0 : 1). A prefix
// maximum needs only its staircase, the ranges that no range starting at
// or before them outdoes; it is kept ordered by start (values rise with
// the start), so a query is one search and a new range drops the steps it
// outdoes. Memory grows with the ranges, not with the document.
#pragma once

#include <cstdint>
#include <map>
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
  // Start -> value; values strictly rise with the start.
  using Staircase = std::map<uint64_t, uint64_t>;

  // 1 + the largest value among ranges starting at or before `position`;
  // 0 when there is none.
  uint64_t prefix_max(const Staircase& steps, uint64_t position) const;
  void raise(Staircase& steps, uint64_t position, uint64_t value);

  std::vector<ProtectedRange>& ranges_;
  WorkCounter* work_;
  uint64_t document_size_;
  Staircase max_end_;
  Staircase max_insertion_key_;
};

}  // namespace zarvo::template_formatter
