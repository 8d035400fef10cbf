/*
 * Gathers byte replacements for one text, drops those that change nothing or touch a protected
 * range, then orders, checks and splices the rest into a new string. A dropped edit still reports
 * success, so callers see an error only for a malformed span or too much growth. Validation and
 * splicing walk the list once with a position that may not move back, so the edits must be sorted
 * first.
 */
#include "template_formatter/source_edits.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "template_formatter/stable_order.hpp"

namespace zarvo::template_formatter {
bool edit_touches_range(const ProtectedRange& range, uint64_t start, uint64_t end) {
  if (start == end) {
    return (range.start <= start && start < range.end) || (start == range.end && !range.open_end);
  }
  // Without this, an empty range at 5 would pass the overlap test below for the span 3 to 8.
  if (range.start == range.end) return false;
  return start < range.end && range.start < end;
}

// Keeps a reference to the caller's list, which must outlive this object and stay unchanged, as
// the non-empty copy is made only here.
MergedRanges::MergedRanges(const std::vector<ProtectedRange>& merged) : all_(merged) {
  for (const ProtectedRange& range : merged) {
    if (range.start != range.end) non_empty_.push_back(range);
  }
}

bool MergedRanges::touches(uint64_t start, uint64_t end) const {
  if (start == end) {
    // Ranges are disjoint and strictly separated, so at most one range has
    // start <= p <= end: the first whose end is not before p.
    auto it = std::lower_bound(all_.begin(), all_.end(), start,
                               [](const ProtectedRange& range, uint64_t p) { return range.end < p; });
    return it != all_.end() && edit_touches_range(*it, start, end);
  }
  // Empty ranges must be absent here, or the search could stop at one and miss the range behind
  // it. With ranges [2,5) and [8,10), the span 5 to 8 finds the second, whose start is not below
  // 8, so nothing is touched.
  auto it = std::upper_bound(non_empty_.begin(), non_empty_.end(), start,
                             [](uint64_t s, const ProtectedRange& range) { return s < range.end; });
  return it != non_empty_.end() && it->start < end;
}

FormatStatus push_source_edit(std::string_view text, const MergedRanges& protected_ranges,
                              std::vector<SourceEdit>& edits, uint64_t start, uint64_t end,
                              std::string_view replacement) {
  if (!well_formed_span(text, start, end)) return source_error({start, end}, std::string(kSpanNotOnBoundaries));
  if (end - start == replacement.size() && text.substr(start, end - start) == replacement) return format_ok();
  if (protected_ranges.touches(start, end)) return format_ok();
  edits.push_back(SourceEdit{std::string(replacement), start, end});
  return format_ok();
}

FormatError growth_error(uint64_t size_limit) {
  return unsupported_error(std::nullopt, fmt::format("formatted template would grow beyond {} bytes", size_limit));
}

FormatStatus EditCollector::check_fits(uint64_t replaced, uint64_t length) const {
  // The first test keeps the unsigned subtraction from wrapping. Landing exactly on the limit is
  // accepted.
  if (length > replaced && size_ + (length - replaced) > size_limit_) return growth_error(size_limit_);
  return format_ok();
}

FormatStatus EditCollector::push_changed(uint64_t start, uint64_t end, std::string_view replacement) {
  const size_t before = edits_.size();
  TF_RETURN_IF_ERROR(push_source_edit(text_, protected_ranges_, edits_, start, end, replacement));
  // An unchanged count is the only sign that the edit was dropped, and a dropped edit must not use
  // up the size budget.
  if (edits_.size() == before) return format_ok();
  TF_RETURN_IF_ERROR(check_fits(end - start, replacement.size()));
  // Shrinking edits earn no credit: at size 90 with limit 100, deleting 20 bytes leaves 90, and a
  // later growth of 15 is refused.
  if (replacement.size() > end - start) size_ += replacement.size() - (end - start);
  return format_ok();
}

void sort_source_edits(std::vector<SourceEdit>& edits) {
  stable_sort_unless_sorted(edits.begin(), edits.end(), [](const SourceEdit& left, const SourceEdit& right) {
    // An insertion at 5 sorts before a replacement of 5 to 8; the other way round it would count
    // as an overlap.
    return left.start != right.start ? left.start < right.start : left.end < right.end;
  });
}

FormatStatus validate_edits(std::string_view text, const std::vector<SourceEdit>& edits,
                            const MergedRanges& protected_ranges) {
  uint64_t previous_end = 0;
  for (const SourceEdit& edit : edits) {
    if (!well_formed_span(text, edit.start, edit.end)) {
      return source_error({edit.start, edit.end}, std::string(kSpanNotOnBoundaries));
    }
    // Equality passes, so adjoining edits and several insertions at one position are allowed.
    if (edit.start < previous_end) return invariant_error("formatter produced overlapping source edits");
    if (protected_ranges.touches(edit.start, edit.end)) {
      return invariant_error("formatter edit intersects a protected suppression range");
    }
    previous_end = edit.end;
  }
  return format_ok();
}

uint64_t output_size_limit(uint64_t input_size) {
  constexpr uint64_t kBelowFourGiB = (uint64_t{1} << 32) - 1;
  // Capping large inputs first keeps the product within 64 bits. An input of 1000 bytes gives
  // 32000 + 1048576 = 1080576.
  const uint64_t scaled = input_size > kBelowFourGiB ? kBelowFourGiB : 32 * input_size + (uint64_t{1} << 20);
  return std::min(scaled, kBelowFourGiB);
}

FormatResult<std::string> apply_source_edits(std::string_view text, const std::vector<SourceEdit>& edits,
                                             uint64_t size_limit) {
  uint64_t size = text.size();
  for (const SourceEdit& edit : edits) {
    // A reversed span counts as replacing nothing, so the difference cannot wrap.
    const uint64_t replaced = edit.end >= edit.start ? edit.end - edit.start : 0;
    if (edit.text.size() > replaced) size += edit.text.size() - replaced;
    if (size > size_limit) return growth_error(size_limit);
  }
  std::string out;
  out.reserve(size);
  uint64_t cursor = 0;
  for (const SourceEdit& edit : edits) {
    if (edit.start < cursor || !on_char_boundary(text, cursor) || !on_char_boundary(text, edit.start)) {
      return source_error({edit.start, edit.end}, "formatter edit does not fall on UTF-8 source boundaries");
    }
    out.append(text.substr(cursor, edit.start - cursor));
    out += edit.text;
    cursor = edit.end;
  }
  // The loop checks an edit's end only when the next edit begins, so the last end is checked here,
  // before `substr` could throw on a position past the text.
  if (!on_char_boundary(text, cursor)) {
    return source_error({cursor, cursor}, "formatter edit cursor does not fall on a UTF-8 source boundary");
  }
  out.append(text.substr(cursor));
  return out;
}

}  // namespace zarvo::template_formatter
