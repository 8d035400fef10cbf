// The protected ranges recorded so far while a plan is built, with the
// three questions the walk asks of them answered in O(log r) for r ranges:
// is a span contained in a single range, is an insertion point blocked,
// does a span overlap a range. Each question is a prefix maximum over the
// ranges' starts: of the end, or of 2 * end + (open_end ? 0 : 1). A prefix
// maximum needs only its staircase, the ranges that no range starting at
// or before them outdoes; it is kept ordered by start (values rise with
// the start), so a query is one search and a new range drops the steps it
// outdoes. Memory grows with the ranges, not with the document.
//
// The walk asks about positions near the ones it asked about last (it goes
// through a body in order, and back only to descend into an element), so
// each staircase keeps a finger on the step it found last: a query a few
// steps from it walks there instead of searching from the root, which keeps
// the steps it reads near each other in memory.
#pragma once

#include <cstdint>
#include <map>
#include <memory_resource>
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
  using Steps = std::pmr::map<uint64_t, uint64_t>;
  struct Staircase {
    explicit Staircase(std::pmr::memory_resource* nodes) : steps(nodes) {}
    // The finger points into this map: a copy would point into the other.
    Staircase(const Staircase&) = delete;
    Staircase& operator=(const Staircase&) = delete;

    Steps steps;
    // The step found last, when `has_finger` (an iterator, not the map's
    // end, which would not survive a move of the map).
    Steps::const_iterator finger;
    bool has_finger = false;
  };

  // The last step starting at or before `position`, or `steps.end()`.
  static Steps::const_iterator floor(Staircase& staircase, uint64_t position);
  // 1 + the largest value among ranges starting at or before `position`;
  // 0 when there is none.
  uint64_t prefix_max(Staircase& staircase, uint64_t position) const;
  void raise(Staircase& staircase, uint64_t position, uint64_t value);

  std::vector<ProtectedRange>& ranges_;
  WorkCounter* work_;
  uint64_t document_size_;
  // The steps' nodes, side by side in the order they are made (a step
  // dropped is not reused: each range adds at most one per staircase), so
  // the steps a walk visits in order lie in order in memory. Declared
  // before the staircases, which it outlives.
  std::pmr::monotonic_buffer_resource nodes_;
  // Mutable: a query moves the finger.
  mutable Staircase max_end_;
  mutable Staircase max_insertion_key_;
};

}  // namespace zarvo::template_formatter
