// Deep statements and patterns on a thread with a 1 MiB stack (4 MiB under
// AddressSanitizer): nested blocks, misplaced `async` runs, nested and
// chained patterns end in "Source is too deeply nested" (blocks in "too many
// levels of indentation"), never in a stack overflow; long help-end chains
// and long modules parse without recursion.
#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "../shared/small_stack.hpp"

#include "statement_test_support.hpp"

namespace {

namespace pp = vesk::python_parser;

using parser_test::repeat;
using parser_test::run_on_small_stack;

std::string nested_blocks(size_t depth) {
  std::string out;
  for (size_t i = 0; i < depth; ++i) out += std::string(i, ' ') + "if x:\n";
  return out + std::string(depth, ' ') + "pass\n";
}

std::string in_case(const std::string& pattern) { return "match x:\n  case " + pattern + ": pass\n"; }

struct DeepStatementCase {
  const char* name;
  std::string source;
  pp::Mode mode = pp::Mode::Module;
  // A misplaced `async` at budget 0 records the error without skipping the
  // rest, so a long run records it once per exhausted chain.
  bool once = true;
  bool blocks = false;
};

void PrintTo(const DeepStatementCase& c, std::ostream* os) { *os << c.name; }

class PythonParserStatementNesting : public ::testing::TestWithParam<DeepStatementCase> {};

TEST_P(PythonParserStatementNesting, EndsInTooDeeplyNested) {
  run_on_small_stack([&] {
    const pp::ParsedPython parsed = pp::parse_python_unchecked(GetParam().source, pp::ParseOptions::make(GetParam().mode));
    // Blocks stop at the lexer's 99 indentation levels before the parser's
    // budget, as Python's tokenizer stops them.
    size_t deep = 0;
    bool too_many_levels = false;
    for (const auto& error : parsed.errors) {
      deep += error.kind == pp::ParseErrorKind::TooDeeplyNested;
      too_many_levels = too_many_levels || error.message_text() == "too many levels of indentation";
    }
    if (GetParam().blocks) {
      EXPECT_TRUE(too_many_levels);
      EXPECT_EQ(deep, 0u);
      return;
    }
    if (GetParam().once) {
      EXPECT_EQ(deep, 1u);
    } else {
      EXPECT_GE(deep, 1u);
    }
  });
}

constexpr size_t kLong = 100000;

INSTANTIATE_TEST_SUITE_P(
    Forms, PythonParserStatementNesting,
    ::testing::Values(
        DeepStatementCase{"blocks", nested_blocks(300), pp::Mode::Module, true, true},
        DeepStatementCase{"async_run", repeat("async ", kLong) + "x\n", pp::Mode::Module, false},
        DeepStatementCase{"complex_plus_chain", in_case("1" + repeat("+1", kLong))},
        DeepStatementCase{"minus_run", in_case(repeat("- ", kLong) + "1")},
        DeepStatementCase{"sequence_patterns", in_case(repeat("[", kLong) + "a" + repeat("]", kLong))},
        DeepStatementCase{"group_patterns", in_case(repeat("(", kLong) + "a" + repeat(")", kLong))},
        DeepStatementCase{"class_patterns", in_case(repeat("C(", kLong) + "a" + repeat(")", kLong))},
        DeepStatementCase{"mapping_patterns", in_case(repeat("{1: ", kLong) + "a" + repeat("}", kLong))},
        DeepStatementCase{"match_in_blocks", repeat("match x:\n case 1:\n  ", 1) + nested_blocks(300), pp::Mode::Module, true,
                 true},
        DeepStatementCase{"ipython_blocks", nested_blocks(300), pp::Mode::Ipython, true, true}));

TEST(PythonParserStatementNesting, LongInputsParseWithoutRecursion) {
  run_on_small_stack([] {
    const std::string help = "a" + repeat(".a", kLong) + "?\n";
    const auto escape = parser_test::parse_ipython(help);
    EXPECT_TRUE(escape.errors.empty());
    const auto* command = escape.module()->body[0].as<vesk::python_ast::StmtIpyEscapeCommand>();
    ASSERT_NE(command, nullptr);
    EXPECT_EQ(command->value.size(), help.size() - 2);

    const auto indexed = parser_test::parse_ipython("a" + repeat("[0]", kLong) + "??\n");
    EXPECT_TRUE(indexed.errors.empty());

    const auto statements = parser_test::parse_module(repeat("x = 1\nif x: pass\n", kLong));
    EXPECT_TRUE(statements.errors.empty());
    EXPECT_EQ(statements.module()->body.size(), 2 * kLong);

    const auto alternatives = parser_test::parse_module(in_case("1" + repeat(" | 1", kLong)));
    EXPECT_TRUE(alternatives.errors.empty());

    const auto imports = parser_test::parse_module("import " + repeat("a.", kLong) + "a\n");
    EXPECT_TRUE(imports.errors.empty());
  });
}

}  // namespace
