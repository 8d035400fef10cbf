// TextSize and TextRange: the invariant, arithmetic and the debug text.
#include <gtest/gtest.h>

#include "text_size/text_size.hpp"

namespace vesk {
namespace {

TEST(TextSize, RangeInvariantIsAnInternalFailure) {
  try {
    // The constructor itself must throw; if it returns, the next line fails the test. The message
    // is compared exactly, so rewording the asserted condition breaks this test.
    TextRange(TextSize(4), TextSize(3));
    FAIL() << "a range with start after end was accepted";
  } catch (const zarvo::support::InternalFailure& failure) {
    EXPECT_STREQ(failure.what(), "assertion failed: start.raw <= end.raw");
  }
}

TEST(TextSize, RangeArithmeticAndDebugText) {
  const TextRange range(TextSize(3), TextSize(7));
  EXPECT_EQ(range.len(), TextSize(4));
  // The range is half-open: 3 is inside and 7 is not, though `contains_inclusive` accepts 7.
  EXPECT_TRUE(range.contains(TextSize(3)));
  EXPECT_FALSE(range.contains(TextSize(7)));
  EXPECT_TRUE(range.contains_inclusive(TextSize(7)));
  EXPECT_EQ(range.to_debug_string(), "3..7");
  EXPECT_EQ(TextRange::empty_at(TextSize(5)).to_debug_string(), "5..5");
  EXPECT_TRUE(TextRange::empty_at(TextSize(5)).is_empty());
  // The result takes the smaller start and the larger end: 1 from the argument, 7 from `range`.
  EXPECT_EQ(range.cover(TextRange(TextSize(1), TextSize(4))), TextRange(TextSize(1), TextSize(7)));
  EXPECT_EQ(range.slice("0123456789"), "3456");
}

}  // namespace
}  // namespace vesk
