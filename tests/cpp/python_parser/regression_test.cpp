// Inputs that once went wrong, found by the fuzzer and by the proof against
// CPython: each is parsed in the mode where it failed and must give the
// recorded errors (never an exception), with the tree it now builds.
#include <gtest/gtest.h>

#include "statement_test_support.hpp"

namespace {

using parser_test::error_displays;
using parser_test::parse_module;
namespace pp = vesk::python_parser;

// A sequence pattern with a missing separator before its closing bracket
// used to take the next pattern as an element without an error. It is the
// missing-comma error of every comma list, as `[a b]` in an expression.
TEST(PythonParserRegression, SequencePatternNeedsCommaBeforeClosingBracket) {
  struct Case {
    const char* pattern;  // between `case ` and `:`, which starts at 16
    const char* tree;
    std::vector<std::string> errors;
  };
  const Case cases[] = {
      {"[a b]", "Seq[a b]", {"Expected `,`, found name at byte range 19..20"}},
      {"[a, b c]", "Seq[a b c]", {"Expected `,`, found name at byte range 22..23"}},
      {"[*a 1]", "Seq[Star(a) Value(Int(1))]", {"Expected `,`, found int at byte range 20..21"}},
      {"(a, b c)", "Seq[a b c]", {"Expected `,`, found name at byte range 22..23"}},
      // A trailing comma stays valid.
      {"[a, b,]", "Seq[a b]", {}},
      {"(a, b,)", "Seq[a b]", {}},
      {"[a,]", "Seq[a]", {}},
  };
  for (const Case& c : cases) {
    const auto parsed = parse_module(std::string("match x:\n  case ") + c.pattern + ": pass\n");
    const auto* match = parsed.module()->body[0].as<vesk::python_ast::StmtMatch>();
    ASSERT_NE(match, nullptr) << c.pattern;
    EXPECT_EQ(parser_test::pattern_sexpr(match->cases[0].pattern), c.tree) << c.pattern;
    EXPECT_EQ(error_displays(parsed), c.errors) << c.pattern;
  }
  // Without a comma after the first element a parenthesized pattern is a
  // group that expects `)`, as `(a b, c)` does in an expression.
  const auto group = parse_module("match x:\n  case (a b, c): pass\n");
  ASSERT_FALSE(group.errors.empty());
  EXPECT_EQ(group.errors.front().display(), "Expected `)`, found name at byte range 19..20");
}

// A text that starts with a UTF-8 continuation byte is malformed input, not
// a start offset inside a character: every mode records the stray byte.
TEST(PythonParserRegression, LeadingContinuationByteIsAnInputError) {
  for (const pp::Mode mode : {pp::Mode::Module, pp::Mode::Expression, pp::Mode::ParenthesizedExpression,
                              pp::Mode::Ipython}) {
    const auto parsed = pp::parse_python_unchecked("\x80", pp::ParseOptions::make(mode));
    ASSERT_FALSE(parsed.errors.empty()) << static_cast<int>(mode);
    EXPECT_EQ(parsed.errors.front().range, vesk::TextRange(vesk::TextSize(0), vesk::TextSize(1)));
  }
  EXPECT_FALSE(pp::parse_python_source("\xbf = 1\n", pp::kModuleOptions).ok());
}

// Recovery can carry an expression across a line break, where IPython mode
// starts a command of any kind; one that is not `%` or `!` is an error in
// expression position, no longer a broken invariant.
TEST(PythonParserRegression, LineStartEscapeCommandInExpressionPosition) {
  // Here the missing `:` already holds the command's start, so the
  // command's own error gives way (one error per start).
  const auto help = parser_test::parse_ipython("lambda\n?x");
  EXPECT_EQ(error_displays(help),
            (std::vector<std::string>{"Expected a parameter or the end of the parameter list at byte range 6..7",
                                      "Expected `:`, found IPython escape command at byte range 7..9"}));
  for (const char* source : {"lambda\n/f x", "lambda\n,f x", "lambda\n;f x", "lambda\n??x"}) {
    EXPECT_FALSE(parser_test::parse_ipython(source).errors.empty()) << source;
  }
  // `%` and `!` after the same recovery are commands as before.
  const auto magic = parser_test::parse_ipython("lambda\n%x");
  EXPECT_EQ(magic.errors.size(), 2u);
}

// Near misses the parser used to accept while CPython refuses them: a
// `yield` used as an operand, a branch or an element; a parenthesized name
// as a keyword, keyword-pattern or assignment-expression target; an
// annotated chain on a parenthesized target; a comparison or boolean
// operation on a parenthesized first operand as a starred operand. Their
// valid neighbours stay valid.
TEST(PythonParserRegression, NearMissesAreRefused) {
  struct Case {
    const char* source;
    std::vector<std::string> errors;
  };
  const Case cases[] = {
      {"yield < 1", {"Yield expression cannot be used here at byte range 0..5"}},
      {"x = yield or a", {"Yield expression cannot be used here at byte range 4..9"}},
      {"yield if a else b", {"Yield expression cannot be used here at byte range 0..5"}},
      {"yield, 1", {"Yield expression cannot be used here at byte range 0..5"}},
      {"x = (yield, 1)", {"Yield expression cannot be used here at byte range 5..10"}},
      {"x = (yield for a in b)", {"Yield expression cannot be used here at byte range 5..10"}},
      {"x = (yield) or a if b else c, d", {}},
      {"x = yield a < b", {}},
      {"f((a)=1)", {"Expected a parameter name at byte range 2..5"}},
      {"class A(((a))=1): pass", {"Expected a parameter name at byte range 8..13"}},
      {"f(a=1)", {}},
      {"match x:\n  case C((a)=1): pass", {"Expected an identifier for the keyword pattern at byte range 18..21"}},
      {"match x:\n  case C(a=(1)): pass", {}},
      {"((a) := 1)", {"Assignment expression target must be an identifier at byte range 2..3"}},
      {"(a := (1))", {}},
      {"(a).b: int", {"Invalid annotated assignment target at byte range 0..5"}},
      {"(a.b)[0]: int", {"Invalid annotated assignment target at byte range 0..8"}},
      {"(a)().b: int", {"Invalid annotated assignment target at byte range 0..7"}},
      {"(a.b): int\n(1).b: int\n(a())[0]: int\n(a).b = 1", {}},
      {"*(a) < 1,", {"Comparison expression cannot be used here at byte range 1..8"}},
      {"x = *(a) or b,", {"Boolean expression cannot be used here at byte range 5..13"}},
      {"x = *(a or b), *(a) | b", {}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(error_displays(parse_module(c.source)), c.errors) << c.source;
  }
  // Up to 3.7 a parenthesized keyword name was accepted.
  const auto old_target = pp::parse_python_unchecked("f((a)=1)", pp::ParseOptions::make(pp::Mode::Module, 3, 7));
  EXPECT_TRUE(old_target.errors.empty());
}

}  // namespace
