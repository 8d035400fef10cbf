// The builders: the exact elements each one writes, and the interning and
// memoizing ones.
#include "doc.hpp"
#include "formatter/builders.hpp"
#include "formatter/element_will_break.hpp"

namespace formatter_test {
namespace {

namespace b = vesk::formatter;

// What `argument` writes into a fresh buffer.
std::string written(FormatArgument argument, std::string_view source = {}) {
  // A fresh state and buffer for every call, so nothing from one table row can reach the next. A
  // format error comes back as text, "error: ...", and shows up in the comparison; an
  // InternalFailure is not caught here and goes on to the caller.
  FormatState state(source, 4);
  VecBuffer buffer(state);
  const FormatResult result = buffer.write({argument});
  if (!result) return "error: " + result.error().to_string();
  return describe(buffer.elements());
}

TEST(Builders, EachWritesItsElements) {
  // describe prints an id only on a Group start tag, so 5 appears as "#5" in one row. The rows for
  // other tags that take the id show just their kind, plus the mode for conditional content.
  const GroupId id(5);
  const auto x = b::static_text("x");
  struct Case {
    std::string actual;
    std::string expected;
  };
  const Case cases[] = {
      {written(b::space()), "_"},
      {written(b::soft_line_break()), "soft"},
      {written(b::soft_line_break_or_space()), "sos"},
      {written(b::hard_line_break()), "hard"},
      {written(b::empty_line()), "empty"},
      {written(b::expand_parent()), "expand"},
      {written(b::line_suffix_boundary()), "boundary"},
      {written(b::source_text_slice(TextRange(TextSize(1), TextSize(3))), "abcd"), "slice(1..3)"},
      {written(b::group(x)), "<Group> 'x' </Group>"},
      {written(b::group(x, id, true)), "<Group#5 forced> 'x' </Group>"},
      {written(b::conditional_group(x, GroupCondition{5, PrintMode::Expanded})),
       "<ConditionalGroup> 'x' </ConditionalGroup>"},
      {written(b::if_group_breaks(x, id)), "<ConditionalContent expanded> 'x' </ConditionalContent>"},
      {written(b::if_group_fits_on_line(x)), "<ConditionalContent flat> 'x' </ConditionalContent>"},
      {written(b::indent(x)), "<Indent> 'x' </Indent>"},
      {written(b::indent_if_group_breaks(x, id)), "<IndentIfGroupBreaks> 'x' </IndentIfGroupBreaks>"},
      {written(b::fits_expanded(x, std::nullopt, true)), "<FitsExpanded propagate> 'x' </FitsExpanded>"},
      {written(b::line_suffix(x, 3)), "<LineSuffix> 'x' </LineSuffix>"},
      {written(b::best_fit_parenthesize(x, id)), "<BestFitParenthesize> 'x' </BestFitParenthesize>"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.actual, c.expected);

  // Five bytes of source: "a", "b" and one three-byte character. The range 0..5 covers them all,
  // and the width of 4 shows that columns are counted, not bytes.
  FormatState state("ab\xe4\xb8\xad", 4);
  VecBuffer buffer(state);
  ASSERT_TRUE(buffer.write({b::source_text_slice(TextRange(TextSize(0), TextSize(5)))}).ok());
  EXPECT_EQ(buffer.elements()[0].text_width().width(), 4u);  // "ab" and one wide character
  // The source here is just "ab", so an end of 9 is past its length of 2. This is thrown as an
  // InternalFailure, not returned as a format error, which is why failure_of has to catch it.
  EXPECT_EQ(failure_of([] { (void)written(b::source_text_slice(TextRange(TextSize(0), TextSize(9))), "ab"); }),
            "Range end 9 out of bounds 2.");
}

TEST(Builders, SourcePositionSkipsARepeatOfTheLastElement) {
  const auto at = [](uint32_t offset) { return b::source_position(TextSize(offset)); };
  // Only the element directly before counts. The second 3 follows a 3 and is dropped, while the
  // last 4 is written again because a space stands between it and the earlier 4.
  EXPECT_EQ(written([&](BufferRef& f) { return f.write({at(3), at(3), at(4), b::space(), at(4)}); }),
            "@3 @4 _ @4");
}

TEST(Builders, InternedGivesNothingOneElementOrASharedList) {
  FormatState state;
  VecBuffer buffer(state);
  const auto empty = [](BufferRef&) { return FormatResult(); };
  // Content that writes nothing is a success holding an empty optional, which callers must tell
  // apart from an error.
  EXPECT_FALSE(b::interned(buffer, empty).value().has_value());
  const auto single = b::static_text("a");
  // A lone element is handed back as it is. The missing brackets in the expected text show that no
  // shared list was made around it.
  EXPECT_EQ(describe(one(*b::interned(buffer, single).value())), "'a'");
  const auto pair = [](BufferRef& f) { return f.write({b::static_text("a"), b::space()}); };
  EXPECT_EQ(describe(one(*b::interned(buffer, pair).value())), "['a' _]");
  const auto failing = [](BufferRef&) { return FormatResult(DocumentFormatError::poor_layout()); };
  EXPECT_FALSE(b::interned(buffer, failing).ok());
}

TEST(Builders, MemoizedComputesOnceAndSharesTheResult) {
  int runs = 0;
  // The hard line gives inspect something to find, and two elements rather than one make the memo
  // a shared list instead of a bare element.
  const auto content = [&runs](BufferRef& f) {
    ++runs;
    return f.write({b::static_text("a"), b::hard_line_break()});
  };
  const auto memo = b::memoized(content);
  FormatState state;
  VecBuffer buffer(state);
  // Inspecting before the first write is what runs the content. Both later writes must reuse that
  // result, so runs stays at 1 over three uses.
  const auto inspected = memo.inspect(buffer);
  ASSERT_TRUE(inspected.ok());
  EXPECT_TRUE(element_will_break(inspected.value()));
  ASSERT_TRUE(buffer.write({memo, memo}).ok());
  EXPECT_EQ(runs, 1);
  EXPECT_EQ(describe(buffer.elements()), "['a' hard] ['a' hard]");
  // Two separate lists with equal content would print the same text, so the identities are
  // compared as well.
  EXPECT_EQ(buffer.elements()[0].interned_identity(), buffer.elements()[1].interned_identity());
}

TEST(Builders, MemoizedKeepsItsErrorAndRefusesReentry) {
  int runs = 0;
  const auto failing = [&runs](BufferRef&) {
    ++runs;
    return FormatResult(DocumentFormatError::syntax_error("once"));
  };
  const auto memo = b::memoized(failing);
  FormatState state;
  VecBuffer buffer(state);
  EXPECT_EQ(buffer.write({memo}).error().to_string(), "syntax error: once");
  EXPECT_EQ(buffer.write({memo}).error().to_string(), "syntax error: once");
  // The failure is remembered like a result: the second write repeats the same error without
  // running the content again.
  EXPECT_EQ(runs, 1);

  // The content has to name the memo that contains it, which does not exist yet when the lambda is
  // written. The lambda therefore reads a pointer through holder, and std::function gives the memo
  // a type that can be spelled out here.
  struct SelfReferring {
    const b::Memoized<std::function<FormatResult(BufferRef&)>>* self = nullptr;
  } holder;
  const b::Memoized<std::function<FormatResult(BufferRef&)>> reentrant(
      [&holder](BufferRef& f) { return f.write({*holder.self}); });
  // Must come before the first write, since the content dereferences this pointer when it runs.
  holder.self = &reentrant;
  // Writing the memo starts its content, which writes the same memo before the first run has
  // finished. That is refused with a failure instead of recursing without end.
  EXPECT_EQ(failure_of([&] { (void)buffer.write({reentrant}); }), "reentrant init");
}

TEST(Builders, BestFittingNeedsTwoVariants) {
  const auto a = b::static_text("a");
  const auto hard = b::hard_line_break();
  // Ordered from the least to the most expanded; each one is wrapped in an entry of its own.
  const FormatArgument variants[] = {a, hard};
  EXPECT_EQ(written(b::best_fitting(variants)),
            "{<BestFittingEntry> 'a' </BestFittingEntry> <BestFittingEntry> hard </BestFittingEntry>}");
  // The same array cut to its first variant, one short of the required two.
  EXPECT_EQ(failure_of([&] { (void)written(b::best_fitting(std::span(variants, 1))); }),
            "Requires at least the least expanded and most expanded variants");
}

}  // namespace
}  // namespace formatter_test
