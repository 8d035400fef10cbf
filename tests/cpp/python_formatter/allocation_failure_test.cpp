// Memory exhaustion: failing the k-th allocation of a run, for every k,
// must end the run with std::bad_alloc and release everything it built
// (the sanitizer build's leak check runs at exit), never abort or answer
// wrongly. The replaced operator new of this binary counts allocations
// while armed and throws at the chosen one.
#include <gtest/gtest.h>

#include <cstdlib>
#include <new>
#include <optional>
#include <string>

#include "formatter_test_support.hpp"

namespace {

// Allocations left before the failing one; negative: disarmed.
long allocations_left = -1;

void* allocate(std::size_t size) {
  if (allocations_left == 0) {
    allocations_left = -1;
    throw std::bad_alloc();
  }
  if (allocations_left > 0) --allocations_left;
  if (void* memory = std::malloc(size == 0 ? 1 : size)) return memory;
  throw std::bad_alloc();
}

}  // namespace

void* operator new(std::size_t size) { return allocate(size); }
void* operator new[](std::size_t size) { return allocate(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  try {
    return allocate(size);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}
void* operator new[](std::size_t size, const std::nothrow_t& tag) noexcept { return operator new(size, tag); }
void operator delete(void* memory) noexcept { std::free(memory); }
void operator delete[](void* memory) noexcept { std::free(memory); }
void operator delete(void* memory, std::size_t) noexcept { std::free(memory); }
void operator delete[](void* memory, std::size_t) noexcept { std::free(memory); }

namespace python_formatter_test {
namespace {

constexpr std::string_view kModule =
    "\"\"\"Doc.\"\"\"\n"
    "import os  # os\n"
    "from m import (  # open\n"
    "    a as b,  # ab\n"
    "    # before c\n"
    "    c,\n"
    ")\n"
    "#comment\xC2\xA0\n"
    "global g  # g\n"
    "if x:  # if\n"
    "    pass\n"
    "    # inside\n"
    "# before else\n"
    "else:\n"
    "    pass\n"
    "x = [1,  # one\n"
    "     2]\n"
    "(a.b(c).d[e].f(  # call\n"
    "    g, k=1,\n"
    ") + -(x) ** 2 < y  # sum\n"
    ")\n"
    "# end\n";

// Docstring examples parse, format and print a nested module; suppressed
// regions and skipped lines copy text. The nested parse shrinks its token
// list, a request whose failure the library ignores, so a run may reach
// the failing allocation and still finish: then with the output of a run
// without failures.
constexpr std::string_view kExamples =
    "def f():\n"
    "    \"\"\"Doc.\n\n"
    "    >>> x=[1,  # one\n"
    "    ...  2]\n"
    "    ```\n"
    "    def g( ):\n"
    "        '''Inner.'''\n"
    "    ```\n"
    "    \"\"\"\n"
    "# fmt: off\n"
    "y  =  1\n"
    "# fmt: on\n"
    "z  =  2  # fmt: skip\n";

struct FailingRun {
  std::optional<std::string> output;  // none: std::bad_alloc
  bool reached = false;
};

FailingRun format_failing_at(const pp::ParsedPython& tree, const vesk::python_trivia::CommentRangesAndParentheses& ranges,
                             long k, const pf::PythonFormatOptions& options) {
  FailingRun run;
  allocations_left = k;
  try {
    pf::SharedCommentsMap comments = pf::collect_node_comments(tree.syntax, tree.source, ranges);
    pf::PythonFormatContext context;
    context.source = tree.source;
    context.options = options;
    context.comments = std::move(comments);
    context.comment_ranges = &ranges;
    context.tokens = tree.tokens;
    pf::FormatModuleResult document = pf::format_python_module(std::move(context), tree.syntax);
    run.output = document.ok() ? pf::print_python_document(document.value()).value().code : "error";
  } catch (const std::bad_alloc&) {
    run.output.reset();
  }
  run.reached = k >= 0 && allocations_left < 0;
  allocations_left = -1;
  return run;
}

// Collects, formats and prints with the k-th allocation (from 0) failing;
// true when the run finished before reaching it. A failure that was
// reached must have left the run as std::bad_alloc.
bool run_failing_at(const pp::ParsedPython& tree, const vesk::python_trivia::CommentRangesAndParentheses& ranges,
                    long k) {
  const FailingRun run = format_failing_at(tree, ranges, k, {});
  EXPECT_EQ(!run.output.has_value(), run.reached) << "allocation " << k;
  return !run.reached;
}

TEST(AllocationFailure, EveryAllocationOfARunMayFail) {
  pp::ParseResult parsed = pp::parse_python_source(kModule, pp::kModuleOptions);
  ASSERT_TRUE(parsed.ok());
  const vesk::python_trivia::CommentRangesAndParentheses ranges =
      vesk::python_trivia::comment_ranges_from_tokens(parsed.value().tokens);
  long k = 0;
  while (!run_failing_at(parsed.value(), ranges, k)) ++k;
  EXPECT_GT(k, 20) << k;  // the run allocates; every one of them was made to fail
}

TEST(AllocationFailure, DocstringExamplesAndRegions) {
  pp::ParseResult parsed = pp::parse_python_source(kExamples, pp::kModuleOptions);
  ASSERT_TRUE(parsed.ok());
  const vesk::python_trivia::CommentRangesAndParentheses ranges =
      vesk::python_trivia::comment_ranges_from_tokens(parsed.value().tokens);
  pf::PythonFormatOptions options;
  options.docstring_code = true;
  const FailingRun reference = format_failing_at(parsed.value(), ranges, -1, options);
  ASSERT_TRUE(reference.output.has_value());
  ASSERT_NE(reference.output->find(">>> x = [\n"), std::string::npos) << *reference.output;
  long k = 0;
  for (;; ++k) {
    const FailingRun run = format_failing_at(parsed.value(), ranges, k, options);
    if (run.output) {
      EXPECT_EQ(*run.output, *reference.output) << "allocation " << k;
    }
    if (!run.reached) break;
  }
  EXPECT_GT(k, 40) << k;
}

}  // namespace
}  // namespace python_formatter_test
