// Malformed modules: each gives exactly the listed errors (text and byte
// range, in order). Grouped by the rule that reports them.
#include <gtest/gtest.h>

#include "statement_test_support.hpp"

namespace {

using parser_test::error_displays;
using parser_test::module_sexpr;
using parser_test::parse_module;

using parser_test::ErrorCase;

// Fixture without state of its own; the tables below feed it one source text with its expected
// errors at a time. Each table's prefix becomes part of the test name, so a prefix can be used
// only once for this fixture.
class PythonParserStatementErrors : public ::testing::TestWithParam<ErrorCase> {};

// GoogleTest builds a class name from the suite and test names, so the plain TEST at the end of
// the file, which shares the suite name, must keep a different test name.
TEST_P(PythonParserStatementErrors, RecordsTheseErrors) {
  // The whole list is compared, so an extra follow-up error fails a row just as a missing one
  // does. Printing the source identifies the failing row.
  EXPECT_EQ(error_displays(parse_module(GetParam().source)), GetParam().errors) << GetParam().source;
}

// Rows for choosing a statement and for the clauses of `try` and `match`. An `else` after
// `finally` gives four errors because its leftovers are then read as statements: `else` at 28..32,
// its `:` at 32, the newline at 33 and the indentation at 34..36. Mixing `except` with `except*`
// marks the whole second handler, 29..46. `match (x)` without a colon could also be a call, but
// the expected error shows that it is read as a match statement.
INSTANTIATE_TEST_SUITE_P(
    Driver, PythonParserStatementErrors,
    ::testing::Values(
        ErrorCase{"@def f(): pass", {"Expected an identifier at byte range 1..4"}},
        ErrorCase{"@d\nx = 1",
                  {"Expected class, function definition or async function definition after decorator at byte "
                   "range 3..4"}},
        ErrorCase{"async x = 1", {"Expected `def`, `with` or `for` to follow `async`, found name at byte range 6..7"}},
        ErrorCase{"try:\n  pass\nx = 1", {"Expected `except` or `finally` after `try` block at byte range 12..13"}},
        ErrorCase{"try:\n  pass\nfinally:\n  pass\nelse:\n  pass",
                  {"`else` block must come before `finally` block at byte range 28..32",
                   "Expected a statement at byte range 32..33", "Expected a statement at byte range 33..34",
                   "Unexpected indentation at byte range 34..36"}},
        ErrorCase{"try:\n  pass\nexcept A:\n  pass\nexcept* B:\n  pass",
                  {"Cannot have both 'except' and 'except*' on the same 'try' at byte range 29..46"}},
        ErrorCase{"try:\n  pass\nexcept A, B as e:\n  pass",
                  {"Multiple exception types must be parenthesized when using `as` at byte range 19..23"}},
        ErrorCase{"try:\n  pass\nexcept* :\n  pass", {"Expected one or more exception types at byte range 20..21"}},
        ErrorCase{"try:\n  pass\nexcept A as:\n  pass", {"Expected name after `as` at byte range 23..24"}},
        ErrorCase{"match (x)\n  case 1: pass", {"Expected `:`, found newline at byte range 9..10"}},
        ErrorCase{"match x:\n  y\n", {"Expected `case` block at byte range 11..12", "Expected a statement at byte range 13..13"}},
        ErrorCase{"match x:\ny\n", {"Expected an indented block after `match` statement at byte range 9..10"}},
        ErrorCase{"x = 1 y = 2", {"Simple statements must be separated by newlines or semicolons at byte range 6..7"}},
        ErrorCase{"x = 1; if y: pass",
                  {"Compound statements are not allowed on the same line as simple statements at byte range 7..9"}},
        ErrorCase{"x = 1;", {}}));

// A missing block is reported at the token found in its place, so the range depends on what
// follows the colon: `if x:` ends there and gives the empty range 5..5, a newline gives 5..6, and
// a `y` on the next line gives 6..7. An unexpected indentation covers all the leading spaces of
// its line, 10..14 for four of them, and the return to the block's own level adds no second error.
// A missing colon, as in `for x in y pass`, does not stop the body from being read.
INSTANTIATE_TEST_SUITE_P(
    Blocks, PythonParserStatementErrors,
    ::testing::Values(
        ErrorCase{"if x:", {"Expected an indented block after `if` statement at byte range 5..5"}},
        ErrorCase{"if x:\n", {"Expected an indented block after `if` statement at byte range 5..6"}},
        ErrorCase{"if x:\ny", {"Expected an indented block after `if` statement at byte range 6..7"}},
        ErrorCase{"for x in y:\nz", {"Expected an indented block after `for` statement at byte range 12..13"}},
        ErrorCase{"class A:\nz", {"Expected an indented block after `class` definition at byte range 9..10"}},
        ErrorCase{"def f():\nz", {"Expected an indented block after function definition at byte range 9..10"}},
        ErrorCase{"if x: a b", {"Simple statements must be separated by newlines or semicolons at byte range 8..9"}},
        ErrorCase{"if x: pass; for y in z: pass",
                  {"Compound statements are not allowed on the same line as simple statements at byte range 12..15"}},
        ErrorCase{"if x: )\n", {"Expected a simple statement at byte range 6..7", "Expected a statement at byte range 7..8"}},
        ErrorCase{"if x:\n  a\n    b\n  c\n", {"Unexpected indentation at byte range 10..14"}},
        ErrorCase{"def f() -> a, b: pass", {"Multiple return types must be parenthesized at byte range 11..15"}},
        ErrorCase{"def f() -> : pass", {"Expected an expression at byte range 11..12"}},
        ErrorCase{"for x in y pass", {"Expected `:`, found `pass` at byte range 11..15"}},
        ErrorCase{"for f() in y: pass", {"Invalid assignment target at byte range 4..7"}}));

// Rows for statements that fit on one line. An empty name or target list is reported at the token
// after the keyword, which at the end of the text is an empty range, as 3..3 for `del`. Target
// checks go into tuples: `del (a, f())` marks only the call, at 8..11. In `a = 1 = f()` only the
// `1` is refused, because the last part of a chain is the value and may be a call. Annotated
// targets have separate messages for a list, a tuple and other forms.
INSTANTIATE_TEST_SUITE_P(
    Simple, PythonParserStatementErrors,
    ::testing::Values(
        ErrorCase{"del", {"Delete statement must have at least one target at byte range 3..3"}},
        ErrorCase{"del a b", {"Expected `,`, found name at byte range 6..7"}},
        ErrorCase{"del f()", {"Invalid delete target at byte range 4..7"}},
        ErrorCase{"del (a, f())", {"Invalid delete target at byte range 8..11"}},
        ErrorCase{"del *a", {"Invalid delete target at byte range 4..6"}},
        ErrorCase{"global", {"Global statement must have at least one name at byte range 6..6"}},
        ErrorCase{"nonlocal\n", {"Nonlocal statement must have at least one name at byte range 8..9"}},
        ErrorCase{"global a,", {"Trailing comma not allowed at byte range 8..9"}},
        ErrorCase{"raise from e", {"Exception missing in `raise` statement with cause at byte range 6..10"}},
        ErrorCase{"raise a, b", {"Unparenthesized tuple expression cannot be used here at byte range 6..10"}},
        ErrorCase{"assert x,", {"Expected an expression at byte range 9..9"}},
        ErrorCase{"[a]: int", {"Only single target (not list) can be annotated at byte range 0..3"}},
        ErrorCase{"a, b: int", {"Only single target (not tuple) can be annotated at byte range 0..4"}},
        ErrorCase{"f(): int", {"Invalid annotated assignment target at byte range 0..3"}},
        ErrorCase{"x: int =", {"Expected an expression at byte range 8..8"}},
        ErrorCase{"f() += 1", {"Invalid augmented assignment target at byte range 0..3"}},
        ErrorCase{"a = b = )", {"Expected an expression at byte range 8..9"}},
        ErrorCase{"a = b = c )", {"Expected an assignment target at byte range 10..11"}},
        ErrorCase{"a = 1 = f()", {"Invalid assignment target at byte range 4..5"}},
        ErrorCase{"type X[] = int", {"Type parameter list cannot be empty at byte range 7..8"}}));

// A trailing comma is an error in a bare name list but valid inside parentheses, which is why
// `from a import (b, c,)` expects no errors. Two commas in a row count as a missing name instead,
// reported at the second comma, 9..10. A parenthesized star is marked from the bracket through the
// star, 14..16, without the closing bracket. The last two rows cover type parameter lists, where
// the error falls on the `]`.
INSTANTIATE_TEST_SUITE_P(
    Imports, PythonParserStatementErrors,
    ::testing::Values(
        ErrorCase{"import", {"Expected one or more symbol names after import at byte range 6..6"}},
        ErrorCase{"import a,", {"Trailing comma not allowed at byte range 8..9"}},
        ErrorCase{"import a,,", {"Expected an import name at byte range 9..10"}},
        ErrorCase{"import a b", {"Expected `,`, found name at byte range 9..10"}},
        ErrorCase{"from import x", {"Expected a module name at byte range 5..11"}},
        ErrorCase{"from a import b, c,", {"Trailing comma not allowed at byte range 18..19"}},
        ErrorCase{"from a import (b, c,)", {}},
        ErrorCase{"from a import (*)", {"Star import cannot be parenthesized at byte range 14..16"}},
        ErrorCase{"from a import *, b", {"Star import must be the only import at byte range 14..18"}},
        ErrorCase{"from a import b as", {"Expected symbol after `as` at byte range 18..18"}},
        ErrorCase{"from a import (b", {"unexpected EOF while parsing at byte range 16..16"}},
        ErrorCase{"def f[](): pass", {"Type parameter list cannot be empty at byte range 6..7"}},
        ErrorCase{"class A[T:]: pass", {"Expected an expression at byte range 10..11"}}));

// An `as` inside the parentheses makes them a list of with items and not a tuple. That is why the
// unparenthesized `a := b`, which a tuple would allow, is refused beside `c as d`. A comma after
// the last item is an error whether the items before it are bare, at 9..10, or in parentheses, at
// 11..12.
INSTANTIATE_TEST_SUITE_P(
    With, PythonParserStatementErrors,
    ::testing::Values(
        ErrorCase{"with a, b,: pass", {"Trailing comma not allowed at byte range 9..10"}},
        ErrorCase{"with (a, b),: pass", {"Trailing comma not allowed at byte range 11..12"}},
        ErrorCase{"with : pass", {"Expected the start of an expression after `with` keyword at byte range 5..6"}},
        ErrorCase{"with (a := b, c as d): pass",
                  {"Unparenthesized named expression cannot be used here at byte range 6..12"}},
        ErrorCase{"with (yield, c as d): pass", {"Yield expression cannot be used here at byte range 6..11"}},
        ErrorCase{"with (a as b c): pass", {"Expected `,`, found name at byte range 13..14"}},
        ErrorCase{"with a as f(): pass", {"Invalid assignment target at byte range 10..13"}}));

// The tables above check only errors, so these cases pin the trees that recovery leaves behind.
TEST(PythonParserStatementErrors, RecoveryKeepsTheStatements) {
  // `else` after `finally` is reported once and then skipped by the module
  // list; a misplaced `async` is dropped; a decorator without a definition
  // leaves the placeholder definition.
  EXPECT_EQ(module_sexpr(parse_module("async x = 1")), "Assign([x!] Int(1))");
  // The placeholder has an empty name and an empty body but keeps the decorator, and the
  // assignment follows as a statement of its own.
  EXPECT_EQ(module_sexpr(parse_module("@d\nx = 1")), "Def( @d Params([][] []) -> _ []) Assign([x!] Int(1))");
  // Here the decorator's expression is the missing part, and the definition after it is read in
  // full.
  EXPECT_EQ(module_sexpr(parse_module("@def f(): pass")), "Def(f @<missing> Params([][] []) -> _ [Pass])");
  // `_` prints an absent part, here the exception; the cause is kept.
  EXPECT_EQ(module_sexpr(parse_module("raise from e")), "Raise(_ e)");
  // The missing comma is reported, then the list goes on, so neither name is lost. The import
  // below behaves the same way.
  EXPECT_EQ(module_sexpr(parse_module("del a b")), "Del[a b]");
  EXPECT_EQ(module_sexpr(parse_module("import a b")), "Import[a b]");
  // With no item at all the statement still exists, with an empty item list and its body.
  EXPECT_EQ(module_sexpr(parse_module("with : pass")), "With([] [Pass])");
  // Both expressions stay in the body of the `if`, although nothing separates them.
  EXPECT_EQ(module_sexpr(parse_module("if x: a b")), "If(x [a b] [])");
  // Both handlers stay in one list and print alike, so only the recorded error shows that the two
  // kinds were mixed.
  EXPECT_EQ(module_sexpr(parse_module("try:\n  pass\nexcept A:\n  pass\nexcept* B:\n  pass")),
            "Try([Pass] [Except(A _ [Pass]) Except(B _ [Pass])] [] [])");
}

}  // namespace
