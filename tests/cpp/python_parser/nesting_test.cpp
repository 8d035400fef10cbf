// The nesting budget and very long inputs. Every test body runs on a
// thread with a 1 MiB stack: deep nesting must end in "Source is too
// deeply nested", never in a stack overflow, and long operator and postfix
// chains must parse (and be freed) without recursion.
#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "../shared/small_stack.hpp"

#include "parser_test_support.hpp"

namespace {

namespace pp = vesk::python_parser;
using pp::ParseErrorKind;

using parser_test::repeat;
using parser_test::run_on_small_stack;

size_t count_kind(const pp::ParsedPython& parsed, ParseErrorKind kind) {
  size_t n = 0;
  for (const auto& error : parsed.errors) n += error.kind == kind;
  return n;
}

struct DeepCase {
  const char* name;
  std::string source;
  bool error_first = true;  // the budget error is the first one recorded
};

void PrintTo(const DeepCase& c, std::ostream* os) { *os << c.name; }

class PythonParserNesting : public ::testing::TestWithParam<DeepCase> {};

TEST_P(PythonParserNesting, HitsTheBudgetOnce) {
  run_on_small_stack([&] {
    const pp::ParsedPython parsed = parser_test::parse_expr(GetParam().source);
    ASSERT_FALSE(parsed.errors.empty());
    if (GetParam().error_first) {
      EXPECT_EQ(parsed.errors.front().message_text(), "Source is too deeply nested");
    }
    EXPECT_EQ(count_kind(parsed, ParseErrorKind::TooDeeplyNested), 1u);
    EXPECT_FALSE(pp::parse_python_expression(GetParam().source).ok());
  });
}

constexpr size_t kDeep = 300;

INSTANTIATE_TEST_SUITE_P(
    Forms, PythonParserNesting,
    ::testing::Values(
        DeepCase{"not", repeat("not ", kDeep) + "x"}, DeepCase{"minus", repeat("-", kDeep) + "x"},
        DeepCase{"power", repeat("x ** ", kDeep) + "x"}, DeepCase{"await", repeat("await ", kDeep) + "x"},
        DeepCase{"lambda", repeat("lambda: ", kDeep) + "x"}, DeepCase{"else", repeat("a if b else ", kDeep) + "x"},
        DeepCase{"list", repeat("[", kDeep) + "x" + repeat("]", kDeep)},
        DeepCase{"brace", repeat("{", kDeep) + "x" + repeat("}", kDeep)},
        DeepCase{"paren", repeat("(", kDeep) + "x" + repeat(")", kDeep)},
        DeepCase{"call", repeat("f(", kDeep) + "x" + repeat(")", kDeep)},
        DeepCase{"subscript", repeat("x[", kDeep) + "0" + repeat("]", kDeep)},
        DeepCase{"star", "[" + repeat("* ", kDeep) + "x]"},
        DeepCase{"yield", "(" + repeat("yield ", kDeep) + "x)"},
        // Lambda parameter defaults nest lambdas without a body in between.
        DeepCase{"lambda_default", repeat("lambda a=", 100000) + "x"},
        // List recovery lowers the lexer's bracket count at each `lambda 1`
        // while the calls stay open: only the budget bounds the calls.
        DeepCase{"call_after_recovery", repeat("f(lambda 1, ", 100000) + "x", false},
        DeepCase{"subscript_after_recovery", repeat("x[a, lambda 1, ", 100000) + "x", false}));

TEST(PythonParserNesting, LongChainsParseWithoutRecursion) {
  run_on_small_stack([] {
    constexpr size_t kTerms = 100000;
    struct Case {
      std::string source;
      vesk::python_ast::ExprTag tag;
    };
    const Case cases[] = {
        {"a" + repeat(" + a", kTerms - 1), vesk::python_ast::ExprTag::BinOp},
        {"a" + repeat(" * a - a", kTerms / 2), vesk::python_ast::ExprTag::BinOp},
        {"a" + repeat(" or a", kTerms - 1), vesk::python_ast::ExprTag::BoolOp},
        {"a" + repeat(" and a or a", kTerms / 2), vesk::python_ast::ExprTag::BoolOp},
        {"a" + repeat(" < a", kTerms - 1), vesk::python_ast::ExprTag::Compare},
        {"a" + repeat(".b", kTerms), vesk::python_ast::ExprTag::Attribute},
        {"a" + repeat("()", kTerms), vesk::python_ast::ExprTag::Call},
        {"a" + repeat("[0]", kTerms), vesk::python_ast::ExprTag::Subscript},
        {"a" + repeat("(b)[c].d", kTerms / 3), vesk::python_ast::ExprTag::Attribute},
        {repeat("a, ", kTerms) + "a", vesk::python_ast::ExprTag::Tuple},
    };
    for (const Case& c : cases) {
      const pp::ParsedPython parsed = parser_test::parse_expr(c.source);
      EXPECT_TRUE(parsed.errors.empty()) << c.source.substr(0, 20) << ": " << parsed.errors.front().display();
      EXPECT_EQ(parsed.expression()->body->tag(), c.tag) << c.source.substr(0, 20);
      EXPECT_EQ(parsed.expression()->body->range().end().raw, c.source.size());
    }
  });
}

// Where the budget ends for lambdas. A lambda body spends one unit, so 202
// bare lambdas fit (CPython reads thousands); a parenthesized body spends
// one more for the `(`, so the laid-out form `lambda: (` nests half as deep.
// An expression statement reads its value the same way.
TEST(PythonParserNesting, LambdaDepthAtTheBudget) {
  struct Case {
    std::string source;
    bool ok;
  };
  const auto parenthesized = [](size_t depth) {
    return repeat("lambda: (", depth) + "0" + repeat(")", depth);
  };
  const Case cases[] = {
      {repeat("lambda: ", 151) + "0", true},  {repeat("lambda: ", 202) + "0", true},
      {repeat("lambda: ", 203) + "0", false}, {parenthesized(101), true},
      {parenthesized(102), false},
  };
  run_on_small_stack([&] {
    for (const Case& c : cases) {
      const pp::ParsedPython parsed = parser_test::parse_expr(c.source);
      EXPECT_EQ(parsed.errors.empty(), c.ok) << c.source.substr(0, 40) << " (" << c.source.size() << " bytes)";
      const pp::ParseResult module = pp::parse_python_source("x = " + c.source + "\n", pp::kModuleOptions);
      EXPECT_EQ(module.ok(), c.ok) << "as a statement: " << c.source.size() << " bytes";
      if (!c.ok) {
        EXPECT_EQ(count_kind(parsed, ParseErrorKind::TooDeeplyNested), 1u);
      }
    }
  });
}

TEST(PythonParserNesting, ModerateNestingIsFine) {
  run_on_small_stack([] {
    const std::string source = repeat("[(-f(x[", 30) + "0" + repeat("]))]", 30);
    const pp::ParsedPython parsed = parser_test::parse_expr(source);
    EXPECT_TRUE(parsed.errors.empty());
  });
}

}  // namespace
