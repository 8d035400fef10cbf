/*
 * Checks the path an edit takes over a text: it is pushed into a list that leaves out edits which
 * change nothing or touch a protected range, then the list is sorted, validated and applied under
 * a size limit. Application is also tried on lists that skipped validation, since it keeps guards
 * of its own. The range tests compare the merged index and the recorded ranges with plain scans
 * over random ranges. Spans are half-open byte offsets that must fall on UTF-8 character
 * boundaries.
 */
#include <gtest/gtest.h>

#include <random>

#include "template_formatter/source/format_plan.hpp"
#include "template_formatter/source_edits.hpp"
#include "template_formatter/suppression/recorded_ranges.hpp"

namespace zarvo::template_formatter {
namespace {

// Returns the edits that survive collection. The ranges go into the index as given, without
// merging, so a caller must pass them already sorted and apart.
std::vector<SourceEdit> collect(std::string_view text, const std::vector<ProtectedRange>& ranges,
                                const std::vector<SourceEdit>& wanted) {
  const MergedRanges index(ranges);
  std::vector<SourceEdit> edits;
  for (const SourceEdit& edit : wanted) {
    // A dropped edit still reports ok, so the size of the returned list, not the status, tells
    // whether an edit was kept.
    EXPECT_TRUE(push_source_edit(text, index, edits, edit.start, edit.end, edit.text).ok());
  }
  return edits;
}

TEST(SourceEdits, CollectionDropsNoChangeAndProtectedEdits) {
  const std::string text = "0123456789";
  // The third field is the open end: an insertion exactly at the end, here at 5, is refused when
  // it is false and let through when it is true.
  const std::vector<ProtectedRange> closed = {{3, 5, false}};
  const std::vector<ProtectedRange> open = {{3, 5, true}};
  struct Case {
    const std::vector<ProtectedRange>* ranges;
    SourceEdit edit;
    bool kept;
  };
  const Case cases[] = {
      {&closed, {"23", 2, 4}, false},  // same text
      {&closed, {"x", 5, 5}, false},   // insertion at the end of a closed range
      {&open, {"x", 5, 5}, true},      // ... of an open one
      {&closed, {"x", 3, 3}, false},   // insertion at the start
      {&closed, {"x", 4, 6}, false},   // overlaps by one byte
      {&closed, {"x", 1, 3}, true},    // ends where the range starts
      {&closed, {"x", 5, 7}, true},    // starts where the range ends
  };
  for (const Case& c : cases) {
    // One edit goes in, so the size is 1 when it was kept and 0 when it was dropped.
    EXPECT_EQ(collect(text, *c.ranges, {c.edit}).size(), c.kept ? 1u : 0u) << c.edit.start << ".." << c.edit.end;
  }
}

// An empty range has no bytes to protect, only a position. Its start and end coincide at 4, and
// the open flag decides about an insertion there.
TEST(SourceEdits, EmptyRangeIsTouchedOnlyByInsertionsAtItsPosition) {
  const std::vector<ProtectedRange> closed = {{4, 4, false}};
  const std::vector<ProtectedRange> open = {{4, 4, true}};
  EXPECT_TRUE(collect("0123456789", closed, {{"x", 4, 4}}).empty());
  EXPECT_EQ(collect("0123456789", open, {{"x", 4, 4}}).size(), 1u);
  // The replacement 2..6 runs across position 4 and is still kept, even though the range is
  // closed.
  EXPECT_EQ(collect("0123456789", closed, {{"x", 2, 6}}).size(), 1u);
}

TEST(SourceEdits, SpanInsideACharacterFails) {
  // The two-byte character takes offsets 1 and 2, so 1 and 3 are boundaries and 2 is not.
  const std::string text = "a\xC3\xA9z";  // a é z
  const std::vector<ProtectedRange> none;
  const MergedRanges index(none);
  std::vector<SourceEdit> edits;
  // The span 2..3 ends on a boundary but starts inside the character; one bad end is enough to
  // fail, and the error carries the span as asked.
  auto status = push_source_edit(text, index, edits, 2, 3, "x");
  ASSERT_FALSE(status.ok());
  EXPECT_EQ(status.error().kind, FormatErrorKind::Source);
  EXPECT_EQ(status.error().range, (Span{2, 3}));
  EXPECT_EQ(status.error().message, "formatter source span is not on UTF-8 boundaries");
}

TEST(SourceEdits, ValidationAndApplication) {
  const std::string text = "0123456789";
  const std::vector<ProtectedRange> none;
  const MergedRanges index(none);
  // Sorting must bring "A" to the front and keep "b" before "c", which share the position 5. The
  // result is then "01", "A" in place of "234", "b", "c" and the rest from 5 on. An insertion at 5
  // does not overlap a replacement that ends at 5.
  std::vector<SourceEdit> edits = {{"b", 5, 5}, {"A", 2, 5}, {"c", 5, 5}};
  sort_source_edits(edits);
  ASSERT_TRUE(validate_edits(text, edits, index).ok());
  auto applied = apply_source_edits(text, edits, output_size_limit(text.size()));
  ASSERT_TRUE(applied.ok());
  EXPECT_EQ(applied.value(), "01Abc56789");

  // Both edits claim byte 4. The error concerns a pair of edits and carries no range.
  auto overlapping = validate_edits(text, {{"x", 2, 5}, {"y", 4, 6}}, index);
  ASSERT_FALSE(overlapping.ok());
  EXPECT_EQ(overlapping.error().message, "formatter produced overlapping source edits");
  EXPECT_FALSE(overlapping.error().range.has_value());

  // Collection drops an edit over a protected range silently, while validation refuses it as a
  // broken invariant, because such an edit should no longer be in the list.
  const std::vector<ProtectedRange> guarded = {{3, 4, false}};
  const MergedRanges guarded_index(guarded);
  auto touching = validate_edits(text, {{"x", 2, 5}}, guarded_index);
  ASSERT_FALSE(touching.ok());
  EXPECT_EQ(touching.error().kind, FormatErrorKind::Invariant);
  EXPECT_EQ(touching.error().message, "formatter edit intersects a protected suppression range");
}

TEST(SourceEdits, ApplicationGuardsUnvalidatedLists) {
  const std::string text = "a\xC3\xA9z";
  struct Case {
    std::vector<SourceEdit> edits;
    Span range;
    const char* message;
  };
  // The character takes bytes 1 and 2. In the second case the first edit 1..3 is sound and the
  // error names the second one. In the third the start 0 is sound, but copying would resume at 2,
  // inside the character, so the error gives that cursor as the empty span 2..2.
  const Case cases[] = {
      {{{"x", 2, 3}}, {2, 3}, "formatter edit does not fall on UTF-8 source boundaries"},
      {{{"x", 1, 3}, {"y", 2, 2}}, {2, 2}, "formatter edit does not fall on UTF-8 source boundaries"},
      {{{"x", 0, 2}}, {2, 2}, "formatter edit cursor does not fall on a UTF-8 source boundary"},
  };
  for (const Case& c : cases) {
    auto applied = apply_source_edits(text, c.edits, output_size_limit(text.size()));
    ASSERT_FALSE(applied.ok()) << c.message;
    EXPECT_EQ(applied.error().kind, FormatErrorKind::Source);
    EXPECT_EQ(applied.error().range, c.range);
    EXPECT_EQ(applied.error().message, c.message);
  }
}

TEST(SourceEdits, GrowthPastTheLimitIsRefusedBeforeCopying) {
  // The limit is 32 times the input plus 1 MiB, capped at the largest 32-bit value: 10 bytes give
  // 320 + 1048576, while 2^31 bytes would go far beyond the cap.
  EXPECT_EQ(output_size_limit(0), 1u << 20);
  EXPECT_EQ(output_size_limit(10), 320u + (1u << 20));
  EXPECT_EQ(output_size_limit(uint64_t{1} << 31), (uint64_t{1} << 32) - 1);
  // Two MiB asked of a 7-byte text: refused before the output is reserved.
  std::vector<SourceEdit> edits;
  // Either insertion alone would give 1048583 bytes and fit under 224 + 1048576 = 1048800. Only
  // their sum passes the limit, so the growth must be added up over the list.
  for (int i = 0; i < 2; ++i) edits.push_back({std::string(1 << 20, ' '), 0, 0});
  auto applied = apply_source_edits("<p></p>", edits, output_size_limit(7));
  ASSERT_FALSE(applied.ok());
  EXPECT_EQ(applied.error().kind, FormatErrorKind::Unsupported);
  EXPECT_EQ(format_error_code(applied.error().kind), "zarvo.format.unsupported");
  EXPECT_FALSE(applied.error().range.has_value());
  EXPECT_EQ(applied.error().message, "formatted template would grow beyond 1048800 bytes");
}

// The merged range takes its open flag from the range that reaches furthest: 5..9 closes the first
// result, and 2..9 stays open over the closed 3..6 inside it. When two ranges end together, as at
// 9 in the second line, the closed one wins. Ranges with a gap between them stay apart, even when
// one is empty.
TEST(ProtectedRanges, MergeFoldsOverlappingAndTouchingRanges) {
  using V = std::vector<ProtectedRange>;
  EXPECT_EQ(merge_protected_ranges(V{{5, 9, false}, {2, 5, true}}), (V{{2, 9, false}}));
  EXPECT_EQ(merge_protected_ranges(V{{2, 9, false}, {4, 9, true}}), (V{{2, 9, false}}));
  EXPECT_EQ(merge_protected_ranges(V{{2, 9, true}, {3, 6, false}}), (V{{2, 9, true}}));
  EXPECT_EQ(merge_protected_ranges(V{{2, 4, true}, {6, 6, false}}), (V{{2, 4, true}, {6, 6, false}}));
}

// The indexed answers equal those of a scan over every range, empty ranges
// and open ends included.
TEST(ProtectedRanges, IndexesAnswerAsScans) {
  // The fixed seed makes a failing round come back on the next run.
  std::mt19937 random(7);
  // Both bounds are inclusive, so pick(8) gives 0 to 8.
  auto pick = [&](int bound) { return std::uniform_int_distribution<int>(0, bound)(random); };
  for (int round = 0; round < 200; ++round) {
    const uint64_t size = 40;
    std::vector<ProtectedRange> recorded_list;
    RecordedRanges recorded(recorded_list, size);
    std::vector<ProtectedRange> all;
    const int count = pick(8);
    for (int i = 0; i < count; ++i) {
      const uint64_t start = pick(size);
      // The second factor is zero one time in four, which makes empty ranges common. The minimum
      // clips a range at the end of the text, so one that starts at 40 is empty.
      const uint64_t end = std::min<uint64_t>(size, start + pick(6) * (pick(3) != 0));
      const ProtectedRange range{start, end, pick(1) == 1};
      recorded.record(range);
      all.push_back(range);
    }
    // The index needs merged ranges, whereas the recorder above takes them raw and in random
    // order.
    const std::vector<ProtectedRange> merged = merge_protected_ranges(all);
    const MergedRanges index(merged);
    for (uint64_t s = 0; s <= size; ++s) {
      for (uint64_t e = s; e <= size && e <= s + 8; ++e) {
        bool contains = false, overlaps = false, touches = false;
        for (const ProtectedRange& r : all) {
          // A single range must hold the whole span: 2..5 and 5..9 together do not contain 4..6,
          // though their merged form would. That is why this scan runs over the raw ranges.
          contains = contains || (r.start <= s && e <= r.end);
          // Under this test an empty range at 4 does overlap the span 2..6, and an empty span
          // counts only strictly inside a range.
          overlaps = overlaps || (s < r.end && r.start < e);
        }
        for (const ProtectedRange& r : merged) touches = touches || edit_touches_range(r, s, e);
        EXPECT_EQ(recorded.contains(s, e), contains);
        EXPECT_EQ(recorded.overlaps(s, e), overlaps);
        EXPECT_EQ(index.touches(s, e), touches) << s << ".." << e;
      }
      bool blocked = false;
      // An insertion is the empty edit s..s, so it is asked once for each position, outside the
      // loop over ends.
      for (const ProtectedRange& r : all) blocked = blocked || edit_touches_range(r, s, s);
      EXPECT_EQ(recorded.blocks_insertion(s), blocked) << s;
    }
  }
}

// Ranges recorded between questions, in no order: the answers after each
// record follow the ranges recorded so far, wherever the last question was.
TEST(ProtectedRanges, RecordedRangesAnswerBetweenRecords) {
  std::mt19937 random(11);
  auto pick = [&](int bound) { return std::uniform_int_distribution<int>(0, bound)(random); };
  for (int round = 0; round < 200; ++round) {
    const uint64_t size = 60;
    std::vector<ProtectedRange> recorded_list;
    RecordedRanges recorded(recorded_list, size);
    std::vector<ProtectedRange> all;
    // Counts down to zero inclusive, so a round records 1 to 31 ranges.
    for (int i = pick(30); i >= 0; --i) {
      const uint64_t start = pick(size);
      const ProtectedRange range{start, std::min<uint64_t>(size, start + pick(8)), pick(1) == 1};
      recorded.record(range);
      all.push_back(range);
      // The questions jump back and forth in the text, so an answer that leans on the position of
      // the previous question would show up here.
      for (int q = 0; q < 6; ++q) {
        const uint64_t s = pick(size);
        const uint64_t e = std::min<uint64_t>(size, s + pick(4));
        bool contains = false, overlaps = false, blocked = false;
        for (const ProtectedRange& r : all) {
          contains = contains || (r.start <= s && e <= r.end);
          overlaps = overlaps || (s < r.end && r.start < e);
          blocked = blocked || edit_touches_range(r, s, s);
        }
        // Stops the test at the first wrong answer, and the message gives the round and the span.
        ASSERT_EQ(recorded.contains(s, e), contains) << round << ": " << s << ".." << e;
        ASSERT_EQ(recorded.overlaps(s, e), overlaps) << round << ": " << s << ".." << e;
        ASSERT_EQ(recorded.blocks_insertion(s), blocked) << round << ": " << s;
      }
    }
  }
}

}  // namespace
}  // namespace zarvo::template_formatter
