// Buffers: snapshots, the forwarding handle, soft-line removal with its
// cache, the best-fitting writer and propagate_expand.
#include <memory>

#include "doc.hpp"
#include "formatter/buffer.hpp"
#include "formatter/propagate_expand.hpp"
#include "formatter/remove_soft_lines_buffer.hpp"

namespace formatter_test {
namespace {

// Writes small documents into buffers and compares what arrives, printed by describe, with the
// expected text. write_all goes through the Buffer interface, so a Doc can be sent straight to a
// VecBuffer or through a RemoveSoftLinesBuffer that passes cleaned elements on to one. Shared
// lists are followed by owner count and identity, which shows whether a cut or a failure lets go
// of them and whether the cleaning reuses its results. Broken preconditions are checked by their
// message through failure_of. The propagate_expand tests work on finished documents and read the
// marks left in them.
void write_all(Buffer& buffer, const Doc& doc) {
  for (const FormatElement& element : doc) buffer.write_element(element);
}

TEST(VecBuffer, SnapshotsCutBackAndReleaseInOrder) {
  FormatState state;
  VecBuffer buffer(state);
  const Doc list = shared(cat({text("a"), text("b")}));
  write_all(buffer, cat({text("x"), text("y")}));
  // For a VecBuffer a snapshot is the number of elements written so far, here 2.
  const BufferSnapshot before = buffer.snapshot();
  write_all(buffer, cat({list, dyn("z"), list}));
  // `list` itself and the two copies in the buffer own the same interned elements.
  EXPECT_EQ(list[0].interned_owner_count(), 3u);
  // A new snapshot is built from the saved position for each restore, so `before` can serve twice.
  buffer.restore_snapshot(BufferSnapshot::position(before.unwrap_position()));
  EXPECT_EQ(describe(buffer.elements()), "'x' 'y'");
  // Cutting back has to destroy the removed elements at once. If they lingered behind the new end,
  // the count would still be 3.
  EXPECT_EQ(list[0].interned_owner_count(), 1u);
  // The same position twice, then an older one after a newer one.
  buffer.restore_snapshot(BufferSnapshot::position(before.unwrap_position()));
  write_all(buffer, text("w"));
  // Taken at position 3, behind x, y and w. Going back to 1 below leaves a buffer too short for
  // it, and restoring it must fail rather than extend the buffer.
  const BufferSnapshot newer = buffer.snapshot();
  buffer.restore_snapshot(BufferSnapshot::position(1));
  EXPECT_EQ(describe(buffer.elements()), "'x'");
  // A snapshot taken on a longer buffer.
  EXPECT_EQ(failure_of([&] { buffer.restore_snapshot(BufferSnapshot::position(newer.unwrap_position())); }),
            "Outdated snapshot. This buffer contains fewer elements than at the time the snapshot was taken.\n"
            "Make sure that you take and restore the snapshot in order and that this snapshot belongs to the "
            "current buffer.");
}

// A snapshot kind that belongs to no buffer here. Its type name is what the filter's error message
// reports.
struct OtherSnapshot final : AnySnapshot {
  static constexpr std::string_view kTypeName = "OtherSnapshot";
  std::string_view type_name() const override { return kTypeName; }
};

TEST(Buffers, SnapshotKindsAreChecked) {
  FormatState state;
  VecBuffer vec(state);
  EXPECT_EQ(failure_of([&] { vec.restore_snapshot(BufferSnapshot::any(std::make_unique<OtherSnapshot>())); }),
            "Tried to unwrap Any snapshot as a position.");
  // The filter has more to save than a position, so it accepts only an Any snapshot of its own
  // type. A bare position and a foreign type are refused with different messages.
  RemoveSoftLinesBuffer filter(vec);
  EXPECT_EQ(failure_of([&] { filter.restore_snapshot(BufferSnapshot::position(0)); }),
            "Tried to unwrap Position snapshot as Any snapshot.");
  EXPECT_EQ(failure_of([&] { filter.restore_snapshot(BufferSnapshot::any(std::make_unique<OtherSnapshot>())); }),
            "Tried to unwrap snapshot of type OtherSnapshot as RemoveSoftLinesBuffer snapshot");
}

TEST(RemoveSoftLinesBuffer, SnapshotRestoresTheInnerBufferAndTheDepth) {
  FormatState state;
  VecBuffer vec(state);
  RemoveSoftLinesBuffer filter(vec);
  write_all(filter, text("a"));
  BufferSnapshot snapshot = filter.snapshot();
  // The conditional is opened and not closed, which leaves the depth at 1 when the snapshot is
  // restored.
  write_all(filter, cat({text("b"), one(FormatElement::start_conditional_content({0, PrintMode::Expanded}))}));
  EXPECT_EQ(filter.conditional_content_depth(), 1u);
  filter.restore_snapshot(std::move(snapshot));
  // Had only the inner buffer been restored, the depth would stay at 1 and later writes would be
  // dropped as expanded content.
  EXPECT_EQ(filter.conditional_content_depth(), 0u);
  EXPECT_EQ(describe(vec.elements()), "'a'");
}

TEST(BufferRef, WriteFmtPassesTheSameReferenceOn) {
  FormatState state;
  VecBuffer vec(state);
  BufferRef handle(vec);
  // Addresses are recorded because the test is about identity: both callables must get `handle`
  // itself and not a new wrapper around it.
  std::vector<const BufferRef*> seen;
  const auto record = [&](BufferRef& f) {
    seen.push_back(&f);
    f.write_element(FormatElement::static_text("r"));
    return FormatResult();
  };
  ASSERT_TRUE(handle.write({record, record}).ok());
  EXPECT_EQ(seen, (std::vector<const BufferRef*>{&handle, &handle}));
  // The first error stops the list.
  const auto fail = [](BufferRef&) { return FormatResult(DocumentFormatError::poor_layout()); };
  // The first `record` runs, `fail` ends the list, and the second `record` is not reached. What
  // was written before the error stays, so the two r's from above become three.
  const FormatResult result = handle.write({record, fail, record});
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error().variant(), DocumentFormatError::Variant::PoorLayout);
  EXPECT_EQ(describe(vec.elements()), "'r' 'r' 'r'");
}

TEST(RemoveSoftLinesBuffer, CleaningRules) {
  struct Case {
    const char* name;
    Doc written;
    std::string expected;
  };
  // A soft line vanishes and a soft-line-or-space becomes a space, printed as _, while hard and
  // empty lines stay. Content meant for expanded mode is dropped with all it contains, even the
  // part marked for flat mode. Of a best fitting the first variant is kept, cleaned and without
  // its entry tags; the nested one has just a soft line there, so it leaves nothing.
  const Case cases[] = {
      {"lines", cat({sos(), soft(), hard(), empty_line()}), "_ hard empty"},
      {"expanded content vanishes with what it holds",
       cat({text("a"), if_breaks(cat({text("b"), if_breaks(text("c")), if_flat(text("d")), text("e")})), text("f")}),
       "'a' 'f'"},
      {"flat content loses its tags", if_flat(cat({text("a"), sos()})), "'a' _"},
      {"best fitting becomes its cleaned flat variant",
       best_fitting({cat({text("a"), sos(), best_fitting({soft(), hard()})}), hard()}), "'a' _"},
      {"shared list starting with soft lines", shared(cat({sos(), soft(), text("a")})), "[_ 'a']"},
      {"other tags pass", group(indent(text("a")), 2), "<Group#2> <Indent> 'a' </Indent> </Group>"},
  };
  for (const Case& c : cases) {
    // A new filter for each case keeps the cache and the depth of one case out of the next.
    FormatState state;
    VecBuffer vec(state);
    RemoveSoftLinesBuffer filter(vec);
    write_all(filter, c.written);
    EXPECT_EQ(describe(vec.elements()), c.expected) << c.name;
    // Each case closes the tags it opens, so a depth other than 0 would mean a start or an end was
    // missed.
    EXPECT_EQ(filter.conditional_content_depth(), 0u) << c.name;
  }
}

TEST(RemoveSoftLinesBuffer, SharedListsAreCleanedOnce) {
  FormatState state;
  VecBuffer vec(state);
  RemoveSoftLinesBuffer filter(vec);
  // `inner` changes when cleaned and `unchanged` does not. `outer` holds both, so it has to be
  // rebuilt for the sake of `inner` alone.
  const Doc inner = shared(cat({text("i"), sos()}));
  const Doc unchanged = shared(cat({text("u"), hard()}));
  const Doc outer = shared(cat({text("o"), inner, unchanged}));
  write_all(filter, cat({outer, outer, unchanged}));
  const auto written = vec.elements();
  EXPECT_EQ(describe(written), "['o' ['i' _] ['u' hard]] ['o' ['i' _] ['u' hard]] ['u' hard]");
  // The same cleaned list both times; an unchanged list is its own cleaned form.
  EXPECT_EQ(written[0].interned_identity(), written[1].interned_identity());
  // The cleaned list is a new one; the original is not edited, since other holders may share it.
  EXPECT_NE(written[0].interned_identity(), outer[0].interned_identity());
  EXPECT_EQ(written[2].interned_identity(), unchanged[0].interned_identity());
  // Inside the rebuilt `outer`, the list that needed no cleaning is still the original object and
  // not an equal copy.
  EXPECT_EQ(written[0].interned_elements()[2].interned_identity(), unchanged[0].interned_identity());
  // One entry each for `outer`, `inner` and `unchanged`. The latter is met inside `outer` and
  // again at the top level but takes a single entry.
  EXPECT_EQ(filter.cache().size(), 3u);
}

TEST(RemoveSoftLinesBuffer, MalformedBestFittingsAreRefused) {
  FormatState state;
  VecBuffer vec(state);
  RemoveSoftLinesBuffer filter(vec);
  EXPECT_EQ(failure_of([&] { write_all(filter, one(FormatElement::best_fitting(BestFittingMode::FirstLineOnly,
                                                                                entry(text("a"))))); }),
            "Requires at least the least expanded and most expanded variants");
  // Two entries satisfy the minimum tested above, so this list gets as far as the next check,
  // which fails because a text stands before the first entry tag.
  Doc list = cat({text("a"), wrap(FormatElement::start_tag(TagKind::BestFittingEntry), text("b")),
                  wrap(FormatElement::start_tag(TagKind::BestFittingEntry), text("c"))});
  EXPECT_EQ(failure_of([&] {
              write_all(filter, one(FormatElement::best_fitting(BestFittingMode::FirstLineOnly, std::move(list))));
            }),
            "Expected the most flat variant to begin with a start tag of kind BestFittingEntry");
}

TEST(WriteBestFitting, WritesOneElementOrReleasesEverything) {
  FormatState state;
  VecBuffer vec(state);
  const Doc list = shared(text("s"));
  // Writes the shared list as well, so the owner count shows later whether a variant is still
  // alive somewhere.
  const auto flat = [&](BufferRef& f) {
    f.write_element(FormatElement::static_text("a"));
    f.write_element(list[0]);
    return FormatResult();
  };
  const auto wide = [](BufferRef& f) {
    f.write_element(FormatElement::line(LineMode::Hard));
    return FormatResult();
  };
  const auto failing = [](BufferRef&) { return FormatResult(DocumentFormatError::syntax_error("bad")); };
  const FormatArgument two[] = {flat, wide};
  // Each argument is written between its own entry tags, and the whole reaches the buffer as a
  // single element.
  ASSERT_TRUE(write_best_fitting(two, BestFittingMode::EveryLine, vec).ok());
  EXPECT_EQ(describe(vec.elements()),
            "{<BestFittingEntry> 'a' ['s'] </BestFittingEntry> <BestFittingEntry> hard </BestFittingEntry>}");
  EXPECT_EQ(vec.elements()[0].best_fitting_mode(), BestFittingMode::EveryLine);

  const FormatArgument with_error[] = {flat, flat, failing};
  // Both `flat` variants have been written, each with a reference to `list`, by the time the third
  // fails. They must be released and nothing may reach `vec`; variants left behind would raise the
  // count to 4.
  const FormatResult result = write_best_fitting(with_error, BestFittingMode::FirstLineOnly, vec);
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error().to_string(), "syntax error: bad");
  EXPECT_EQ(vec.elements().size(), 1u);
  EXPECT_EQ(list[0].interned_owner_count(), 2u);  // `list` and the written best fitting

