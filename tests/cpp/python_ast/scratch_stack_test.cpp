// The scratch stack of nested lists: short lists are copied into the arena,
// long ones handed over with the stack's block, and either way every list
// and every enclosing list keeps its elements in order.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "python_ast/arena.hpp"

namespace vesk::python_ast {
namespace {

struct Item {
  uint64_t value;
  uint64_t pad[9];  // 80 bytes, as an expression
};

constexpr size_t kLong = ScratchStack<Item>::kHandOverBytes / sizeof(Item) + 1;

void push_run(ScratchStack<Item>& stack, uint64_t first, size_t count) {
  for (size_t i = 0; i < count; ++i) stack.push_back(Item{first + i, {}});
}

void expect_run(const NodeList<Item>& list, uint64_t first, size_t count) {
  ASSERT_EQ(list.size(), count);
  for (size_t i = 0; i < count; ++i) ASSERT_EQ(list[i].value, first + i) << i;
}

TEST(ScratchStack, NestedListsOfEverySize) {
  struct Case {
    size_t outer_before;  // elements the enclosing list holds when the inner one begins
    size_t inner;
  };
  // Short inner lists (copied), long ones at the base, above a shorter run
  // (handed over, the run below moves) and above a longer one (copied).
  const Case cases[] = {{0, 3}, {5, 3}, {0, kLong}, {1, kLong}, {kLong - 1, kLong}, {kLong + 5, kLong}, {kLong, 2}};
  for (const Case& c : cases) {
    Arena arena;
    ScratchStack<Item> stack;
    push_run(stack, 1000000, c.outer_before);
    const size_t inner_mark = stack.size();
    push_run(stack, 0, c.inner);
    const NodeList<Item> inner = stack.take(inner_mark, arena);
    ASSERT_EQ(stack.size(), c.outer_before);
    push_run(stack, 2000000, 2);
    const NodeList<Item> outer = stack.take(0, arena);
    expect_run(inner, 0, c.inner);
    ASSERT_EQ(outer.size(), c.outer_before + 2);
    for (size_t i = 0; i < c.outer_before; ++i) ASSERT_EQ(outer[i].value, 1000000 + i);
    EXPECT_EQ(outer[c.outer_before + 1].value, 2000001u);
    EXPECT_GE(arena.bytes_allocated(), (c.inner + c.outer_before + 2) * sizeof(Item));
  }
}

TEST(ScratchStack, StackStaysUsableAfterAHandOver) {
  Arena arena;
  ScratchStack<Item> stack;
  std::vector<NodeList<Item>> lists;
  for (uint64_t round = 0; round < 3; ++round) {
    push_run(stack, round * 10000000, kLong * (round + 1));
    lists.push_back(stack.take(0, arena));
  }
  for (uint64_t round = 0; round < 3; ++round) expect_run(lists[round], round * 10000000, kLong * (round + 1));
}

}  // namespace
}  // namespace vesk::python_ast
