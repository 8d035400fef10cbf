// Nesting through strings spends the nesting budget: an f-string nested in
// a field as a later part of an implicit concatenation, and format specs
// nested in format specs, end in "Source is too deeply nested" instead of
// recursing without bound. Runs on a thread with a small stack, as the
// other nesting tests do.
#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "../shared/small_stack.hpp"

#include "parser_test_support.hpp"

namespace {

namespace pp = vesk::python_parser;

using parser_test::repeat;
using parser_test::run_on_small_stack;

size_t too_deep_count(const pp::ParsedPython& parsed) {
  size_t n = 0;
  for (const auto& error : parsed.errors) n += error.kind == pp::ParseErrorKind::TooDeeplyNested;
  return n;
}

TEST(PythonParserStringNesting, DeepStringNestingHitsTheBudget) {
  run_on_small_stack([] {
    const std::string cases[] = {
        repeat("'' f'{", 100000),
        repeat("'' t'{", 100000),
        repeat("f'{x:{", 100000),
        repeat("f'{", 300) + "x" + repeat("}'", 300),
    };
    for (const std::string& source : cases) {
      const pp::ParsedPython parsed = parser_test::parse_expr(source);
      EXPECT_EQ(too_deep_count(parsed), 1u) << source.substr(0, 12);
      const auto result = pp::parse_python_expression(source);
      ASSERT_FALSE(result.ok());
    }
  });
}

TEST(PythonParserStringNesting, ModerateNestingParses) {
  run_on_small_stack([] {
    const std::string source = repeat("'' f'{", 40) + "x" + repeat("}'", 40);
    const pp::ParsedPython parsed = parser_test::parse_expr(source);
    EXPECT_TRUE(parsed.errors.empty()) << parsed.errors.front().display();
  });
}

}  // namespace