  const FormatArgument single[] = {flat};
  EXPECT_EQ(failure_of([&] { (void)write_best_fitting(single, BestFittingMode::FirstLineOnly, vec); }),
            "Requires at least the least expanded and most expanded variants");
}

TEST(PropagateExpand, MarksGroupsWhoseContentBreaks) {
  struct Case {
    const char* name;
    Doc doc;
    std::string expected;
  };
  // A break marks the groups open around it until something holds it back. Fits-expanded takes the
  // mark itself and shields its parent, while a best fitting and a best-fit-parenthesize keep the
  // break inside without a mark. A forced group counts as a break for its parent even when its
  // text has none. A group may also start inside a shared list and end outside it, and the hard
  // line behind the list still has to mark it.
  const Case cases[] = {
      {"both groups around a hard line", group(group(hard())),
       "<Group propagated> <Group propagated> hard </Group> </Group>"},
      {"a line suffix is not skipped", group(suffix(hard())),
       "<Group propagated> <LineSuffix> hard </LineSuffix> </Group>"},
      {"fits-expanded takes the break", group(wrap(FormatElement::start_fits_expanded(std::nullopt, false), hard())),
       "<Group> <FitsExpanded propagate> hard </FitsExpanded> </Group>"},
      {"a best fitting keeps its breaks", group(best_fitting({group(hard()), text("a")})),
       "<Group> {<BestFittingEntry> <Group propagated> hard </Group> </BestFittingEntry> <BestFittingEntry> 'a' "
       "</BestFittingEntry>}"
       " </Group>"},
      {"a forced group stays forced, its parent is propagated", group(group(text("a"), 0, GroupExpandMode::Forced)),
       "<Group propagated> <Group forced> 'a' </Group> </Group>"},
      {"best-fit-parenthesize keeps its content's breaks",
       group(cat({wrap(FormatElement::start_best_fit_parenthesize(std::nullopt), group(expand())), text("a")})),
       "<Group> <BestFitParenthesize> <Group propagated> expand </Group> </BestFitParenthesize> 'a' "
       "</Group>"},
      {"a multi-line text and a shared list", group(cat({dyn("a\nb"), group(shared(cat({text("x"), empty_line()})))})),
       "<Group propagated> 'a\nb' <Group propagated> ['x' empty] </Group> </Group>"},
      {"a group start inside a shared list", cat({shared(cat({one(FormatElement::start_group(
                                                                 std::nullopt, GroupExpandMode::Measure))})),
                                                   hard(), end(TagKind::Group)}),
       "[<Group propagated>] hard </Group>"},
      {"end tags with nothing open", cat({end(TagKind::Group), end(TagKind::FitsExpanded), hard()}),
       "</Group> </FitsExpanded> hard"},
  };
  for (const Case& c : cases) {
    // The marks show up in c.doc although c is const: the mode of a tag can change behind a const
    // Doc, so constness does not mean that a document stays as it was.
    propagate_expand(c.doc);
    EXPECT_EQ(describe(c.doc), c.expected) << c.name;
  }
  // The return value tells whether a break gets out of the whole document. It does for a bare hard
  // line, but not for one held back by a best fitting or by fits-expanded.
  EXPECT_TRUE(propagate_expand(hard()));
  EXPECT_FALSE(propagate_expand(best_fitting({hard(), hard()})));
  EXPECT_FALSE(propagate_expand(wrap(FormatElement::start_fits_expanded(std::nullopt, false), hard())));
}

TEST(PropagateExpand, ASharedListIsWalkedOnceAndItsResultReused) {
  // The list breaks; both places that hold it expand their group, although
  // the second place is not walked again.
  const Doc list = shared(cat({text("a"), hard()}));
  // Both groups hold the same interned list. If the second visit skipped the list without
  // recalling that it breaks, the second group would stay unmarked.
  Doc doc = cat({group(list), group(list)});
  EXPECT_TRUE(propagate_expand(doc));
  EXPECT_EQ(describe(doc), "<Group propagated> ['a' hard] </Group> <Group propagated> ['a' hard] </Group>");
}

}  // namespace
}  // namespace formatter_test
