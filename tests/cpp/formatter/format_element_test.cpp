// The element model: text widths, tags, ownership of shared and
// best-fitting lists, the forced-break test, source slices and group ids.
#include "doc.hpp"
#include "formatter/element_will_break.hpp"
#include "formatter/format_state.hpp"
#include "formatter/source_code.hpp"

namespace formatter_test {
namespace {

// The raw value is the width plus one, which keeps 0 free to mean multi-line. For "a\tb" the width
// is 1 + 4 + 1 = 6, so raw is 7; the two ideographs give 2 + 2 = 4, so raw is 5.
TEST(FormatElement, TextWidths) {
  struct Case {
    std::string_view text;
    uint32_t raw;
  };
  const Case cases[] = {
      {"", 1},                          // width 0
      {"abc", 4},                       // printable ASCII counts 1
      {"a\tb", 7},                      // a tab counts the indent width (4)
      {"a\nb", 0},                      // a line feed: multi-line
      {"ab\r", 3},                      // a carriage return counts 0
      {"\x01\x7f", 1},                  // controls and DEL count 0
      {"\xe4\xb8\xad\xe6\x96\x87", 5},  // two CJK ideographs count 2 each
      {"x\xe4\xb8\xad\n", 0},           // the line feed wins after the fast path
  };
  for (const Case& c : cases) EXPECT_EQ(text_width_of(c.text, 4).raw(), c.raw) << c.text;
  // Adding one to the largest width would wrap to 0 and turn a very wide text into a multi-line
  // one.
  EXPECT_EQ(TextWidth::of_width(UINT32_MAX).raw(), UINT32_MAX);  // saturates
  EXPECT_EQ(TextWidth::of_width(7).width(), 7u);
  // A multi-line text reads as width 0, just like an empty one, so width() alone cannot tell them
  // apart; raw() can, with 0 against 1.
  EXPECT_EQ(TextWidth::multiline().width(), 0u);
}

TEST(FormatElement, TagNumbersAndPayloads) {
  // A kind k takes two numbers, 2k for its start tag and 2k + 1 for its end tag. Fill starts at 14
  // and so ends at 15; Group starts at 6 and ends at 7. Reordering or inserting kinds shifts these
  // numbers.
  for (int k = 0; k < kTagKindCount; ++k) {
    const auto kind = static_cast<TagKind>(k);
    EXPECT_EQ(FormatElement::end_tag(kind).tag_number(), 2 * k + 1);
    EXPECT_TRUE(FormatElement::end_tag(kind).is_end_of(kind));
  }
  EXPECT_EQ(FormatElement::start_tag(TagKind::Fill).tag_number(), 14);
  EXPECT_EQ(FormatElement::start_group(GroupId(3), GroupExpandMode::Forced).tag_number(), 6);
  EXPECT_EQ(tag_kind_name(TagKind::IndentIfGroupBreaks), "IndentIfGroupBreaks");
  EXPECT_EQ(tag_kind_name(TagKind::BestFitParenthesize), "BestFitParenthesize");

  const FormatElement fits = FormatElement::start_fits_expanded(std::nullopt, false);
  EXPECT_FALSE(fits.fits_expanded_condition().has_value());
  EXPECT_FALSE(fits.propagate_expand());
  fits.set_propagate_expand();  // writable through a const reference
  EXPECT_TRUE(fits.propagate_expand());
  const FormatElement conditional = FormatElement::start_fits_expanded(GroupCondition{7, PrintMode::Expanded}, true);
  EXPECT_EQ(conditional.fits_expanded_condition(), (GroupCondition{7, PrintMode::Expanded}));

  const FormatElement verbatim = FormatElement::start_verbatim(VerbatimReason::Copied, TextSize(12));
  EXPECT_EQ(verbatim.verbatim_reason(), VerbatimReason::Copied);
  EXPECT_EQ(verbatim.verbatim_length(), TextSize(12));
  // This label needs more than 32 bits, so a payload that kept just the lower half would fail
  // here.
  EXPECT_EQ(FormatElement::start_labelled(0x1234567890ull).label(), 0x1234567890ull);
  const FormatElement slice =
      FormatElement::source_code_slice(TextRange(TextSize(3), TextSize(9)), TextWidth::of_width(6));
  EXPECT_EQ(slice.slice_range(), TextRange(TextSize(3), TextSize(9)));
  EXPECT_EQ(slice.text_width().width(), 6u);
}

TEST(FormatElement, ContractViolationsThrow) {
  // The two texts break the rule in different ways: this one has bytes outside ASCII, the next is
  // plain ASCII but holds a line feed.
  EXPECT_EQ(failure_of([] { FormatElement::static_text("caf\xc3\xa9"); }),
            "a static text must be ASCII without a line feed");
  EXPECT_EQ(failure_of([] { FormatElement::static_text("a\nb"); }), "a static text must be ASCII without a line feed");
  // A raw id of 0 stands for "no group" in elements and conditions, so a real id must not take
  // that value.
  EXPECT_EQ(failure_of([] { GroupId(0); }), "a group id is never 0");
  // Accessors check the kind before they read the payload, so asking a space for its text throws
  // instead of returning unrelated data.
  EXPECT_EQ(failure_of([] { FormatElement::space().text(); }), "format element read as another kind");
  EXPECT_EQ(failure_of([] { FormatElement::start_align(0); }), "an alignment is never 0");
}

TEST(FormatElement, SharedListsAreReleasedOnceWhateverTheOrder) {
  // Three owners can be released in 3! = 6 orders, and each pass tries one of them on a new list.
  for (int order = 0; order < 6; ++order) {
    // The elements sit behind unique_ptr so that each owner can be destroyed at a chosen moment
    // rather than in scope order.
    auto original = std::make_unique<FormatElement>(FormatElement::interned(cat({dyn("a"), dyn("b")})));
    // Copying a shared element copies no list; it adds an owner. After this copy and the next the
    // count is 3 and the identity is unchanged.
    auto first = std::make_unique<FormatElement>(*original);
    auto second = std::make_unique<FormatElement>(*first);
    EXPECT_EQ(original->interned_identity(), second->interned_identity());
    EXPECT_EQ(original->interned_owner_count(), 3u);
    std::unique_ptr<FormatElement>* all[3] = {&original, &first, &second};
    // In each row the first two numbers are released and the third names the survivor. Row {1, 2,
    // 0} drops both copies and keeps the original.
    const int permutations[6][3] = {{0, 1, 2}, {0, 2, 1}, {1, 0, 2}, {1, 2, 0}, {2, 0, 1}, {2, 1, 0}};
    // Two releases leave a working list; ASan reports a double release.
    all[permutations[order][0]]->reset();
    all[permutations[order][1]]->reset();
    // Reading a text through the survivor shows that the list's content outlived the other two
    // owners; the survivor itself goes at the end of the pass.
    const FormatElement& last = **all[permutations[order][2]];
    EXPECT_EQ(last.interned_owner_count(), 1u);
    EXPECT_EQ(last.interned_elements()[1].text(), "b");
  }
}

TEST(FormatElement, CopyDuplicatesOwnedListsAndSharesSharedOnes) {
  const Doc inner = shared(dyn("s"));
  const Doc doc = cat({best_fitting({cat({dyn("flat"), inner}), cat({dyn("wide"), inner})}), dyn("t")});
  // The best fitting and the dynamic text each own their storage, so the copy must hold different
  // addresses with equal content. The shared list in the variants just gains owners.
  Doc copy = copy_elements(doc);
  ASSERT_EQ(copy.size(), 2u);
  EXPECT_NE(copy[0].best_fitting_list().data(), doc[0].best_fitting_list().data());
  EXPECT_EQ(copy[0].best_fitting_list().size(), doc[0].best_fitting_list().size());
  EXPECT_NE(copy[1].text().data(), doc[1].text().data());
  EXPECT_EQ(copy[1].text(), "t");
  // The shared list inside both variants: the original, `inner` and the copy.
  EXPECT_EQ(inner[0].interned_owner_count(), 5u);
  // Dropping the copy gives back its two references and leaves 3. It must not touch the list that
  // inner and doc still use.
  drop_format_elements(copy);
  EXPECT_EQ(inner[0].interned_owner_count(), 3u);
}

TEST(FormatElement, WillBreak) {
  struct Case {
    const char* name;
    Doc doc;
    bool breaks;
  };
  // Content inside a line suffix or fits-expanded is skipped. A forced or propagated group answers
  // from its mode alone, even when empty, while a measured group is judged by its content. Of a
  // best fitting only the first variant counts, and an end tag with no open start is passed over.
  const Case cases[] = {
      {"hard line inside a line suffix", suffix(hard()), false},
      {"the same hard line outside", cat({suffix(text("x")), hard()}), true},
      {"empty line", empty_line(), true},
      {"soft lines", cat({soft(), sos(), text("a")}), false},
      {"expand parent", expand(), true},
      {"multi-line text", dyn("a\nb"), true},
      {"inside fits-expanded", wrap(FormatElement::start_fits_expanded(std::nullopt, false), hard()), false},
      {"forced group, content not read", group(text("a"), 0, GroupExpandMode::Forced), true},
      {"propagated group", group({}, 0, GroupExpandMode::Propagated), true},
      {"measured group, content breaks", group(cat({text("a"), hard()})), true},
      {"measured group, flat content", group(sos()), false},
      {"shared list that breaks", shared(shared(hard())), true},
      {"first variant breaks", best_fitting({hard(), text("a")}), true},
      {"only the last variant breaks", best_fitting({text("a"), hard()}), false},
      {"end tag with nothing open", cat({end(TagKind::LineSuffix), hard()}), true},
  };
  for (const Case& c : cases) EXPECT_EQ(element_will_break(c.doc), c.breaks) << c.name;
  // This list holds a single entry. Building the element and walking it both happen inside
  // failure_of, so the failure is caught whichever of the two raises it.
  EXPECT_EQ(failure_of([] { element_will_break(one(FormatElement::best_fitting(BestFittingMode::EveryLine,
                                                                               entry(text("a"))))); }),
            "Requires at least the least expanded and most expanded variants");
}

TEST(FormatElement, WillBreakWalksARepeatedSharedListOnce) {
  // Each level holds the level below twice (once per variant), so a walk
  // without memory would visit 2^60 lists.
  Doc level = shared(text("x"));
  // Sixty rounds on top of the innermost list make 61 distinct shared lists, which is all that a
  // walk with memory has to read. Building stays cheap too, because copying level adds an owner
  // and not a new list.
  for (int i = 0; i < 60; ++i) {
    level = shared(cat({level, best_fitting({level, level}), level}));
  }
  EXPECT_FALSE(element_will_break(level));
}

TEST(FormatElement, GroupIdsComeFromTheStateCounter) {
  FormatState state;
  EXPECT_EQ(state.new_group_id().value(), 1u);
  EXPECT_EQ(state.new_group_id().value(), 2u);
  // The third argument is the next id to hand out. The largest value is still given; the call
  // after it fails rather than wrapping to 0, which is not a valid id.
  FormatState nearly_full({}, 2, UINT32_MAX);
  EXPECT_EQ(nearly_full.new_group_id().value(), UINT32_MAX);
  EXPECT_EQ(failure_of([&] { nearly_full.new_group_id(); }), "Group ID counter overflowed");
}

TEST(FormatElement, SourceSlices) {
  // The source is 4 bytes long: "a" at 0, the two-byte character at 1 and 2, and "z" at 3. Offset
  // 2 therefore falls inside a character, and both ends of a range are checked for that.
  const SourceCode source("a\xc3\xa9z");  // 'é' is bytes 1..3
  const auto range = [](uint32_t start, uint32_t end) { return TextRange(TextSize(start), TextSize(end)); };
  EXPECT_EQ(source.slice(range(0, 4)), range(0, 4));  // the end at the source length
  EXPECT_EQ(source.slice(range(4, 4)), range(4, 4));  // empty, at the end
  EXPECT_EQ(failure_of([&] { source.slice(range(0, 5)); }), "Range end 5 out of bounds 4.");
  EXPECT_EQ(failure_of([&] { source.slice(range(2, 4)); }), "The range start position 2 is not a char boundary.");
  EXPECT_EQ(failure_of([&] { source.slice(range(0, 2)); }), "The range end position 2 is not a char boundary.");
  EXPECT_EQ(SourceCodeSlice::text(range(1, 3), source.text()), "\xc3\xa9");
  // A range carries no link to its source, so the bounds are checked again when the text is read;
  // 9 is past the 4 bytes here.
  EXPECT_EQ(failure_of([&] { SourceCodeSlice::text(range(0, 9), source.text()); }),
            "The range of this slice is out of bounds. Did you provide the correct source code for this slice?");
}

}  // namespace
}  // namespace formatter_test
