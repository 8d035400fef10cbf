// Trees of the expression grammar: precedence, prefix forms, atoms,
// displays, comprehensions, calls, subscripts, slices, lambdas and numbers.
#include <gtest/gtest.h>

#include "parser_test_support.hpp"

namespace {

using parser_test::parse_expr;
using parser_test::sexpr_of;

using parser_test::TreeCase;

// The fixture holds no state and only carries the table row. Instantiated suites get a prefix, as
// in `Precedence/PythonParserTree`, so the plain TESTs below can use the same suite name.
class PythonParserTree : public ::testing::TestWithParam<TreeCase> {};

// The tree is compared as printed text, so a row must match the printer to the last space. The
// unchecked parse gives a tree even when errors were recorded, which is why the error list is
// tested separately.
TEST_P(PythonParserTree, BuildsTheTreeWithoutErrors) {
  const auto parsed = parse_expr(GetParam().source);
  EXPECT_EQ(sexpr_of(parsed), GetParam().tree) << GetParam().source;
  // The streamed message is evaluated only when the expectation fails, so front() is never called
  // on an empty list.
  EXPECT_TRUE(parsed.errors.empty()) << parsed.errors.front().display();
}

// Grouping shows in the nesting: `a - b - c` puts the first subtraction on the left, `a ** b ** c`
// puts the second power on the right. `or` and `and` chains stay flat, so `a or b or c` is one
// BoolOp with three values. A conditional prints as value, test, alternative, so `a if b else c`
// is If(a b c). A `!` marks a name that is stored to.
INSTANTIATE_TEST_SUITE_P(
    Precedence, PythonParserTree,
    ::testing::Values(
        TreeCase{"a - b - c", "BinOp(Sub BinOp(Sub a b) c)"},
        TreeCase{"a ** b ** c", "BinOp(Pow a BinOp(Pow b c))"},
        TreeCase{"-a ** b", "Unary(USub BinOp(Pow a b))"},
        TreeCase{"2 ** -1", "BinOp(Pow Int(2) Unary(USub Int(1)))"},
        TreeCase{"await a ** b", "BinOp(Pow Await(a) b)"},
        TreeCase{"a + b * c @ d", "BinOp(Add a BinOp(MatMult BinOp(Mult b c) d))"},
        TreeCase{"a | b ^ c & d << e", "BinOp(BitOr a BinOp(BitXor b BinOp(BitAnd c BinOp(LShift d e))))"},
        TreeCase{"a < b == c", "Compare(a Lt b Eq c)"},
        TreeCase{"a not in b", "Compare(a NotIn b)"},
        TreeCase{"a is not b", "Compare(a IsNot b)"},
        TreeCase{"not a == b", "Unary(Not Compare(a Eq b))"},
        TreeCase{"a and b or c", "BoolOp(Or [BoolOp(And [a b]) c])"},
        TreeCase{"a or b and c", "BoolOp(Or [a BoolOp(And [b c])])"},
        TreeCase{"a or b or c", "BoolOp(Or [a b c])"},
        TreeCase{"-await x", "Unary(USub Await(x))"},
        TreeCase{"(a := 1)", "Named(a! Int(1))"},
        TreeCase{"a if b else c if d else e", "If(a b If(c d e))"},
        TreeCase{"lambda: a if b else c", "Lambda(_ If(a b c))"},
        TreeCase{"a, b", "Tuple[a b]"},
        TreeCase{"a, b,", "Tuple[a b]"},
        TreeCase{"x\n", "x"},
        TreeCase{"(yield)", "Yield(_)"},
        TreeCase{"(yield a, *b)", "Yield(Tuple[a *b])"}));

// Parentheses around a single value leave no node, so `(a)` is just `a`, while `(a,)` is a tuple.
// In `[x for (a, *b.c) in y]` only `a` gets the `!`, because `b` is read to reach its attribute.
// An unpacking has no key: a Dict prints it as `**a`, a DictComp as `_:a`.
INSTANTIATE_TEST_SUITE_P(
    Atoms, PythonParserTree,
    ::testing::Values(
        TreeCase{"()", "TupleP[]"}, TreeCase{"(a)", "a"}, TreeCase{"(a,)", "TupleP[a]"},
        TreeCase{"(*a, b)", "TupleP[*a b]"}, TreeCase{"[*a, b]", "List[*a b]"},
        TreeCase{"(x for x in y)", "Gen(x for x! in y)"},
        TreeCase{"[x for x in y if a if b]", "ListComp(x for x! in y if a if b)"},
        TreeCase{"[x for (a, *b.c) in y]", "ListComp(x for TupleP[a! *Attr(b c)] in y)"},
        TreeCase{"[x async for x in y for z in x]", "ListComp(x async-for x! in y for z! in x)"},
        TreeCase{"[*a for a in b]", "ListComp(*a for a! in b)"},
        TreeCase{"{}", "Dict[]"}, TreeCase{"{a}", "Set[a]"}, TreeCase{"{a: b}", "Dict[a:b]"},
        TreeCase{"{**a, b: c, **d}", "Dict[**a b:c **d]"}, TreeCase{"{**a | b}", "Dict[**BinOp(BitOr a b)]"},
        TreeCase{"{x: 1, **a | b}", "Dict[x:Int(1) **BinOp(BitOr a b)]"},
        TreeCase{"{a := 1}", "Set[Named(a! Int(1))]"}, TreeCase{"{a, b,}", "Set[a b]"},
        TreeCase{"{k: v for k, v in x}", "DictComp(k:v for Tuple[k! v!] in x)"},
        TreeCase{"{**a for a in b}", "DictComp(_:a for a! in b)"},
        TreeCase{"{x for x in y}", "SetComp(x for x! in y)"},
        TreeCase{"[*(a or b)]", "List[*BoolOp(Or [a b])]"},
        TreeCase{"True, False, None, ...", "Tuple[True False None ...]"},
        TreeCase{"x.ｆｏｏ", "Attr(x foo)"}, TreeCase{"match.type", "Attr(match type)"},
        TreeCase{"case + lazy", "BinOp(Add case lazy)"}));

// Positional arguments and keywords are kept in separate lists, so `f(c=1, *a)` prints `*a` first
// although it is written last. A starred index alone still makes a tuple: `x[*a]` is Tuple[*a]. In
// `lambda *, a=lambda b=1: b: a` the first colon belongs to the inner lambda and the second to the
// outer one.
INSTANTIATE_TEST_SUITE_P(
    Postfix, PythonParserTree,
    ::testing::Values(
        TreeCase{"f()", "Call(f [] [])"},
        TreeCase{"f(a, *b, c=1, **d)", "Call(f [a *b] [c=Int(1) **d])"},
        TreeCase{"f(c=1, *a)", "Call(f [*a] [c=Int(1)])"},
        TreeCase{"f(*a or b)", "Call(f [*BoolOp(Or [a b])] [])"},
        TreeCase{"f(x for x in y)", "Call(f [Gen(x for x! in y)] [])"},
        TreeCase{"a.b.c(d)[e]", "Sub(Call(Attr(Attr(a b) c) [d] []) e)"},
        TreeCase{"x[a:b:c]", "Sub(x Slice(a b c))"}, TreeCase{"x[:]", "Sub(x Slice(_ _ _))"},
        TreeCase{"x[::2]", "Sub(x Slice(_ _ Int(2)))"}, TreeCase{"x[a:]", "Sub(x Slice(a _ _))"},
        TreeCase{"x[a, b:c]", "Sub(x Tuple[a Slice(b c _)])"}, TreeCase{"x[*a]", "Sub(x Tuple[*a])"},
        TreeCase{"x[a:=1]", "Sub(x Named(a! Int(1)))"},
        TreeCase{"lambda: 0", "Lambda(_ Int(0))"},
        TreeCase{"lambda a, b=1: a", "Lambda(Params([][a b=Int(1)] []) a)"},
        TreeCase{"lambda a, /, b, *c, d, **e: 0", "Lambda(Params([a][b] *c [d] **e) Int(0))"},
        TreeCase{"lambda a=1, *, b: 0", "Lambda(Params([][a=Int(1)] [b]) Int(0))"},
        TreeCase{"lambda *, a=lambda b=1: b: a", "Lambda(Params([][] [a=Lambda(Params([][b=Int(1)] []) b)]) a)"}));

// The border between Int and Big is 64 bits: 18446744073709551615 is still an Int, and one more
// becomes Big. A decimal Big loses its separators, while a hexadecimal one keeps its text as
// written. Floats out of range become inf or 0 without an error.
INSTANTIATE_TEST_SUITE_P(
    Numbers, PythonParserTree,
    ::testing::Values(TreeCase{"0x_FFFF_FFFF_FFFF_FFFF_F", "Big(0x_FFFF_FFFF_FFFF_FFFF_F)"},
                      TreeCase{"18_446_744_073_709_551_616", "Big(18446744073709551616)"},
                      TreeCase{"1_000", "Int(1000)"}, TreeCase{"0xFFFF_FFFF_FFFF_FFFF", "Int(18446744073709551615)"},
                      TreeCase{"0o17, 0b101, 00", "Tuple[Int(15) Int(5) Int(0)]"},
                      TreeCase{"1.5j", "Complex(1.5j)"}, TreeCase{"1_0.2_5", "Float(10.25)"},
                      TreeCase{"1e400", "Float(inf)"}, TreeCase{"1e-400", "Float(0)"},
                      TreeCase{"1e400j", "Complex(infj)"}));

// The flag describes the first atom and not the whole expression. `(a) + b` and `(a).b` set it
// because they begin with a parenthesized atom, `-(a)` does not because the minus comes first, and
// `()` does not because its parentheses are the tuple itself.
TEST(PythonParserTree, ParenthesizedFirstAtomIsReported) {
  struct Case {
    const char* source;
    bool in_parens;
  };
  for (const Case c : {Case{"(a) + b", true}, Case{"-(a)", false}, Case{"(a).b", true}, Case{"a.b", false},
                       Case{"()", false}}) {
    // Each row needs a new Parser, since a parser consumes its source as it goes.
    vesk::python_parser::Parser parser(c.source, 0, vesk::python_parser::kExpressionOptions);
    EXPECT_EQ(parser.parse_expression_list(0).in_parens, c.in_parens) << c.source;
  }
}

TEST(PythonParserTree, RangesFollowTheConsumedTokens) {
  const auto parsed = parse_expr("(a) + f(x for x in y)  # c\n");
  ASSERT_TRUE(parsed.errors.empty());
  const auto& bin = *parsed.expression()->body->as<vesk::python_ast::ExprBinOp>();
  // The sum starts at the opening parenthesis, byte 0, although its left operand starts at byte 1.
  EXPECT_EQ(bin.range.to_debug_string(), "0..21");
  EXPECT_EQ(bin.left->range().to_debug_string(), "1..2");  // without the parentheses
  const auto& call = *bin.right->as<vesk::python_ast::ExprCall>();
  // The argument range includes both parentheses, 7..21, while the generator inside is 8..20
  // without them.
  EXPECT_EQ(call.arguments.range.to_debug_string(), "7..21");
  EXPECT_EQ(call.arguments.args[0].range().to_debug_string(), "8..20");
  // The root covers the whole source, with the trailing comment and newline, and so ends at 27 and
  // not at 21.
  EXPECT_EQ(parsed.expression()->range.to_debug_string(), "0..27");
}

}  // namespace
