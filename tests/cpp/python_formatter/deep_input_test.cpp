// Deep and long inputs collect, place and format on a thread with a small
// stack: the deepest nesting the parser accepts, and 100,000-long operator,
// comparison, attribute and call chains, each with a comment at its
// innermost point.
#include <gtest/gtest.h>

#include "../shared/small_stack.hpp"
#include "formatter_test_support.hpp"

namespace python_formatter_test {
namespace {

using parser_test::repeat;
using parser_test::run_on_small_stack;

constexpr size_t kDeepestBlocks = 99;  // the most indentation levels Python allows
constexpr size_t kChain = 100'000;

// Formats on a small stack; the output must hold every comment.
void expect_formats(const std::string& source, size_t comments) {
  std::string output;
  run_on_small_stack([&] { output = format(source); });
  ASSERT_FALSE(output.starts_with("error: ")) << output.substr(0, 200);
  size_t found = 0;
  for (size_t at = output.find("# c"); at != std::string::npos; at = output.find("# c", at + 1)) ++found;
  EXPECT_EQ(found, comments);
}

TEST(DeepInput, DeepestNesting) {
  expect_formats("x = " + repeat("(", kDeepest) + "a  # c\n" + repeat(")", kDeepest) + "\n", 1);
  expect_formats("x = " + repeat("[", kDeepest - 1) + "a  # c\n" + repeat("]", kDeepest - 1) + "\n", 1);
  std::string blocks;
  for (size_t depth = 0; depth < kDeepestBlocks; ++depth) blocks += std::string(depth, ' ') + "if x:\n";
  blocks += std::string(kDeepestBlocks, ' ') + "pass  # c\n";
  // Own-line comments that rule A walks down to the innermost body, and
  // one that stops half way.
  blocks += std::string(kDeepestBlocks, ' ') + "# c\n" + std::string(kDeepestBlocks / 2, ' ') + "# c\n";
  expect_formats(blocks + "import os  # c\n", 4);
}

// The deepest nesting of `open` ... `close` around `a` that the parser
// accepts, as an expression statement and in the template wrapper.
TEST(DeepInput, DeepestExpressions) {
  struct Case {
    const char* open;
    const char* close;
  };
  for (const Case& c : std::vector<Case>{{"(", ")"}, {"f(", ")"}, {"-(", ")"}, {"a + (", ")"}, {"a[", "]"},
                                          {"x.y(1, (", "))"}, {"(  # c\n", ")"}, {"{", "}"}, {"{a: ", "}"},
                                          {"[x for x in ", "]"}, {"(lambda: ", ")"}, {"(a if b else ", ")"},
                                          {"not -~", ""}, {"f'{", "}'"}, {"'' f'{", "}'"}}) {
    for (const bool wrapped : {false, true}) {
      std::string source;
      for (size_t depth = kDeepest; depth > 0; --depth) {
        const std::string expression = repeat(c.open, depth) + "a" + repeat(c.close, depth);
        source = wrapped ? "x((\n" + expression + "\n))\n" : expression + "\n";
        if (pp::parse_python_source(source, pp::kModuleOptions).ok()) break;
      }
      std::string output;
      run_on_small_stack([&] { output = format(source); });
      ASSERT_FALSE(output.starts_with("error: ")) << c.open << ": " << output.substr(0, 200);
      EXPECT_TRUE(pp::parse_python_source(output, pp::kModuleOptions).ok()) << c.open;
    }
  }
}

// Chains whose layout adds parentheses per level (a breaking lambda body, a
// call body in parentheses of its own, a unary power operand, a joined
// f-string) print within the parser's nesting budget: just past the depth
// where one added pair per level would no longer fit, and at the deepest
// the parser accepts, as an expression statement and in the template
// wrapper, at width 1, where every group breaks.
TEST(DeepInput, AddedParenthesesStayWithinTheBudget) {
  struct Case {
    const char* open;
    const char* leaf;
    const char* close;
    size_t past;  // the first depth at which every added pair no longer fits
  };
  const std::vector<Case> cases = {
      {"lambda: ", "0", "", 101},           {"lambda x: ", "x", "", 101},
      {"lambda: a if b else ", "c", "", 67}, {"a if b else lambda: ", "c", "", 67},
      {"lambda: f(", "x", ")", 67},          {"lambda: a[", "x", "]", 67},
      {"-x**", "x", "", 67},                 {"lambda: lambda: (", "x", ")", 51},
      {"'' f'{", "a", "}'", 101},
  };
  const auto source_of = [](const Case& c, size_t depth, bool wrapped) {
    const std::string expression = repeat(c.open, depth) + c.leaf + repeat(c.close, depth);
    return wrapped ? "x((\n" + expression + "\n))\n" : expression + "\n";
  };
  pf::PythonFormatOptions options;
  options.line_width = 1;
  for (const Case& c : cases) {
    for (const bool wrapped : {false, true}) {
      // The deepest depth that parses, by bisection.
      size_t deepest = c.past;
      for (size_t beyond = kDeepest + 1; beyond - deepest > 1;) {
        const size_t middle = (deepest + beyond) / 2;
        (pp::parse_python_source(source_of(c, middle, wrapped), pp::kModuleOptions).ok() ? deepest : beyond) = middle;
      }
      for (const size_t depth : {c.past, deepest}) {
        const std::string source = source_of(c, depth, wrapped);
        ASSERT_TRUE(pp::parse_python_source(source, pp::kModuleOptions).ok()) << c.open << " x " << depth;
        std::string output;
        run_on_small_stack([&] { output = format(source, options); });
        const std::string where = std::string(c.open) + " x " + std::to_string(depth) + (wrapped ? " wrapped" : "");
        ASSERT_FALSE(output.starts_with("error: ")) << where << ": " << output.substr(0, 200);
        EXPECT_TRUE(pp::parse_python_source(output, pp::kModuleOptions).ok()) << where;
      }
    }
  }
}

TEST(DeepInput, LongChains) {
  expect_formats("x = (a  # c\n" + repeat(" + a", kChain) + ")\n", 1);
  expect_formats("x = (a  # c\n" + repeat(" < a", kChain) + ")\n", 1);
  expect_formats("x = (a  # c\n" + repeat(".b", kChain) + ")\n", 1);
  expect_formats("x = (f  # c\n" + repeat("()", kChain) + ")\n", 1);
  expect_formats("x = (" + repeat("a + ", kChain) + "a  # c\n)\n", 1);
}

}  // namespace
}  // namespace python_formatter_test
