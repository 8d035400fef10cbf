// Trees as deep as input can make them: 1,000,000-deep operator, attribute
// and call chains are compared, copied, printed and dropped on a thread
// whose stack is only 256 KiB, so any recursion over the depth would crash.
#include <gtest/gtest.h>
#include <pthread.h>

#include <functional>
#include <string>

#include "python_ast/copy.hpp"
#include "python_ast/debug_text.hpp"
#include "python_ast/equality.hpp"
#include "tree_builder.hpp"

namespace vesk::python_ast {
namespace {

using testing::r;
using testing::TreeBuilder;

constexpr uint32_t kDepth = 1'000'000;

// Runs `body` on a new thread with a 256 KiB stack and waits for it.
void run_on_small_stack(const std::function<void()>& body) {
  pthread_attr_t attr;
  ASSERT_EQ(pthread_attr_init(&attr), 0);
  ASSERT_EQ(pthread_attr_setstacksize(&attr, 256 * 1024), 0);
  pthread_t thread;
  auto trampoline = [](void* arg) -> void* {
    (*static_cast<const std::function<void()>*>(arg))();
    return nullptr;
  };
  ASSERT_EQ(pthread_create(&thread, &attr, trampoline, const_cast<std::function<void()>*>(&body)), 0);
  pthread_join(thread, nullptr);
  pthread_attr_destroy(&attr);
}

enum class Chain { BinOp, Attribute, Call };

// a + a + ... (left-nested), a.b.b..., f()()...; `last` names the innermost leaf.
PythonExpr* build_chain(TreeBuilder& b, Chain chain, std::string_view last = "a") {
  PythonExpr* e = b.name(last, 0);
  for (uint32_t i = 1; i <= kDepth; ++i) {
    switch (chain) {
      case Chain::BinOp:
        e = b.expr(ExprBinOp{.range = r(0, 4 * i + 1), .left = e, .op = Operator::Add, .right = b.name("a", 4 * i)});
        break;
      case Chain::Attribute:
        e = b.expr(ExprAttribute{.range = r(0, 2 * i + 1), .value = e, .attr = b.ident("b", 2 * i)});
        break;
      case Chain::Call:
        e = b.expr(ExprCall{.range = r(0, 2 * i + 1), .func = e, .arguments = Arguments{.range = r(2 * i - 1, 2 * i + 1)}});
        break;
    }
  }
  return e;
}

class PythonAstDeepTree : public ::testing::TestWithParam<Chain> {};

TEST_P(PythonAstDeepTree, WalksDoNotRecurse) {
  bool equal = false, differ_at_bottom = true, copy_equal = false;
  size_t text_size = 0;
  std::string text_start, text_end;
  run_on_small_stack([&] {
    TreeBuilder one, two, three;
    PythonExpr* a = build_chain(one, GetParam());
    PythonExpr* b = build_chain(two, GetParam());
    PythonExpr* c = build_chain(three, GetParam(), "z");
    equal = *a == *b;
    differ_at_bottom = *a == *c;
    {
      Arena copies;
      PythonExpr* copy = copy_expr(*a, copies);
      copy_equal = *copy == *a;
    }  // the copy's arena is dropped here
    std::string text = debug_expr(*a);
    text_size = text.size();
    text_start = text.substr(0, 20);
    text_end = text.substr(text.size() - 12);
  });  // the three arenas are dropped on the small stack too
  EXPECT_TRUE(equal);
  EXPECT_FALSE(differ_at_bottom);
  EXPECT_TRUE(copy_equal);
  EXPECT_GT(text_size, size_t{kDepth} * 40);
  const char* expected_start[] = {"BinOp(ExprBinOp { no", "Attribute(ExprAttrib", "Call(ExprCall { node"};
  const char* expected_end[] = {"ad }) })", "Load })", "[] } })"};
  EXPECT_EQ(text_start, expected_start[static_cast<int>(GetParam())]);
  EXPECT_TRUE(text_end.ends_with(expected_end[static_cast<int>(GetParam())])) << text_end;
}

INSTANTIATE_TEST_SUITE_P(Chains, PythonAstDeepTree, ::testing::Values(Chain::BinOp, Chain::Attribute, Chain::Call));

// A flat list of a million elements is as safe as a deep chain.
TEST(PythonAstDeepTreeFlat, MillionElementTuple) {
  TreeBuilder b;
  ListBuilder<PythonExpr> elements(b.arena);
  for (uint32_t i = 0; i < kDepth; ++i) elements.push_back(*b.integer(i, r(i, i + 1)));
  PythonExpr* tuple = b.expr(ExprTuple{.range = r(0, kDepth), .elts = elements.finish()});
  Arena other;
  PythonExpr* copy = copy_expr(*tuple, other);
  EXPECT_TRUE(*copy == *tuple);
  copy->as<ExprTuple>()->elts.back().as<ExprNumberLiteral>()->value = Int::from_small(0);
  EXPECT_FALSE(*copy == *tuple);
  EXPECT_EQ(tuple->as<ExprTuple>()->elts.back().as<ExprNumberLiteral>()->value.index(), 0u);
}

}  // namespace
}  // namespace vesk::python_ast
