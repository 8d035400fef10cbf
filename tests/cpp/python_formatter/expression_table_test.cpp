// Worked examples of expressions as statements: source parentheses,
// numbers, optional parentheses, operator chains, call chains, calls,
// attributes, subscripts, tuples and unary operators, and the statements
// whose lists and values they write. Defaults: width 88, indent 4.
#include <gtest/gtest.h>

#include "formatter_test_support.hpp"

namespace python_formatter_test {
namespace {

TEST(ExpressionTable, SourceParentheses) {
  expect_rows({
      {"((a))⏎", {}, "(a)⏎"},
      {"(  # c⏎a)⏎", {}, "(  # c⏎    a⏎)⏎"},
      {"(a + b)⏎", {}, nullptr},
      {"True⏎None⏎...⏎False⏎", {}, nullptr},
      {"yield⏎yield  x⏎yield from  x⏎", {}, "yield⏎yield x⏎yield from x⏎"},
  });
}

TEST(ExpressionTable, Numbers) {
  expect_rows({
      {"0XFF⏎0xabc_def⏎0B1010⏎0O17⏎", {}, "0xFF⏎0xABC_DEF⏎0b1010⏎0o17⏎"},
      {"0o17⏎0b1⏎1_000⏎0x1F⏎", {}, nullptr},
      {".5⏎5.⏎1.E5⏎1E+5⏎1.5E-3⏎", {}, "0.5⏎5.0⏎1.0e5⏎1e5⏎1.5e-3⏎"},
      {"1e5⏎1.5⏎10.0⏎1_000.0⏎", {}, nullptr},
      {"10J⏎.5j⏎5.J⏎1E+2J⏎", {}, "10j⏎0.5j⏎5.0j⏎1e2j⏎"},
  });
}

TEST(ExpressionTable, OptionalParentheses) {
  expect_rows({
      // Best fit: parentheses only when they make the value fit.
      {"await xxxxxxxx⏎", width(13), "await (⏎    xxxxxxxx⏎)⏎"},
      {"await xxxxxxxx⏎", width(5), nullptr},
      {"await (x  # c⏎)⏎", {}, "await (⏎    x  # c⏎)⏎"},
      // Inside brackets the value's source parentheses go, unless they
      // hold its comment (which would trail the sum on the next pass).
      {"(b + await (a))⏎", {}, "(b + await a)⏎"},
      {"(b + await (a  # c⏎))⏎", {}, "(⏎    b⏎    + await (⏎        a  # c⏎    )⏎)⏎"},
      // Only + - << >> | ^ statements may gain parentheses.
      {"aaaa + bbbb + cccc⏎", width(10), "(⏎    aaaa⏎    + bbbb⏎    + cccc⏎)⏎"},
      {"aaaa + f(bbbb)⏎", width(12), "aaaa + f(⏎    bbbb⏎)⏎"},
      {"aaaa * bbbb * cccc⏎", width(1), nullptr},
      {"ffff(xxxx)⏎", width(1), "ffff(⏎    xxxx⏎)⏎"},
  });
}

TEST(ExpressionTable, OperatorChains) {
  expect_rows({
      {"(aaaa + bbbb * cccc - dddd)⏎", width(20), "(⏎    aaaa⏎    + bbbb * cccc⏎    - dddd⏎)⏎"},
      {"(a + b + c + d + e)⏎", width(5), "(⏎    a⏎    + b⏎    + c⏎    + d⏎    + e⏎)⏎"},
      {"(aaaa < bbbb < cccc)⏎", width(10), "(⏎    aaaa⏎    < bbbb⏎    < cccc⏎)⏎"},
      {"(aaaa and bbbb or cccc)⏎", width(10), "(⏎    aaaa⏎    and bbbb⏎    or cccc⏎)⏎"},
      {"a is  not b⏎a  not  in b⏎", {}, "a is not b⏎a not in b⏎"},
      {"i ** 2⏎x**-y⏎a.b ** c.d⏎x**f(y)⏎x**(y)⏎-x**2⏎", {}, "i**2⏎x**-y⏎a.b**c.d⏎x ** f(y)⏎x ** (y)⏎-(x**2)⏎"},
      {"2 ** 8⏎x**(y + 1)⏎x**y[0]⏎x**\"s\"⏎", {}, "2**8⏎x ** (y + 1)⏎x ** y[0]⏎x ** \"s\"⏎"},
      {"(aaaa**bbbb)⏎", width(8), "(⏎    aaaa⏎    ** bbbb⏎)⏎"},
      // The parentheses a power operand of a unary operator gets are its
      // brackets: no optional pair around them, as on the second pass.
      {"x = -aaaa**bbbb⏎", width(12), "x = -(⏎    aaaa⏎    ** bbbb⏎)⏎"},
      // A comment after an operator on its line trails the left operand;
      // after a line break before the operator it stays with the operator.
      {"(a +  # n⏎b)⏎", {}, "(⏎    a  # n⏎    + b⏎)⏎"},
      {"(a⏎+  # n⏎b)⏎", {}, "(⏎    a⏎    +  # n⏎    b⏎)⏎"},
      // Comments before a parenthesized operand's "(" and after its ")".
      {"(x +⏎# c⏎(a + b))⏎", {}, "(⏎    x⏎    +⏎    # c⏎    (a + b)⏎)⏎"},
      {"(x + (a + b)  # c⏎ * y)⏎", {}, "(⏎    x⏎    + (a + b)  # c⏎    * y⏎)⏎"},
      // Between doubled parentheses a comment stays inside the one pair.
      {"a == (  # c⏎    ( a ) )⏎", {}, "a == (  # c⏎    a⏎)⏎"},
  });
}

TEST(ExpressionTable, CallChains) {
  expect_rows({
      {"(x.aaaa(1).bbbb(2).cccc(3))⏎", width(20), "(⏎    x.aaaa(1)⏎    .bbbb(2)⏎    .cccc(3)⏎)⏎"},
      {"((x).a().b())⏎", width(12), "(⏎    (x)⏎    .a()⏎    .b()⏎)⏎"},
      // Outside brackets a chain is never fluent.
      {"x.aaaa(1).bbbb(2).cccc(3)⏎", width(20), "x.aaaa(1).bbbb(⏎    2⏎).cccc(3)⏎"},
      // A decimal number before a dot counts as the parenthesized value it
      // becomes.
      {"(1 .aaaa().bbbb())⏎", width(10), "(⏎    (1)⏎    .aaaa()⏎    .bbbb()⏎)⏎"},
  });
}

TEST(ExpressionTable, Calls) {
  expect_rows({
      {"f()⏎f((a))⏎", {}, nullptr},
      {"f(  # c⏎)⏎", {}, nullptr},
      {"f((a),)⏎", {}, "f(⏎    (a),⏎)⏎"},
      // The outermost pair around the lone argument is the call's own, so
      // a comment before the call's ")" stays inside the argument's pair.
      {"f((a)  # c⏎)⏎", {}, "f(⏎    (⏎        a  # c⏎    )⏎)⏎"},
      {"f(a, c = 1, *b, **d)⏎", {}, "f(a, c=1, *b, **d)⏎"},
      {"f(a, c = 1, *b)⏎", {}, "f(a, c=1, *b)⏎"},
      // A lone generator argument borrows the call's parentheses; its own
      // stay.
      {"f(x for x in y)⏎f((x for x in y))⏎", {}, nullptr},
      {"f(a, b,)⏎", {}, "f(⏎    a,⏎    b,⏎)⏎"},
      {"f(a, b,)⏎", ignore_magic_comma(), "f(a, b)⏎"},
      // A lone multi-line triple-quoted string that opens on the line of
      // "(" hugs, unless a magic comma follows it.
      {"f(\"\"\"a⏎b\"\"\")⏎", {}, nullptr},
      {"f(⏎\"\"\"a⏎b\"\"\")⏎", {}, "f(⏎    \"\"\"a⏎b\"\"\"⏎)⏎"},
      {"f(\"\"\"a⏎b\"\"\",)⏎", {}, "f(⏎    \"\"\"a⏎b\"\"\",⏎)⏎"},
      {"f(\"\"\"a⏎b\"\"\",)⏎", ignore_magic_comma(), "f(\"\"\"a⏎b\"\"\")⏎"},
  });
}

TEST(ExpressionTable, AttributesSubscriptsAndTuples) {
  expect_rows({
      {"1 .real⏎1.0.real⏎0x1.real⏎1j.real⏎a.real⏎", {}, "(1).real⏎(1.0).real⏎0x1.real⏎1j.real⏎a.real⏎"},
      {"((a)  # c⏎.b)⏎", {}, "(⏎    (a)  # c⏎    .b⏎)⏎"},
      {"(a)[b]⏎", {}, nullptr},
      {"x[  # c⏎1]⏎", {}, "x[  # c⏎    1⏎]⏎"},
      {"1,⏎x[a,]⏎", {}, "(1,)⏎x[a,]⏎"},
      {"x[a, b,]⏎", {}, "x[⏎    a,⏎    b,⏎]⏎"},
      {"(  # c⏎)⏎", {}, nullptr},
  });
}

// Implicitly concatenated string operands take the string layout (the
// strings themselves are still written as their source text): each output
// parses, keeps its comments and comes back unchanged.
TEST(ExpressionTable, StringOperandsSettle) {
  for (const char* input : {"(aaaa + \"a\" \"b\" + cccc)⏎", "(\"a\" \"b\" + x)⏎", "(x + \"a\" \"b\")⏎",
                            "(\"a\" \"b\" + \"c\" \"d\")⏎", "(x  # c⏎ + \"a\"⏎ \"b\" + y)⏎",
                            "(x + # c⏎ \"a\" \"b\")⏎", "(x <⏎ \"a\"  # c⏎ \"b\")⏎", "x + \"a\" \"b\" + y⏎"}) {
    for (const uint16_t line_width : {1, 88}) {
      const std::string first = format(lines(input), width(line_width));
      ASSERT_FALSE(first.starts_with("error: ")) << input << ": " << first;
      EXPECT_EQ(format(first, width(line_width)), first) << input;
      EXPECT_EQ(first.find("# c") != std::string::npos, std::string_view(input).find("# c") != std::string_view::npos)
          << input;
    }
  }
}

TEST(ExpressionTable, UnaryOperators) {
  expect_rows({
      {"not  x⏎-  x⏎+x⏎~ x⏎-(x)⏎", {}, "not x⏎-x⏎+x⏎~x⏎-(x)⏎"},
      // A comment after the operator ends the operator's line (at the end
      // of the operand's line it would belong to an enclosing chain on the
      // next pass); a leading comment of the operand puts the operand on a
      // new line too; inside the parentheses a power operand gets, it
      // stays inside them.
      {"(-  # c⏎x)⏎", {}, "(⏎    -  # c⏎    x⏎)⏎"},
      {"(not a and b or -  # c⏎c ** ~d)⏎", width(40), "(⏎    not a⏎    and b⏎    or -  # c⏎    (c**~d)⏎)⏎"},
      {"(a or -⏎# c⏎c ** d)⏎", {}, "(⏎    a⏎    or -(⏎        # c⏎        c**d⏎    )⏎)⏎"},
      {"(-⏎# c⏎x)⏎", {}, "(⏎    -⏎    # c⏎    x⏎)⏎"},
  });
}

TEST(ExpressionTable, StatementsWithLists) {
  expect_rows({
      {"global aaaa, bbbb⏎", width(10), "global \\⏎    aaaa, \\⏎    bbbb⏎"},
      {"from m import (a)⏎", width(10), "from m import (⏎    a,⏎)⏎"},
      {"from m import (a  # c⏎as b)⏎", {}, "from m import (⏎    a  # c⏎    as b,⏎)⏎"},
      {"x;⏎", notebook(), "x;⏎"},
      {"x;⏎", {}, "x⏎"},
      {"x;⏎y⏎", notebook(), "x⏎y⏎"},
  });
}

}  // namespace
}  // namespace python_formatter_test
