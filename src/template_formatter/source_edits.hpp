// Source edits: collecting, validating and applying the byte replacements of
// one pass, and keeping them away from protected ranges.
//
// Touch rule: an insertion at p touches [start, end) when start <= p < end,
// or p == end and the range is not `open_end`; a non-empty span touches a
// non-empty range it overlaps. An empty range is touched only by an
// insertion at its position, and only when it is not `open_end`.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "template_formatter/format_error.hpp"
#include "template_formatter/work_counter.hpp"

namespace zarvo::template_formatter {

struct SourceEdit {
  std::string text;
  uint64_t start = 0;
  uint64_t end = 0;

  friend bool operator==(const SourceEdit&, const SourceEdit&) = default;
};

struct ProtectedRange {
  uint64_t start = 0;
  uint64_t end = 0;
  // The target of a skip directive: an insertion at `end` lies outside.
  bool open_end = false;

  friend bool operator==(const ProtectedRange&, const ProtectedRange&) = default;
};

bool edit_touches_range(const ProtectedRange& range, uint64_t start, uint64_t end);

// Touch tests against a plan's merged range list (sorted, each range
// starting after the previous one's end) in O(log n).
class MergedRanges {
 public:
  explicit MergedRanges(const std::vector<ProtectedRange>& merged);
  bool touches(uint64_t start, uint64_t end) const;

 private:
  const std::vector<ProtectedRange>& all_;
  // The non-empty ranges, for span tests.
  std::vector<ProtectedRange> non_empty_;
};

// Appends the edit unless it changes nothing or touches a protected range.
FormatStatus push_source_edit(std::string_view text, const MergedRanges& protected_ranges,
                              std::vector<SourceEdit>& edits, uint64_t start, uint64_t end,
                              std::string_view replacement);

// Collects the edits of one pass with `push_source_edit`, keeping the size
// of the text they would make (in 64 bits): a pass that would pass
// `size_limit` is refused as Unsupported while its edits are collected,
// before their replacements add up.
class EditCollector {
 public:
  EditCollector(std::string_view text, const MergedRanges& protected_ranges, uint64_t size_limit,
                WorkCounter* work = nullptr)
      : text_(text), protected_ranges_(protected_ranges), size_(text.size()), size_limit_(size_limit), work_(work) {}

  // A pass over a laid-out text asks mostly for edits that change nothing
  // (a space where a space stands): those are told here, inline, before
  // the whole test of `push_source_edit`, which gives the same answer.
  FormatStatus push(uint64_t start, uint64_t end, std::string_view replacement) {
    if (start <= end && end <= text_.size() && end - start == replacement.size() &&
        same_bytes(text_.data() + start, replacement) && on_char_boundary(text_, start) &&
        on_char_boundary(text_, end)) {
      return format_ok();
    }
    return push_changed(start, end, replacement);
  }
  // Refuses before a replacement of `length` bytes over `replaced` bytes is
  // built when it could not fit.
  FormatStatus check_fits(uint64_t replaced, uint64_t length) const;
  std::vector<SourceEdit>& edits() { return edits_; }
  std::string_view text() const { return text_; }
  const MergedRanges& protected_ranges() const { return protected_ranges_; }
  WorkCounter* work() const { return work_; }

 private:
  static bool same_bytes(const char* bytes, std::string_view replacement) {
    if (replacement.size() > 2) return std::memcmp(bytes, replacement.data(), replacement.size()) == 0;
    for (size_t i = 0; i < replacement.size(); ++i) {
      if (bytes[i] != replacement[i]) return false;
    }
    return true;
  }
  FormatStatus push_changed(uint64_t start, uint64_t end, std::string_view replacement);

  std::string_view text_;
  const MergedRanges& protected_ranges_;
  std::vector<SourceEdit> edits_;
  uint64_t size_;
  uint64_t size_limit_;
  WorkCounter* work_;
};

FormatError growth_error(uint64_t size_limit);

// Sorts by (start, end), keeping collection order for equal spans.
void sort_source_edits(std::vector<SourceEdit>& edits);

FormatStatus validate_edits(std::string_view text, const std::vector<SourceEdit>& edits,
                            const MergedRanges& protected_ranges);

// The largest text a pass may produce for a run over `input_size` bytes:
// 32 times the input plus 1 MiB, and below 4 GiB.
uint64_t output_size_limit(uint64_t input_size);

// The new text. Its size is computed first (in 64 bits) and refused as
// Unsupported when it would pass `size_limit`.
FormatResult<std::string> apply_source_edits(std::string_view text, const std::vector<SourceEdit>& edits,
                                             uint64_t size_limit);

}  // namespace zarvo::template_formatter
