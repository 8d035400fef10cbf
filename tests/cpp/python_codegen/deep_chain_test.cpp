// 100,000-term chains that grow leftward (a + a + ..., a.b.b..., f()()...)
// go through all four walks (form, form equality, form text, generator) on
// a thread with a 256 KiB stack, where recursion over the depth would crash.
#include <gtest/gtest.h>
#include <pthread.h>

#include <functional>
#include <string>

#include "python_ast/comparable.hpp"
#include "python_ast/comparable_debug.hpp"
#include "python_codegen/generator.hpp"
#include "tree_builder.hpp"

namespace vesk::codegen_testing {
namespace {

constexpr uint32_t kTerms = 100'000;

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

// The chain and its expected source; `first` names the innermost leaf.
PythonExpr* build(TreeBuilder& b, Chain chain, std::string_view first, std::string& source) {
  PythonExpr* e = b.name(first);
  source = first;
  for (uint32_t i = 1; i < kTerms; ++i) {
    switch (chain) {
      case Chain::BinOp:
        e = b.bin(e, Operator::Add, b.name("a"));
        source += " + a";
        break;
      case Chain::Attribute:
        e = b.attr(e, "b");
        source += ".b";
        break;
      case Chain::Call:
        e = b.call(e);
        source += "()";
        break;
    }
  }
  return e;
}

class PythonCodegenDeepChain : public ::testing::TestWithParam<Chain> {};

TEST_P(PythonCodegenDeepChain, AllWalksAreIterative) {
  TreeBuilder b;
  std::string expected_source;
  std::string other_source;
  PythonExpr* chain = build(b, GetParam(), "a", expected_source);
  PythonExpr* same_chain = build(b, GetParam(), "a", other_source);
  PythonExpr* other_chain = build(b, GetParam(), "z", other_source);

  std::string source;
  bool equal_same = false;
  bool equal_other = true;
  std::string text;
  std::string same_text;
  run_on_small_stack([&] {
    source = python_codegen::generate_expr(*chain);
    ComparableExpr form = ComparableExpr::from_expr(*chain);
    ComparableExpr same_form = ComparableExpr::from_expr(*same_chain);
    ComparableExpr other_form = ComparableExpr::from_expr(*other_chain);
    equal_same = form == same_form;
    equal_other = form == other_form;
    text = debug_comparable_expr(form);
    same_text = debug_comparable_expr(same_form);
    // The forms are released here, on the small stack too.
  });
  EXPECT_EQ(source, expected_source);
  EXPECT_TRUE(equal_same);
  EXPECT_FALSE(equal_other);
  EXPECT_EQ(text, same_text);
  // The innermost leaf comes first, after kTerms - 1 record openings.
  const char* opening = GetParam() == Chain::BinOp     ? "BinOp(ExprBinOp { left: "
                        : GetParam() == Chain::Attribute ? "Attribute(ExprAttribute { value: "
                                                         : "Call(ExprCall { func: ";
  std::string prefix;
  for (int i = 0; i < 3; ++i) prefix += opening;
  EXPECT_TRUE(text.starts_with(prefix));
  size_t innermost = text.find("Name(ExprName { id: \"a\" })");
  EXPECT_EQ(innermost, (kTerms - 1) * std::string_view(opening).size());
  EXPECT_TRUE(text.ends_with(" })"));
}

INSTANTIATE_TEST_SUITE_P(Chains, PythonCodegenDeepChain,
                         ::testing::Values(Chain::BinOp, Chain::Attribute, Chain::Call));

}  // namespace
}  // namespace vesk::codegen_testing
