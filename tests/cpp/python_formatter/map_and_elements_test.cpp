// The comments map's in-order and out-of-order entries, its release when a
// run fails, and the elements the entry and the comment writers produce
// (source positions, line suffixes, the closing line break).
#include <gtest/gtest.h>

#include "formatter_test_support.hpp"
#include "python_ast/nodes.hpp"
#include "python_formatter/comments/format_comments.hpp"

namespace python_formatter_test {
namespace {

using namespace vesk::python_ast;  // NOLINT: node records
using vesk::formatter::ElementKind;
using vesk::formatter::FormatElement;
using vesk::formatter::LineMode;
using vesk::formatter::TagKind;

// Builds a synthetic comment whose range follows from its ordinal: `comment(2)` covers 20..23.
// Ranges of different ordinals never overlap, and the ordinal alone is enough to recognise an
// entry when it is read back.
pf::SourceComment comment(uint32_t ordinal) {
  return {TextRange(TextSize(ordinal * 10), TextSize(ordinal * 10 + 3)), ordinal, false, false,
          pf::CommentLinePosition::OwnLine};
}

// Reduces a list to its ordinals in stored order, so one comparison checks both which comments are
// present and their sequence.
std::vector<uint32_t> ordinals(pf::CommentList list) {
  std::vector<uint32_t> out;
  for (const pf::SourceComment& c : list) out.push_back(c.ordinal);
  return out;
}

// A node's entry counts as in order while its pushes go leading, dangling, trailing and no other
// node's push comes between them. The maps below keep that order or break it in different ways,
// and the lists must read back correctly either way.
TEST(CommentsMap, InOrderAndOutOfOrderEntries) {
  // Two nodes of the same kind and content, so their keys can differ by address alone. The refs
  // point at these locals, which therefore have to outlive the maps' use of them.
  const StmtPass a_node{};
  const StmtPass b_node{};
  const PythonNodeRef a = PythonNodeRef::of(a_node);
  const PythonNodeRef b = PythonNodeRef::of(b_node);
  using V = std::vector<uint32_t>;

  pf::CommentsMap leading_only;
  leading_only.push_leading(a, comment(0));
  leading_only.push_leading(a, comment(1));
  EXPECT_TRUE(leading_only.is_in_order(a));
  EXPECT_EQ(ordinals(leading_only.leading(a)), (V{0, 1}));
  EXPECT_TRUE(leading_only.dangling(a).empty());
  EXPECT_TRUE(leading_only.trailing(a).empty());
  // An empty list of an in-order entry still has a position: dangling begins right behind the two
  // leading comments. The sides are neighbouring slices of one storage, not separate containers.
  EXPECT_EQ(leading_only.dangling(a).data(), leading_only.leading(a).data() + 2);

  pf::CommentsMap all_sides;
  all_sides.push_leading(a, comment(0));
  all_sides.push_dangling(a, comment(1));
  all_sides.push_dangling(a, comment(2));
  all_sides.push_trailing(a, comment(3));
  all_sides.push_trailing(a, comment(4));
  EXPECT_TRUE(all_sides.is_in_order(a));
  EXPECT_EQ(ordinals(all_sides.leading(a)), (V{0}));
  EXPECT_EQ(ordinals(all_sides.dangling(a)), (V{1, 2}));
  EXPECT_EQ(ordinals(all_sides.trailing(a)), (V{3, 4}));

  // The push for `b` lands between two pushes for `a`. That puts `a` out of order, while `b`, with
  // its single comment, stays in order. Reading `a` must still give 0 then 2, without the 1 that
  // belongs to `b`.
  pf::CommentsMap interleaved;
  interleaved.push_leading(a, comment(0));
  interleaved.push_trailing(b, comment(1));
  interleaved.push_leading(a, comment(2));
  EXPECT_FALSE(interleaved.is_in_order(a));
  EXPECT_TRUE(interleaved.is_in_order(b));
  EXPECT_EQ(ordinals(interleaved.leading(a)), (V{0, 2}));
  EXPECT_EQ(ordinals(interleaved.trailing(b)), (V{1}));

  // Here one node alone breaks the order by going back to dangling after trailing. Comment 2 has
  // to join comment 0 in the dangling list and must not show up behind comment 1 in the trailing
  // one.
  pf::CommentsMap dangling_after_trailing;
  dangling_after_trailing.push_dangling(a, comment(0));
  dangling_after_trailing.push_trailing(a, comment(1));
  dangling_after_trailing.push_dangling(a, comment(2));
  EXPECT_FALSE(dangling_after_trailing.is_in_order(a));
  EXPECT_EQ(ordinals(dangling_after_trailing.dangling(a)), (V{0, 2}));
  EXPECT_EQ(ordinals(dangling_after_trailing.trailing(a)), (V{1}));

  pf::CommentsMap trailing_then_leading;
  trailing_then_leading.push_trailing(a, comment(0));
  trailing_then_leading.push_leading(a, comment(1));
  EXPECT_EQ(ordinals(trailing_then_leading.leading(a)), (V{1}));
  EXPECT_EQ(ordinals(trailing_then_leading.trailing(a)), (V{0}));

  const StmtBreak other{};
  // A node that was never pushed has no entry, and the none ref may be looked up too: it yields
  // three empty lists.
  EXPECT_FALSE(interleaved.has_entry(PythonNodeRef::of(other)));
  const pf::LeadingDanglingTrailing none = interleaved.leading_dangling_trailing(PythonNodeRef::none());
  EXPECT_TRUE(none.leading.empty() && none.dangling.empty() && none.trailing.empty());

  // Same address, another kind: another key.
  EXPECT_TRUE(all_sides.leading(PythonNodeRef{PythonNodeKind::StmtBreak, &a_node}).empty());
}

// A source with brackets and a comma but no comment: nothing is placed, so the map has no entries
// and the placement log stays empty.
TEST(CommentsMap, RootWithoutCommentsGivesAnEmptyMap) {
  const auto parsed = parse("x = [1, 2]\n");
  EXPECT_EQ(parsed->comments->entry_count(), 0u);
  EXPECT_TRUE(parsed->log.empty());
}

TEST(CommentsMap, ReleasedWhenARunFails) {
  const auto parsed = parse("import os  # c\n");
  // A comment range that does not start at "#": the writer's syntax error.
  pf::CommentsMap map;
  // 0..6 is the word `import`, so the comment writer finds `i` where it expects `#`. The entry
  // hangs on the import statement, which makes the run reach it while formatting that statement.
  map.push_trailing(PythonNodeRef::from_stmt(parsed->module().body[0]),
                    {TextRange(TextSize(0), TextSize(6)), 0, false, false, pf::CommentLinePosition::EndOfLine});
  pf::SharedCommentsMap shared = pf::SharedCommentsMap::make(std::move(map));
  pf::PythonFormatContext context = parsed->context({});
  context.comments = shared;
  // One reference is `shared` and the other is the context's. The context is moved into the run
  // below, so the run decides when the second one goes away.
  EXPECT_EQ(shared.strong_count(), 2u);
  const pf::FormatModuleResult failed = pf::format_python_module(std::move(context), parsed->tree.syntax);
  ASSERT_FALSE(failed.ok());
  EXPECT_EQ(failed.error().to_string(), "syntax error: Didn't find expected comment token `#`");
  // The count returns to one only if the failed run let go of its context; an error result that
  // kept it would leave two.
  EXPECT_EQ(shared.strong_count(), 1u);

  // A document holds the context's reference until it is dropped.
  {
    const pf::FormatModuleResult document = pf::format_python_module(parsed->context({}), parsed->tree.syntax);
    ASSERT_TRUE(document.ok());
    // The two holders are `parsed` and the finished document. Leaving the scope destroys the
    // document and brings the count back to one.
    EXPECT_EQ(parsed->comments.strong_count(), 2u);
  }
  EXPECT_EQ(parsed->comments.strong_count(), 1u);
}

// Formats a source and moves the elements out of the document. A failed run is reported here and
// yields an empty vector, because EXPECT does not stop the test.
std::vector<FormatElement> elements_of(std::string_view source, const pf::PythonFormatOptions& options,
                                       pp::Mode mode = pp::Mode::Module) {
  const auto parsed = parse(source, {}, mode);
  pf::FormatModuleResult document = pf::format_python_module(parsed->context(options), parsed->tree.syntax);
  EXPECT_TRUE(document.ok());
  return document.ok() ? std::move(document.value().elements) : std::vector<FormatElement>();
}

// Keeps the raw offsets of the source position elements in output order and skips every other
// element.
std::vector<uint32_t> positions(const std::vector<FormatElement>& elements) {
  std::vector<uint32_t> out;
  for (const FormatElement& e : elements) {
    if (e.is(ElementKind::SourcePosition)) out.push_back(e.source_position().raw);
  }
  return out;
}

TEST(Elements, SourcePositions) {
  pf::PythonFormatOptions map_on;
  map_on.source_map_generation = true;
  // Module start (the first statement's start is the same offset), each
  // statement's end and the next start, the comment's ends, module end.
  const std::vector<FormatElement> module = elements_of("import os\n# c\npass\n", map_on);
  // `import os` is 0..9, the comment 10..13, `pass` 14..18, and the text ends at 19. Offset 0
  // appears once although both the module and its first statement start there.
  EXPECT_EQ(positions(module), (std::vector<uint32_t>{0, 9, 10, 13, 14, 18, 19}));
  // The closing hard line break is second to last because the module's end position, 19, is
  // written after it. With positions switched off, as in the next case, the break is the last
  // element.
  EXPECT_TRUE(module[module.size() - 2].is(ElementKind::Line));
  EXPECT_EQ(module[module.size() - 2].line_mode(), LineMode::Hard);

  const std::vector<FormatElement> plain = elements_of("import os\n", {});
  EXPECT_TRUE(positions(plain).empty());
  ASSERT_FALSE(plain.empty());
  EXPECT_EQ(plain.back().line_mode(), LineMode::Hard);

  // An expression root: no positions and no closing line break.
  const std::vector<FormatElement> expression = elements_of("a + b", map_on, pp::Mode::Expression);
  EXPECT_TRUE(positions(expression).empty());
  ASSERT_FALSE(expression.empty());
  EXPECT_FALSE(expression.back().is(ElementKind::Line));
}

TEST(Elements, TrailingCommentsAfterAnOwnLineOneGoInWidthZeroSuffixes) {
  const std::vector<FormatElement> elements = elements_of("import os  # a\n# b\n", {});
  std::vector<uint32_t> suffix_widths;
  for (const FormatElement& e : elements) {
    if (e.is_start_of(TagKind::LineSuffix)) suffix_widths.push_back(e.reserved_width());
  }
  // The 5 matches the two spaces and three characters of `  # a`. The comment `# b` stands on its
  // own line but trails the import, as no statement follows it, and its suffix reserves no width.
  EXPECT_EQ(suffix_widths, (std::vector<uint32_t>{5, 0}));
}

TEST(Elements, CommentsAreWrittenOnce) {
  const auto parsed = parse("# a\n# b\nx = 1\n");
  pf::PythonFormatState state(parsed->context({}));
  vesk::formatter::VecBuffer buffer(state);
  vesk::formatter::BufferRef f(buffer);
  // The list is taken before anything is written. The `written` flags checked at the end are read
  // through it, so the writers must mark the map's own entries, not copies.
  const pf::CommentList leading = parsed->comments->leading(PythonNodeRef::from_stmt(parsed->module().body[0]));
  ASSERT_EQ(leading.size(), 2u);
  ASSERT_TRUE(pf::format_leading_comments(f, leading).ok());
  const size_t once = buffer.elements().size();
  // Both repeated calls succeed without adding an element, since the writers skip comments already
  // marked as written. That holds across writers too: the trailing one skips what the leading one
  // wrote.
  ASSERT_TRUE(pf::format_leading_comments(f, leading).ok());
  ASSERT_TRUE(pf::format_trailing_comments(f, leading).ok());
  EXPECT_EQ(buffer.elements().size(), once);
  EXPECT_TRUE(leading[0].written && leading[1].written);
}

}  // namespace
}  // namespace python_formatter_test
