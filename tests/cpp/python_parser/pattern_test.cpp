// Match patterns: the tree of each pattern form, the errors of misplaced or
// invalid parts, and the expressions that stand in for patterns where an
// expression is needed (mapping keys, class names, complex operands).
#include <algorithm>

#include <gtest/gtest.h>

#include "statement_test_support.hpp"

namespace {

using parser_test::error_displays;
using parser_test::parse_module;

// One row of the tables below. The test puts the pattern text into a one-case match statement,
// compares its printed tree with `tree`, and compares every recorded error with `errors`. A
// malformed pattern still needs a tree, because the parser recovers and builds one.
struct PatternCase {
  const char* pattern;  // between `case ` and `:`
  const char* tree;
  // Each entry is the message, a space and `start..end`. Order and count matter, and an empty list
  // asserts that the parse records no error at all.
  std::vector<std::string> errors;  // ranges relative to the pattern's start
};

class PythonParserPatterns : public ::testing::TestWithParam<PatternCase> {};

// Parses "match x:\n  case {pattern}: pass\n"; the pattern starts at 16.
TEST_P(PythonParserPatterns, TreeAndErrors) {
  const PatternCase& c = GetParam();
  // `match x:\n` takes 9 bytes and `  case ` takes 7, which is where the 16 below comes from.
  // Changing this prefix means changing both subtractions, or every expected range shifts.
  const auto parsed = parse_module(std::string("match x:\n  case ") + c.pattern + ": pass\n");
  const auto* match = parsed.module()->body[0].as<vesk::python_ast::StmtMatch>();
  ASSERT_NE(match, nullptr) << c.pattern;
  // Recovery must not split a malformed pattern into further cases, and `cases[0]` is read next,
  // so this has to stop the test.
  ASSERT_EQ(match->cases.size(), 1u) << c.pattern;
  EXPECT_EQ(parser_test::pattern_sexpr(match->cases[0].pattern), c.tree) << c.pattern;
  std::vector<std::string> errors;
  for (const auto& error : parsed.errors) {
    // The cast to a signed int comes before the subtraction so that a range lying before the
    // pattern prints as a negative number. The `+x` row depends on it: its missing left operand is
    // an empty range at byte 15, the end of `case`, and prints as `-1..-1`.
    errors.push_back(fmt::format("{} {}..{}", error.message_text(), static_cast<int>(error.range.start().raw) - 16,
                                 static_cast<int>(error.range.end().raw) - 16));
  }
  EXPECT_EQ(errors, c.errors) << c.pattern;
}

// Parentheses alone leave no trace in the tree, so `(a)` prints as `a`, while the comma in `(a,)`
// makes a sequence. Literals and dotted names print inside `Value`, but None, True and False
// inside `Single`. A class pattern prints the class, then the positional patterns, then the
// keyword patterns.
INSTANTIATE_TEST_SUITE_P(
    Valid, PythonParserPatterns,
    ::testing::Values(
        PatternCase{"_", "_", {}}, PatternCase{"x", "x", {}}, PatternCase{"*_, a", "Seq[Star(_) a]", {}},
        PatternCase{"a, b", "Seq[a b]", {}}, PatternCase{"(a, b)", "Seq[a b]", {}},
        PatternCase{"[a, b]", "Seq[a b]", {}}, PatternCase{"(a,)", "Seq[a]", {}}, PatternCase{"[a]", "Seq[a]", {}},
        PatternCase{"(a)", "a", {}}, PatternCase{"()", "Seq[]", {}}, PatternCase{"[]", "Seq[]", {}},
        PatternCase{"[*a]", "Seq[Star(a)]", {}}, PatternCase{"*a, b", "Seq[Star(a) b]", {}},
        PatternCase{"None", "Single(None)", {}}, PatternCase{"True | False", "Or[Single(True) Single(False)]", {}},
        PatternCase{"-1", "Value(Unary(USub Int(1)))", {}},
        PatternCase{"1 + 2j", "Value(BinOp(Add Int(1) Complex(2j)))", {}},
        PatternCase{"-1 - 2j", "Value(BinOp(Sub Unary(USub Int(1)) Complex(2j)))", {}},
        PatternCase{"\"a\" \"b\"", "Value(StringLiteral)", {}},
        PatternCase{"a.b.C", "Value(Attr(Attr(a b) C))", {}},
        PatternCase{"a.b.C()", "Class(Attr(Attr(a b) C) [] [])", {}},
        PatternCase{"Point(1, y=[a, *_]) as p", "As(Class(Point [Value(Int(1))] [y=Seq[a Star(_)]]) p)", {}},
        PatternCase{"{1: a, **rest}", "Map{Int(1):a **rest}", {}},
        PatternCase{"{None: a, True: b, 'k': c}", "Map{None:a True:b StringLiteral:c}", {}},
        PatternCase{"(1 | 2) as x", "As(Or[Value(Int(1)) Value(Int(2))] x)", {}}));

// A name turned from a pattern into an expression prints with `!`, the mark assignment targets
// carry in module trees, and a part with no expression form prints as `<missing>`, as `x as y`
// does in `[x as y]()`. Two `**` entries keep the last one, so `{**r, **s}` prints only `**s`.
// Errors are listed in the order the parser gives them, not by position: in the `+x` row the one
// at 0 comes before the one at -1.
INSTANTIATE_TEST_SUITE_P(
    Invalid, PythonParserPatterns,
    ::testing::Values(
        PatternCase{"*a", "Star(a)", {"Star pattern cannot be used here 0..2"}},
        PatternCase{"a | *b", "Or[a Star(b)]", {"Star pattern cannot be used here 4..6"}},
        PatternCase{"*a | b", "Or[Star(a) b]", {"Star pattern cannot be used here 0..2"}},
        // A group holds no star pattern, as CPython reads it.
        PatternCase{"[(*a)]", "Seq[Star(a)]", {"Star pattern cannot be used here 2..4"}},
        PatternCase{"(*a), b", "Seq[Star(a) b]", {"Star pattern cannot be used here 1..3"}},
        PatternCase{"(*a)", "Star(a)", {"Star pattern cannot be used here 1..3"}},
        PatternCase{"x as _", "As(x _)", {"cannot use '_' as a target 5..6"}},
        PatternCase{"Point(x=1, y)", "Class(Point [y] [x=Value(Int(1))])",
                    {"Positional patterns cannot follow keyword patterns 11..12"}},
        PatternCase{"Point(1=2)", "Class(Point [] [=Value(Int(2))])",
                    {"Expected an identifier for the keyword pattern 6..7"}},
        PatternCase{"1()", "Class(Int(1) [] [])", {"Invalid value for a class pattern 0..1"}},
        PatternCase{"[a]()", "Class(List[a!] [] [])", {"Invalid value for a class pattern 0..3"}},
        PatternCase{"(a | b | c)()", "Class(BinOp(BitOr BinOp(BitOr a! b!) c!) [] [])",
                    {"Invalid value for a class pattern 1..10"}},
        PatternCase{"[x as y]()", "Class(List[<missing>] [] [])", {"Invalid value for a class pattern 0..8"}},
        PatternCase{"{**r, 1: a}", "Map{Int(1):a **r}", {"Pattern cannot follow a double star pattern 6..10"}},
        PatternCase{"{**r, **s}", "Map{**s}", {"Only one double star pattern is allowed 6..9"}},
        PatternCase{"{x: 1}", "Map{x!:Value(Int(1))}", {"Invalid mapping pattern key 1..2"}},
        PatternCase{"{*_: 1}", "Map{*_!:Value(Int(1))}", {"Star pattern cannot be used here 1..3"}},
        PatternCase{"+1", "Value(Unary(UAdd Int(1)))", {"Unary '+' is not allowed as a literal pattern 0..2"}},
        PatternCase{"1j + 2j", "Value(BinOp(Add Complex(1j) Complex(2j)))",
                    {"Expected a real number in complex literal pattern 0..2"}},
        PatternCase{"1 + 2", "Value(BinOp(Add Int(1) Int(2)))",
                    {"Expected an imaginary number in complex literal pattern 4..5"}},
        PatternCase{"+x", "Value(BinOp(Add <missing> x!))",
                    {"Expected a pattern 0..1", "Expected a real number in complex literal pattern -1..-1",
                     "Expected an imaginary number in complex literal pattern 1..2"}},
        PatternCase{"Point(a b)", "Class(Point [a b] [])", {"Expected `,`, found name 8..9"}}));

// Three checks on the statement around the pattern: an unclosed bracket, guards with and without
// an expression, and a starred subject.
TEST(PythonParserPatterns, CaseBlocksGuardsAndMissingBrackets) {
  // A line break inside the bracket is not a logical newline, so the `:`
  // is what shows the bracket is missing.
  const std::vector<std::string> open = error_displays(parse_module("match x:\n  case (:\n    pass\n"));
  // Only the presence of this error is checked, so other errors from the same recovery do not fail
  // the test. The bracket is byte 16, and the range covers the `:` at 17 where `)` was expected.
  EXPECT_NE(std::find(open.begin(), open.end(), "Missing ')' at byte range 17..18"), open.end());
  const auto guarded = parse_module("match x:\n  case a if a > 0: pass\n  case b if : pass\n");
  EXPECT_EQ(error_displays(guarded), std::vector<std::string>{"Expected an expression at byte range 45..46"});
  // The empty guard of the second case is reported above but leaves nothing in the tree: `b`
  // prints like a case without a guard, and its body is still read.
  EXPECT_EQ(parser_test::module_sexpr(guarded),
            "Match(x Case(a if Compare(a Gt Int(0)) [Pass]) Case(b [Pass]))");
  EXPECT_EQ(error_displays(parse_module("match *a:\n  case _: pass\n")),
            std::vector<std::string>{"Starred expression cannot be used here at byte range 6..8"});
}

// The printed trees carry no ranges, so the positions inside converted expressions are checked
// here on the nodes themselves.
TEST(PythonParserPatterns, ConvertedExpressionsKeepPatternRanges) {
  // `*_` as a mapping key: a starred `_` whose name covers the `_` only.
  const auto parsed = parse_module("match x:\n  case {*_: 1}: pass\n");
  const auto* match = parsed.module()->body[0].as<vesk::python_ast::StmtMatch>();
  const auto* mapping = match->cases[0].pattern.as<vesk::python_ast::PatternMatchMapping>();
  const auto* starred = mapping->keys[0].as<vesk::python_ast::ExprStarred>();
  ASSERT_NE(starred, nullptr);
  // The `{` is byte 16, so `*_` covers 17..19 and its name starts one byte later, at 18.
  EXPECT_EQ(starred->range.to_debug_string(), "17..19");
  EXPECT_EQ(starred->value->range().to_debug_string(), "18..19");
  // An or-pattern as a class name: each join ranges from the first operand.
  const auto or_class = parse_module("match x:\n  case (a | b | c)(): pass\n");
  const auto* cls = or_class.module()->body[0].as<vesk::python_ast::StmtMatch>()->cases[0].pattern.as<
      vesk::python_ast::PatternMatchClass>();
  // The joins nest to the left, as `(a | b) | c`, so the outer node's left operand is the join of
  // `a` and `b`.
  const auto* outer = cls->cls->as<vesk::python_ast::ExprBinOp>();
  // The parentheses at 16 and 26 stay outside: `a` starts at 17 and `c` ends at 26. The inner join
  // has the same start but ends after `b`, at 22.
  EXPECT_EQ(outer->range.to_debug_string(), "17..26");
  EXPECT_EQ(outer->left->range().to_debug_string(), "17..22");
}

}  // namespace
