// The soft-line cache is keyed by a shared list's address and length. If it
// did not own its key lists, a list released after cleaning could free its
// address for the next list of the same length, and the cache would hand
// out the first list's cleaned copy for the second: one expression's text
// printed in place of another's. The loop below cleans, releases and
// re-creates same-length lists, which is exactly when the allocator reuses
// an address.
#include <cstdio>

#include "doc.hpp"
#include "formatter/propagate_expand.hpp"
#include "formatter/remove_soft_lines_buffer.hpp"

namespace formatter_test {
namespace {

TEST(SoftLineCache, EachListPrintsItsOwnText) {
  constexpr int kLists = 2000;
  FormatState state;
  VecBuffer out(state);
  RemoveSoftLinesBuffer filter(out);
  std::vector<std::string> texts;
  std::string expected;
  for (int i = 0; i < kLists; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "text%05d", i);
    texts.emplace_back(name);
    {
      const FormatElement list = FormatElement::interned(cat({dyn(texts.back()), sos(), text("x")}));
      filter.write_element(list);
    }  // the writer's owner is gone; only the cache may keep the list
    filter.write_element(FormatElement::line(LineMode::Hard));
    expected += texts.back() + " x\n";
  }
  // Every key list stayed alive, so every key is distinct.
  EXPECT_EQ(filter.cache().size(), static_cast<size_t>(kLists));
  std::vector<FormatElement> document = out.take_elements();
  propagate_expand(document);
  EXPECT_EQ(print(document, 80), expected);
}

}  // namespace
}  // namespace formatter_test
