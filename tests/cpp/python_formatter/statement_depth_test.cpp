// Statements at depth and at length: the deepest blocks, header brackets
// and class and sequence patterns the parser accepts format on a small
// stack; long runs of clauses, handlers, cases, decorators, parameters,
// targets, type parameters, mapping keys and alternatives cost linear work.
#include <gtest/gtest.h>

#include <functional>

#include "../shared/small_stack.hpp"
#include "formatter_test_support.hpp"

namespace python_formatter_test {
namespace {

using parser_test::repeat;
using parser_test::run_on_small_stack;

// The deepest `make(depth)` the parser accepts, formatted on a small stack:
// no error, and output that parses again.
void expect_deepest_formats(const char* name, const std::function<std::string(size_t)>& make,
                            const pf::PythonFormatOptions& options = {}, size_t at_least = kDeepest / 2) {
  // Sources are tried from kDeepest downward, one level at a time, and the first that parses is
  // kept, so no deeper accepted one up to kDeepest is missed. If none parses, depth ends at 0 and
  // the bound check below fails for a positive `at_least`.
  std::string source;
  size_t depth = kDeepest;
  for (; depth > 0; --depth) {
    source = make(depth);
    if (pp::parse_python_source(source, pp::kModuleOptions).ok()) break;
  }
  // Without this lower bound a parser that took only shallow input would leave nothing deep to
  // format, and the test would still pass.
  EXPECT_GE(depth, at_least) << name;
  std::string output;
  // Only the call to `format` has to manage with the small stack; the search above and the parse
  // of the output below run on the caller's.
  run_on_small_stack([&] { output = format(source, options); });
  ASSERT_FALSE(output.starts_with("error: ")) << name << ": " << output.substr(0, 200);
  EXPECT_TRUE(pp::parse_python_source(output, pp::kModuleOptions).ok()) << name;
}

// Indents by one space per level to keep deep sources short. Depth 2 with `while x:` and `else:`
// gives `while x:`, ` while x:`, `  pass  # c`, then ` else:` with its body, then `else:` with its
// body.
std::string nested_blocks(size_t depth, std::string_view header, std::string_view tail) {
  std::string out;
  for (size_t i = 0; i < depth; ++i) {
    for (size_t start = 0; start < header.size();) {  // every line of the header at this depth
      // Without a further line break `find` returns npos, which `min` cuts to the header's size;
      // `start` then lands past the end and stops the loop.
      const size_t end = std::min(header.find('\n', start), header.size());
      out += std::string(i, ' ') + std::string(header.substr(start, end - start)) + "\n";
      start = end + 1;
    }
  }
  out += std::string(depth, ' ') + "pass  # c\n";
  // The tails run from the innermost block outward, because an `else:` at an outer indentation
  // closes the blocks inside it. The test before the decrement lets the unsigned index reach 0
  // without wrapping.
  for (size_t i = depth; i-- > 0;) {
    if (!tail.empty()) out += std::string(i, ' ') + std::string(tail) + "\n" + std::string(i + 1, ' ') + "pass\n";
  }
  return out;
}

TEST(StatementDepth, DeepestBlocks) {
  const std::vector<std::pair<const char*, const char*>> kinds = {
      {"while x:", "else:"}, {"for x in y:", "else:"}, {"with a as b:", ""}, {"try:", "finally:"},
      {"def f(a=1) -> int:", ""}, {"@d\nclass A(B):", ""},
  };
  // Blocks stop at Python's 99 indentation levels, a `match` with its
  // `case` takes two.
  for (const auto& [header, tail] : kinds) {
    // The search starts at kDeepest, so a minimum of 99 can be met only while kDeepest is itself
    // at least 99.
    expect_deepest_formats(header, [&](size_t depth) { return nested_blocks(depth, header, tail); }, {}, 99);
  }
  // Match i sits at 2 * i spaces and its case at 2 * i + 1. So 49 of them use 98 levels, and a
  // 50th would need 100, one more than Python allows.
  expect_deepest_formats("match", [](size_t depth) {
    std::string out;
    for (size_t i = 0; i < depth; ++i) out += std::string(2 * i, ' ') + "match x:\n" + std::string(2 * i + 1, ' ') + "case 1:\n";
    return out + std::string(2 * depth, ' ') + "pass\n";
  }, {}, 49);
}

// The same run of brackets goes into a different place of a statement in each call; with d = 2 the
// first is `if ((a)):`.
TEST(StatementDepth, DeepestBracketsInHeaders) {
  expect_deepest_formats("if", [](size_t d) { return "if " + repeat("(", d) + "a" + repeat(")", d) + ":\n    pass\n"; });
  expect_deepest_formats("default", [](size_t d) {
    return "def f(a=" + repeat("(", d) + "1" + repeat(")", d) + "): pass\n";
  });
  expect_deepest_formats("bases", [](size_t d) { return "class A(" + repeat("(", d) + "B" + repeat(")", d) + "): pass\n"; });
  expect_deepest_formats("with", [](size_t d) { return "with " + repeat("(", d) + "a" + repeat(")", d) + " as b: pass\n"; });
  // Parentheses around a name only group, but each `f(` is a call of its own, so here the nesting
  // is d calls deep: `f(f(a))` for d = 2.
  expect_deepest_formats("value", [](size_t d) { return "x = " + repeat("f(", d) + "a" + repeat(")", d) + "\n"; });
}

TEST(StatementDepth, DeepestPatterns) {
  expect_deepest_formats("class pattern", [](size_t d) {
    return "match x:\n    case " + repeat("A(", d) + "b" + repeat(")", d) + ":\n        pass\n";
  });
  expect_deepest_formats("sequence pattern", [](size_t d) {
    return "match x:\n    case " + repeat("[", d) + "b" + repeat("]", d) + ":\n        pass\n";
  });
  // Each mapping is the value under key 1 of the one around it, as in `{1: {1: b}}` for d = 2.
  expect_deepest_formats("mapping pattern", [](size_t d) {
    return "match x:\n    case " + repeat("{1: ", d) + "b" + repeat("}", d) + ":\n        pass\n";
  });
}

// Every attribute access holds the one before it, so the target nests 100,000 deep without a
// single bracket. It has no place to break either, so a line of over 200,000 characters must come
// back unchanged.
TEST(StatementDepth, LongAnnotationChain) {
  const std::string source = "x" + repeat(".a", 100'000) + ": T = 1  # c\n";
  std::string output;
  run_on_small_stack([&] { output = format(source); });
  EXPECT_EQ(output, source);
}

TEST(StatementDepth, GrowsLinearly) {
  // Each row repeats one construct n times, so the source itself grows in step with n. Many
  // repeats carry a comment, which makes the handling of comments part of the cost.
  const std::vector<LinearCase> cases = {
      {"compound statements", [](size_t n) { return repeat("if x:  # c\n    pass\nelse:\n    pass\n", n); }},
      {"elif clauses", [](size_t n) { return "if x:\n    pass\n" + repeat("elif y:  # c\n    pass\n", n); }},
      {"handlers", [](size_t n) { return "try:\n    pass\n" + repeat("except E:  # c\n    pass\n", n); }},
      {"cases", [](size_t n) { return "match x:\n" + repeat("    case 1:  # c\n        pass\n", n); }},
      {"decorators", [](size_t n) { return repeat("@d  # c\n", n) + "def f(): ...\n"; }},
      {"parameters", [](size_t n) { return "def f(" + repeat("a: int = 1,  # c\n", n) + "): ...\n"; }},
      {"assignment targets", [](size_t n) { return repeat("a = ", n) + "0\n"; }},
      {"del targets", [](size_t n) { return "del " + repeat("a, ", n) + "a\n"; }},
      {"type parameters", [](size_t n) { return "type X[" + repeat("T,  # c\n", n) + "] = int\n"; }},
      {"mapping keys", [](size_t n) { return "match x:\n    case {" + repeat("1: a,  # c\n", n) + "}:\n        pass\n"; }},
      {"or-alternatives", [](size_t n) { return "match x:\n    case (" + repeat("1 |  # c\n", n) + "2):\n        pass\n"; }},
      {"annotation chain", [](size_t n) { return "x" + repeat(".a", n) + ": T = 1\n"; }},
  };
  expect_linear(cases);
}

}  // namespace
}  // namespace python_formatter_test
