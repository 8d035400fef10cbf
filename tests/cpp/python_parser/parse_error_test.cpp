// Error texts and byte ranges of the expression grammar, the expression
// and module parses, the same-start rule and the merge with lexical errors.
#include <gtest/gtest.h>

#include "parser_test_support.hpp"

namespace {

using parser_test::error_displays;

using parser_test::ErrorCase;

class PythonParserExpressionErrors : public ::testing::TestWithParam<ErrorCase> {};

// The whole list is compared, so an additional, missing or reordered error fails the row. Ranges
// are byte offsets with an exclusive end: in `1 2` the second number is 2..3.
TEST_P(PythonParserExpressionErrors, RecordsExactly) {
  EXPECT_EQ(error_displays(parser_test::parse_expr(GetParam().source)), GetParam().errors) << GetParam().source;
}

// A misplaced operand is still parsed in full, so the error covers all of it: in `x + lambda: 1`
// that is 4..13. Errors are not sorted by position: `yield from a, b` lists the inner tuple at
// 11..15 before the yield around it at 0..15. In `(a) := 1` the expression ends after the
// parenthesis, so `:=` is only a leftover token.
INSTANTIATE_TEST_SUITE_P(
    Precedence, PythonParserExpressionErrors,
    ::testing::Values(
        ErrorCase{"1 2", {"Unexpected token at the end of an expression at byte range 2..3"}},
        ErrorCase{"a not b", {"Unexpected token at the end of an expression at byte range 2..5"}},
        ErrorCase{"a, and", {"Expected an expression at byte range 3..6"}},
        ErrorCase{"a, b import", {"Expected `,`, found `import` at byte range 5..11"}},
        ErrorCase{"a, b c", {"Expected `,`, found name at byte range 5..6"}},
        ErrorCase{"(a.b := 1)", {"Assignment expression target must be an identifier at byte range 1..4"}},
        ErrorCase{"a == not b", {"Boolean 'not' expression cannot be used here at byte range 5..10"}},
        ErrorCase{"await -x", {"Unary '-' expression cannot be used here at byte range 6..8"}},
        ErrorCase{"await await x", {"Await expression cannot be used here at byte range 6..13"}},
        ErrorCase{"x + lambda: 1", {"Lambda expression cannot be used here at byte range 4..13"}},
        ErrorCase{"[*a or b]", {"Boolean expression cannot be used here at byte range 2..8"}},
        ErrorCase{"[*not a]", {"Boolean expression cannot be used here at byte range 2..7"}},
        ErrorCase{"{*a if b else c}", {"Conditional expression cannot be used here at byte range 2..15"}},
        ErrorCase{"yield from a, b",
                  {"Unparenthesized tuple expression cannot be used here at byte range 11..15",
                   "Yield expression cannot be used here at byte range 0..15"}},
        ErrorCase{"[yield]", {"Yield expression cannot be used here at byte range 1..6"}},
        ErrorCase{"yield x", {"Yield expression cannot be used here at byte range 0..7"}},
        ErrorCase{"*a, b", {"Starred expression cannot be used here at byte range 0..2"}},
        ErrorCase{"1 if x\n", {"Expected `else`, found newline at byte range 6..7"}},
        ErrorCase{")", {"Expected an expression at byte range 0..1"}},
        ErrorCase{"**a", {"Expected an expression at byte range 0..2"}},
        ErrorCase{"(a) := 1", {"Unexpected token at the end of an expression at byte range 4..6"}}));

// Most of these rows also show recovery, as one fault must give one error. `[a, , b]` reports the
// second comma at 4..5 and goes on to read `b`. In `[x for (a, f()) in y]` only the element that
// can't be assigned, `f()` at 11..14, is reported and not the whole target. Mixed string kinds are
// reported over the whole run of literals, 0..8.
INSTANTIATE_TEST_SUITE_P(
    Displays, PythonParserExpressionErrors,
    ::testing::Values(
        ErrorCase{"(*a)", {"Starred expression cannot be used here at byte range 1..3"}},
        ErrorCase{"[a b]", {"Expected `,`, found name at byte range 3..4"}},
        ErrorCase{"[a, , b]", {"Expected an expression or a ']' at byte range 4..5"}},
        ErrorCase{"[a, **b]", {"Expected an expression at byte range 4..6"}},
        ErrorCase{"{**a: b}", {"Starred expression cannot be used here at byte range 1..4"}},
        ErrorCase{"{a: **b}", {"Starred expression cannot be used here at byte range 4..7"}},
        ErrorCase{"{a := 1: 2}", {"Unparenthesized named expression cannot be used here at byte range 1..7"}},
        ErrorCase{"{1: 2 3: 4}", {"Expected `,`, found int at byte range 6..7"}},
        // At the end of input inside brackets the lexer's error replaces the
        // parser's ("Expected `}`", "Missing closing parenthesis") at the
        // same offset.
        ErrorCase{"{1: 2", {"unexpected EOF while parsing at byte range 5..5"}},
        ErrorCase{"(", {"unexpected EOF while parsing at byte range 1..1"}},
        ErrorCase{"b\"a\" \"b\"", {"Bytes literal cannot be mixed with non-bytes literals at byte range 0..8"}},
        ErrorCase{"a + if",
                  {"Expected an identifier, but found a keyword `if` that cannot be used here at byte range 4..6"}},
        ErrorCase{"[for x in y]", {"Expected an identifier at byte range 1..4"}},
        ErrorCase{"[x async x in y]", {"Expected `for`, found name at byte range 9..10"}},
        ErrorCase{"[x for 1 in y]", {"Invalid assignment target at byte range 7..8"}},
        ErrorCase{"[x for (a, f()) in y]", {"Invalid assignment target at byte range 11..14"}},
        ErrorCase{"a $ b", {"Got unexpected token $ at byte range 2..3"}}));

// A bare generator must be the sole argument, and even a trailing comma breaks that, as in `f(x
// for x in y,)`. A duplicate keyword is reported over name and value, `a=2` at 7..10. Outside
// brackets the end of input counts as an empty newline token, hence `found newline` at 8..8 for
// `lambda a`. A default on `*a` gives two errors, one for the `=` at 9..10 and one for the value
// left over after it. A lone `*` is reported at the star itself, but at `**k` when that follows.
INSTANTIATE_TEST_SUITE_P(
    CallsAndLambdas, PythonParserExpressionErrors,
    ::testing::Values(
        ErrorCase{"f(c=1, a)", {"Positional argument cannot follow keyword argument at byte range 7..8"}},
        ErrorCase{"f(**d, a)", {"Positional argument cannot follow keyword argument unpacking at byte range 7..8"}},
        ErrorCase{"f(**d, *a)",
                  {"Iterable argument unpacking cannot follow keyword argument unpacking at byte range 7..9"}},
        ErrorCase{"f(a=1, a=2)", {"Duplicate keyword argument \"a\" at byte range 7..10"}},
        ErrorCase{"f(x for x in y, 1)", {"Unparenthesized generator expression cannot be used here at byte range 2..14"}},
        ErrorCase{"f(x for x in y,)", {"Unparenthesized generator expression cannot be used here at byte range 2..14"}},
        ErrorCase{"f(a.b=1)", {"Expected a parameter name at byte range 2..5"}},
        ErrorCase{"f(a,)(", {"unexpected EOF while parsing at byte range 6..6"}},
        ErrorCase{"x[]", {"Expected index or slice expression at byte range 2..3"}},
        ErrorCase{"x[a:=1:2]", {"Unparenthesized named expression cannot be used here at byte range 2..6"}},
        ErrorCase{"x[*a:b]", {"Starred expression cannot be used here at byte range 2..4"}},
        ErrorCase{"x[a, , b]", {"Expected an expression or the end of the slice list at byte range 5..6"}},
        ErrorCase{"lambda a 1: 0", {"Expected `,`, found int at byte range 9..10"}},
        ErrorCase{"lambda a", {"Expected `,`, found newline at byte range 8..8"}},
        ErrorCase{"lambda /: 0", {"Position-only parameter separator not allowed as first parameter at byte range 7..8"}},
        ErrorCase{"lambda *, /: 0", {"Position-only parameter separator not allowed as first parameter at byte range 10..11"}},
        ErrorCase{"lambda a, /, b, /: 0", {"Only one '/' separator allowed at byte range 16..17"}},
        ErrorCase{"lambda a=1, b: 0",
                  {"Parameter without a default cannot follow a parameter with a default at byte range 12..13"}},
        ErrorCase{"lambda *: 0", {"Expected one or more keyword parameter after `*` separator at byte range 7..8"}},
        ErrorCase{"lambda *, **k: 0",
                  {"Expected one or more keyword parameter after `*` separator at byte range 10..13"}},
        ErrorCase{"lambda *a, *b: 0", {"Only one '*' parameter allowed at byte range 11..13"}},
        ErrorCase{"lambda *a, *: 0",
                  {"Keyword-only parameter separator not allowed after '*' parameter at byte range 11..12"}},
        ErrorCase{"lambda *, *: 0", {"Only one '*' separator allowed at byte range 10..11"}},
        ErrorCase{"lambda **a, c: 0", {"Parameter cannot follow var-keyword parameter at byte range 12..13"}},
        ErrorCase{"lambda **a, **b: 0", {"Parameter cannot follow var-keyword parameter at byte range 12..14"}},
        ErrorCase{"lambda *a=1: 0",
                  {"Parameter with `*` or `**` cannot have default value at byte range 9..10",
                   "Expected `,`, found int at byte range 10..11"}},
        ErrorCase{"lambda a=: 0", {"Expected an expression at byte range 9..10"}}));

// Each row is the allowed neighbour of a refused one above: `f(c=1, *a)` of `f(c=1, a)`, `(yield)`
// of `[yield]`, `[*(a or b)]` of `[*a or b]`, `-await x` of `await -x`, and `x[a:=1]` of
// `x[a:=1:2]`. A check made too strict fails here.
INSTANTIATE_TEST_SUITE_P(
    Valid, PythonParserExpressionErrors,
    ::testing::Values(ErrorCase{"f(c=1, *a)", {}}, ErrorCase{"(yield)", {}}, ErrorCase{"[*(a or b)]", {}},
                      ErrorCase{"-await x", {}}, ErrorCase{"x[a:=1]", {}}));

TEST(PythonParserModuleErrors, StatementListAndSeparators) {
  struct Case {
    const char* source;
    std::vector<std::string> errors;
  };
  // An indented block is reported once, at its first line: `b` and `c` share the indentation, and
  // only bytes 2..4 before `b` are listed. The return to the outer level adds no error either.
  // After `)` the rest of the line is skipped, so `x` brings no second error. Empty source and a
  // trailing semicolon are valid.
  const Case cases[] = {
      {"", {}},
      {"a; b\nc\n", {}},
      {"a;", {}},
      {"a b", {"Simple statements must be separated by newlines or semicolons at byte range 2..3"}},
      {"  a\nb\n", {"Unexpected indentation at byte range 0..2"}},
      {"a\n  b\n  c\nd\n", {"Unexpected indentation at byte range 2..4"}},
      {"a; for x in y: pass",
       {"Compound statements are not allowed on the same line as simple statements at byte range 3..6"}},
      {") x", {"Expected a statement at byte range 0..1"}},
  };
  // Plain loop over a local table, so the source is streamed to tell which row failed.
  for (const Case& c : cases) {
    EXPECT_EQ(error_displays(parser_test::parse_module(c.source)), c.errors) << c.source;
  }
}

// The semicolon at byte 5 and the newlines belong to no statement, but the module range includes
// them and runs to the end of the source at 9.
TEST(PythonParserModuleErrors, StatementRangesStopBeforeSeparators) {
  const auto parsed = parser_test::parse_module("a + 1;\nb\n");
  const auto& body = parsed.module()->body;
  // Stops the test before body[1] is read from a shorter list.
  ASSERT_EQ(body.size(), 2u);
  EXPECT_EQ(body[0].range().to_debug_string(), "0..5");
  EXPECT_EQ(body[1].range().to_debug_string(), "7..8");
  EXPECT_EQ(parsed.module()->range.to_debug_string(), "0..9");
}

TEST(PythonParserErrors, SameStartRuleKeepsTheFirstError) {
  // The source `x` is valid, so parsing adds no errors of its own and the final list holds just
  // what is added by hand here.
  vesk::python_parser::Parser parser("x", 0, vesk::python_parser::kExpressionOptions);
  using vesk::TextRange;
  using vesk::TextSize;
  parser.add_message("first", TextRange(TextSize(0), TextSize(1)));
  // Dropped because it starts at 0 like the error before it. The ends differ, 0 against 1, but
  // only the starts are compared.
  parser.add_message("dropped", TextRange(TextSize(0), TextSize(0)));
  parser.add_message("other", TextRange(TextSize(1), TextSize(1)));
  // Starts at 0 again, but the last recorded error is now the one at 1, so this one stays. The
  // list can therefore hold two errors with the same start when another lies between them.
  parser.add_message("kept: only the last error is compared", TextRange(TextSize(0), TextSize(1)));
  // Errors added before parse() is called are carried into its result.
  const auto parsed = parser.parse();
  std::vector<std::string> messages;
  for (const auto& error : parsed.errors) messages.push_back(error.message_text());
  EXPECT_EQ(messages, (std::vector<std::string>{"first", "other", "kept: only the last error is compared"}));
}

}  // namespace
