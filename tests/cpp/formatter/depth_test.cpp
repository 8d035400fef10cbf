// Documents nest as deep as the Python they format. Every walk over nested
// groups, shared lists, best fittings and fills runs on explicit stacks:
// these documents are printed, propagated, copied, cleaned and released on
// a thread with a small stack, where a recursive walk would overflow.
#include <algorithm>

#include "../shared/small_stack.hpp"
#include "doc.hpp"
#include "formatter/element_will_break.hpp"
#include "formatter/propagate_expand.hpp"
#include "formatter/remove_soft_lines_buffer.hpp"

namespace formatter_test {
namespace {

using parser_test::run_on_small_stack;

constexpr int kGroupDepth = 100'000;
constexpr int kDepth = 10'000;

// The list of one best fitting: [<entry> first... </entry> <entry> last </entry>].
FormatElement best_fitting_of(Doc first, Doc last) {
  Doc list;
  list.push_back(FormatElement::start_tag(TagKind::BestFittingEntry));
  for (FormatElement& element : first) list.push_back(std::move(element));
  list.push_back(FormatElement::end_tag(TagKind::BestFittingEntry));
  list.push_back(FormatElement::start_tag(TagKind::BestFittingEntry));
  for (FormatElement& element : last) list.push_back(std::move(element));
  list.push_back(FormatElement::end_tag(TagKind::BestFittingEntry));
  return FormatElement::best_fitting(BestFittingMode::FirstLineOnly, std::move(list));
}

TEST(Depth, HundredThousandNestedGroups) {
  run_on_small_stack([] {
    constexpr int kDepth = kGroupDepth;
    Doc doc;
    for (int i = 0; i < kDepth; ++i) {
      doc.push_back(FormatElement::start_group(std::nullopt, GroupExpandMode::Measure));
      doc.push_back(FormatElement::static_text("x"));
      doc.push_back(FormatElement::line(LineMode::SoftOrSpace));
    }
    doc.push_back(FormatElement::line(LineMode::Hard));
    for (int i = 0; i < kDepth; ++i) doc.push_back(FormatElement::end_tag(TagKind::Group));
    EXPECT_TRUE(propagate_expand(doc));
    EXPECT_TRUE(std::all_of(doc.begin(), doc.begin() + 3 * kDepth, [](const FormatElement& e) {
      return !e.is_start_of(TagKind::Group) || e.expand_mode() == GroupExpandMode::Propagated;
    }));
    const std::string out = print(doc, 80);
    EXPECT_EQ(std::count(out.begin(), out.end(), 'x'), kDepth);
    Doc copy = copy_elements(doc);
    EXPECT_EQ(print(copy, 80), out);
  });
}

TEST(Depth, TenThousandNestedSharedLists) {
  run_on_small_stack([] {
    // ( ( ( ... x <soft-or-space> y ... ) ) ), each level a shared list.
    FormatElement chain = FormatElement::interned(cat({text("x"), sos(), text("y")}));
    for (int i = 0; i < kDepth; ++i) chain = FormatElement::interned(cat({text("("), one(chain), text(")")}));
    Doc doc = group(one(chain));
    chain = FormatElement();
    EXPECT_FALSE(element_will_break(doc));
    EXPECT_FALSE(propagate_expand(doc));
    const std::string expected = std::string(kDepth, '(') + "x y" + std::string(kDepth, ')');
    EXPECT_EQ(print(doc, 40'000), expected);
    // Cleaning rebuilds every level, since the innermost one changes.
    FormatState state;
    VecBuffer out(state);
    {
      RemoveSoftLinesBuffer filter(out);
      for (const FormatElement& element : doc) filter.write_element(element);
      EXPECT_EQ(filter.cache().size(), static_cast<size_t>(kDepth + 1));
    }
    EXPECT_EQ(print(out.elements(), 40'000), expected);
    Doc copy = copy_elements(doc);
    drop_format_elements(doc);
    EXPECT_EQ(print(copy, 40'000), expected);
  });  // the last owners release the chain here
}

TEST(Depth, TenThousandNestedBestFittings) {
  run_on_small_stack([] {
    FormatElement nested = best_fitting_of(text("a"), text("b"));
    for (int i = 1; i < kDepth; ++i) {
      Doc first = text("a");
      first.push_back(std::move(nested));  // moved, not copied: building stays linear
      nested = best_fitting_of(std::move(first), text("b"));
    }
    Doc doc = one(std::move(nested));
    EXPECT_FALSE(element_will_break(doc));
    propagate_expand(doc);
    // Wide enough for the flat variants all the way down.
    EXPECT_EQ(print(doc, 20'000), std::string(kDepth, 'a'));
    EXPECT_EQ(print(doc, 80), "b");
    const Doc copy = copy_elements(doc);
    EXPECT_EQ(print(copy, 20'000), std::string(kDepth, 'a'));
    FormatState state;
    VecBuffer out(state);
    RemoveSoftLinesBuffer filter(out);
    filter.write_element(doc[0]);
    EXPECT_EQ(out.elements().size(), static_cast<size_t>(kDepth));
  });
}

TEST(Depth, TenThousandNestedFills) {
  run_on_small_stack([] {
    // fill(item: "a" fill(...), separator, item: "b"), nested in the first item.
    Doc doc;
    for (int i = 0; i < kDepth; ++i) {
      doc.push_back(FormatElement::start_tag(TagKind::Fill));
      doc.push_back(FormatElement::start_tag(TagKind::Entry));
      doc.push_back(FormatElement::static_text("a"));
    }
    for (int i = 0; i < kDepth; ++i) {
      doc.push_back(FormatElement::end_tag(TagKind::Entry));
      const Doc rest = cat({entry(sos()), entry(text("b"))});
      doc.insert(doc.end(), rest.begin(), rest.end());
      doc.push_back(FormatElement::end_tag(TagKind::Fill));
    }
    const std::string out = print(doc, 80);
    EXPECT_EQ(std::count(out.begin(), out.end(), 'a'), kDepth);
    EXPECT_EQ(std::count(out.begin(), out.end(), 'b'), kDepth);
  });
}

}  // namespace
}  // namespace formatter_test
