// The source generator: parentheses by precedence, argument order, literal
// spellings, interpolated strings, and the trees it refuses.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "python_codegen/generator.hpp"
#include "support/internal_failure.hpp"
#include "tree_builder.hpp"

namespace vesk::codegen_testing {
namespace {

using python_codegen::generate_expr;
using O = Operator;
using S = StringLiteralFlags;
using CF = ConversionFlag;

class PythonCodegenGenerator : public ::testing::Test {
 protected:
  TreeBuilder b;
  PythonExpr* n(std::string_view id, uint32_t start = 0) { return b.name(id, start); }
  PythonExpr* comp_x_in_y() { return b.generator(n("x"), {b.comp(n("x"), n("y"))}); }
};

struct Case {
  PythonExpr* expr;
  const char* source;
};

void expect_all(std::initializer_list<Case> cases) {
  for (const Case& c : cases) EXPECT_EQ(generate_expr(*c.expr), c.source);
}

TEST_F(PythonCodegenGenerator, TuplesAndSubscripts) {
  expect_all({
      {b.tuple({n("a"), n("b")}), "a, b"},
      {b.tuple({b.integer(1)}), "1,"},
      {b.tuple({}), "()"},
      {b.call(n("f"), {b.tuple({n("a"), n("b")})}), "f((a, b))"},
      {b.sub(n("x"), b.tuple({n("a"), n("b")}, false)), "x[a, b]"},
      {b.list_comp(n("x"), {b.comp(b.tuple({n("a"), n("b")}), n("y"))}), "[x for a, b in y]"},
      {b.list_of({b.tuple({n("a")})}), "[(a,)]"},
      {b.sub(n("x"), b.slice(nullptr, nullptr)), "x[:]"},
      {b.sub(n("x"), b.slice(nullptr, nullptr, b.integer(2))), "x[::2]"},
      {b.sub(n("x"), b.tuple({b.slice(n("a"), nullptr), n("b")})), "x[a:, b]"},
  });
}

TEST_F(PythonCodegenGenerator, OperatorPrecedence) {
  auto neg = [&](PythonExpr* e) { return b.unary(UnaryOperator::USub, e); };
  expect_all({
      {b.bin(n("a"), O::Sub, b.bin(n("b"), O::Sub, n("c"))), "a - (b - c)"},
      {b.bin(b.bin(n("a"), O::Sub, n("b")), O::Sub, n("c")), "a - b - c"},
      {b.bin(n("a"), O::Pow, b.bin(n("b"), O::Pow, n("c"))), "a ** b ** c"},
      {b.bin(b.bin(n("a"), O::Pow, n("b")), O::Pow, n("c")), "(a ** b) ** c"},
      {b.bin(neg(n("x")), O::Pow, b.integer(2)), "(-x) ** 2"},
      {neg(b.bin(n("x"), O::Pow, b.integer(2))), "-x ** 2"},
      {b.bin(b.integer(2), O::Pow, neg(b.integer(1))), "2 ** (-1)"},
      {b.bin(b.bin(n("a"), O::Add, n("b")), O::Mult, n("c")), "(a + b) * c"},
      {b.bin(n("a"), O::BitOr, b.bin(n("b"), O::BitXor, b.bin(n("c"), O::BitAnd, b.bin(n("d"), O::LShift, n("e"))))),
       "a | b ^ c & d << e"},
      {b.bin(b.bin(n("a"), O::BitOr, n("b")), O::BitAnd, n("c")), "(a | b) & c"},
      {b.bin(n("a"), O::MatMult, b.bin(n("b"), O::Mod, n("c"))), "a @ (b % c)"},
      {b.bin(n("a"), O::Div, b.bin(n("b"), O::FloorDiv, n("c"))), "a / (b // c)"},
      {b.unary(UnaryOperator::Invert, b.unary(UnaryOperator::UAdd, n("a"))), "~+a"},
      {b.unary(UnaryOperator::Not, b.compare(n("a"), {CompareOperator::Eq}, {n("b")})), "not a == b"},
      {b.compare(b.unary(UnaryOperator::Not, n("a")), {CompareOperator::Eq}, {n("b")}), "(not a) == b"},
      {b.boolop(BoolOperator::Or, {b.boolop(BoolOperator::And, {n("a"), n("b")}), n("c")}), "a and b or c"},
      {b.boolop(BoolOperator::And, {n("a"), b.boolop(BoolOperator::Or, {n("b"), n("c")})}), "a and (b or c)"},
      {b.compare(n("a"), {CompareOperator::IsNot, CompareOperator::NotIn, CompareOperator::LtE},
                 {n("b"), n("c"), n("d")}),
       "a is not b not in c <= d"},
      {b.compare(b.compare(n("a"), {CompareOperator::Lt}, {n("b")}), {CompareOperator::Lt}, {n("c")}), "(a < b) < c"},
  });
}

TEST_F(PythonCodegenGenerator, ConditionalsLambdasAndAwait) {
  expect_all({
      {b.if_exp(n("a"), n("b"), b.if_exp(n("c"), n("d"), n("e"))), "a if b else c if d else e"},
      {b.if_exp(b.if_exp(n("a"), n("b"), n("c")), n("d"), n("e")), "(a if b else c) if d else e"},
      {b.if_exp(b.lambda(nullptr, b.integer(1)), n("x"), b.integer(2)), "(lambda: 1) if x else 2"},
      {b.if_exp(n("a"), n("b"), b.lambda(nullptr, n("c"))), "a if b else lambda: c"},
      {b.await_(b.bin(n("a"), O::Add, n("b"))), "await (a + b)"},
      {b.yield_from(b.bin(n("a"), O::Add, n("b"))), "yield from (a + b)"},
      {b.await_(b.unary(UnaryOperator::USub, n("x"))), "await (-x)"},
      {b.call(n("f"), {b.yield(nullptr)}), "f((yield))"},
      {b.yield(b.tuple({n("a"), n("b")})), "yield a, b"},
      {b.sub(n("x"), b.named(n("y"), b.integer(1))), "x[(y := 1)]"},
      {b.lambda(nullptr, b.integer(0)), "lambda: 0"},
      {b.lambda(b.params({b.param("a")}, {b.param("b", b.integer(1))}, b.star_param("c"), {b.param("d")},
                         b.star_param("e")),
                b.integer(0)),
       "lambda a, /, b=1, *c, d, **e: 0"},
      {b.lambda(b.params({}, {}, nullptr, {b.param("k")}), b.integer(0)), "lambda *, k: 0"},
      {b.lambda(b.params({b.param("a")}, {}), n("a")), "lambda a, /: a"},
      {b.lambda(b.params({}, {}, nullptr, {}, b.star_param("kw")), n("kw")), "lambda **kw: kw"},
      {b.lambda(b.params({}, {b.param("a", b.lambda(nullptr, b.integer(1)))}), n("a")), "lambda a=lambda: 1: a"},
  });
}

TEST_F(PythonCodegenGenerator, CallsAndComprehensions) {
  // f(a, k=1, *b, **c): args hold a and *b, keywords k=1 and **c.
  PythonExpr* mixed = b.call(n("f"), {n("a", 2), b.starred(n("b", 10))},
                             {b.kw("k", b.integer(1), 5), b.kw(std::nullopt, n("c"), 13)});
  expect_all({
      {b.call(n("f"), {comp_x_in_y()}), "f(x for x in y)"},
      {b.call(n("f"), {b.generator(n("x"), {b.comp(n("x"), n("y"))}, false)}), "f(x for x in y)"},
      {b.call(n("f"), {n("a"), comp_x_in_y()}), "f(a, (x for x in y))"},
      {comp_x_in_y(), "(x for x in y)"},
      {mixed, "f(a, k=1, *b, **c)"},
      {b.call(n("f"), {b.starred(b.boolop(BoolOperator::Or, {n("a"), n("b")}))}), "f(*(a or b))"},
      {b.call(b.call(n("f")), {}, {b.kw("x", b.tuple({n("a"), n("b")}))}), "f()(x=(a, b))"},
      {b.call(b.attr(b.bin(n("a"), O::Add, n("b")), "c")), "(a + b).c()"},
      {b.list_comp(b.if_exp(n("a"), n("b"), n("c")),
                   {b.comp(n("x"), b.if_exp(n("p"), n("q"), n("r")), {b.lambda(nullptr, n("z"))}, true)}),
       "[a if b else c async for x in (p if q else r) if (lambda: z)]"},
      {b.dict_comp(nullptr, n("d"), {b.comp(n("d"), n("ds"))}), "{**d for d in ds}"},
      {b.dict_comp(n("k"), n("v"), {b.comp(b.tuple({n("k"), n("v")}), n("items"))}), "{k: v for k, v in items}"},
      {b.expr(ExprSetComp{.elt = n("x"), .generators = b.list<Comprehension>({b.comp(n("x"), n("y"))})}),
       "{x for x in y}"},
  });
}

TEST_F(PythonCodegenGenerator, DisplaysAndAtoms) {
  double inf = std::numeric_limits<double>::infinity();
  expect_all({
      {b.dict({}), "{}"},
      {b.set_of({}), "set()"},
      {b.set_of({n("a"), n("b")}), "{a, b}"},
      {b.dict({b.item(nullptr, n("a")), b.item(b.str("k"), b.integer(1))}), "{**a, 'k': 1}"},
      {b.attr(b.integer(1), "real"), "(1).real"},
      {b.attr(b.big_int("123456789012345678901234567890"), "real"), "(123456789012345678901234567890).real"},
      {b.attr(b.floating(1.5), "real"), "1.5.real"},
      {b.attr(b.complex(0, 1), "imag"), "1j.imag"},
      {b.integer(16), "16"},
      {b.integer(18446744073709551615ull), "18446744073709551615"},
      {b.floating(inf), "1e309"},
      {b.floating(1e16), "1e+16"},
      {b.floating(0.9999999999999999), "0.9999999999999999"},
      {b.complex(0, inf), "1e309j"},
      {b.complex(0, 2.0), "2j"},
      {b.complex(0, 1e20), "100000000000000000000j"},
      {b.complex(1.5, 2), "(1.5+2j)"},
      {b.complex(1, inf), "(1+1e309j)"},
      {b.boolean(false), "False"},
      {b.none(), "None"},
      {b.ellipsis(), "..."},
      {b.expr(ExprIpyEscapeCommand{.kind = IpyEscapeKind::ShCap, .value = "ls -l"}), "!!ls -l"},
      {b.sub(b.attr(n("a"), "b"), b.integer(0)), "a.b[0]"},
  });
}

TEST_F(PythonCodegenGenerator, StringAndBytesParts) {
  expect_all({
      {b.str("a"), "'a'"},
      {b.str("a", S::kDouble), "\"a\""},
      {b.str("it's"), "\"it's\""},
      {b.str("it's \"x\""), "'it\\'s \"x\"'"},
      {b.str("a\nb", S::kTriple), "'''a\\nb'''"},
      {b.str("x", S::kUnicode), "u'x'"},
      {b.str("\\d", S::kRawLower), "r'\\d'"},
      {b.str("x", S::kRawUpper | S::kDouble), "R\"x\""},
      {b.str("\xC2\xA0\xED\xA0\x80\x01"), "'\\xa0\\ud800\\x01'"},
      {b.strs({b.str_part("a"), b.str_part("b'", S::kDouble)}), "'a' \"b'\""},
      {b.bytes("hi"), "b'hi'"},
      {b.bytes("\xFF\t'"), "b\"\\xff\\t'\""},
      {b.bytes("\\x", BytesLiteralFlags::kRawLower), "rb'\\x'"},
      {b.bytes("\\x", BytesLiteralFlags::kRawUpper | BytesLiteralFlags::kDouble), "Rb\"\\x\""},
      {b.bytes("\xFF", BytesLiteralFlags::kRawLower), "b'\\xff'"},
      {b.bytes_concat({b.bytes_part("a"), b.bytes_part("b", BytesLiteralFlags::kTriple)}), "b'a' b'''b'''"},
  });
}

TEST_F(PythonCodegenGenerator, InterpolatedStrings) {
  PythonExpr* dict = b.dict({b.item(b.integer(1), b.integer(2))});
  expect_all({
      {b.fstring({b.field(dict)}), "f'{ {1: 2}}'"},
      {b.fstring({b.field(n("x"), CF::None, std::nullopt, b.debug("", "x", " = "))}), "f'{x = }'"},
      {b.fstring({b.field(n("x"), CF::Repr, std::vector{b.lit(">"), b.field(n("w"))})}), "f'{x!r:>{w}}'"},
      {b.fstring({b.lit("{a}")}), "f'{{a}}'"},
      {b.fstring({b.lit("say \"hi\"")}, kDouble), "f\"say \\\"hi\\\"\""},
      {b.fstring({b.lit("it's")}), "f'it\\'s'"},
      {b.fstring({b.lit("\\d{")}, FStringFlags::kRawLower), "rf'\\d{{'"},
      {b.fstring({b.lit("a\n"), b.field(n("x"), CF::Ascii)}, kTriple | kDouble), "f\"\"\"a\\n{x!a}\"\"\""},
      {b.fstrings({b.str_part("a"), b.fpart({b.field(n("x"))})}), "'a' f'{x}'"},
      {b.tstring({b.lit("a"), b.field(n("x"), CF::Str)}), "t'a{x!s}'"},
      {b.tstrings({b.tpart({b.lit("a")}), b.tpart({b.field(n("x"))}, TStringFlags::kRawUpper)}), "t'a' Rt'{x}'"},
      {b.fstring({b.field(b.fstring({b.field(n("y"))}, kDouble))}), "f'{f\"{y}\"}'"},
      {b.fstring({b.field(b.tuple({n("a"), n("b")}))}), "f'{a, b}'"},
  });
}

TEST_F(PythonCodegenGenerator, LambdaInFieldIsParenthesised) {
  auto lam = [&](PythonExpr* body) { return b.lambda(nullptr, body); };
  expect_all({
      {b.fstring({b.field(lam(b.integer(0)))}), "f'{(lambda: 0)}'"},
      {b.fstring({b.field(b.tuple({n("a"), lam(b.integer(0))}))}), "f'{(a, lambda: 0)}'"},
      {b.fstring({b.field(b.if_exp(n("a"), n("b"), lam(n("c"))))}), "f'{(a if b else lambda: c)}'"},
      {b.tstring({b.field(lam(b.integer(0)))}), "t'{(lambda: 0)}'"},
      // Inside brackets the ":" cannot end the field: no extra parentheses.
      {b.fstring({b.field(b.list_of({lam(b.integer(0))}))}), "f'{[lambda: 0]}'"},
      {b.fstring({b.field(b.call(n("f"), {lam(b.integer(0))}))}), "f'{f(lambda: 0)}'"},
      {b.fstring({b.field(b.bin(lam(b.integer(0)), O::Add, n("a")))}), "f'{(lambda: 0) + a}'"},
      // A nested field's lambda is handled by that field alone.
      {b.fstring({b.field(n("x"), CF::None, std::vector{b.field(lam(n("w")))})}), "f'{x:{(lambda: w)}}'"},
  });
}

TEST_F(PythonCodegenGenerator, SelfDocumentingFieldKeepsItsSource) {
  // f'{a+b=}': regenerating "a + b=" would change the string's value.
  PythonExpr* sum = b.bin(n("a"), O::Add, n("b"));
  EXPECT_EQ(generate_expr(*b.fstring({b.field(sum, CF::None, std::nullopt, b.debug("", "a+b", "="))})), "f'{a+b=}'");
  EXPECT_EQ(generate_expr(*b.fstring({b.field(sum, CF::Repr, std::vector{b.lit("x")}, b.debug(" ", "a+b", " = "))})),
            "f'{ a+b = !r:x}'");
}

TEST_F(PythonCodegenGenerator, AssignmentValuesAndSliceBoundsKeepParentheses) {
  expect_all({
      {b.list_of({b.named(n("info"), b.tuple({b.integer(1), b.integer(2), b.integer(3)}))}), "[(info := (1, 2, 3))]"},
      {b.list_of({b.named(n("x"), b.yield(nullptr))}), "[(x := (yield))]"},
      {b.named(n("x"), b.bin(n("a"), O::Add, n("b"))), "x := a + b"},
      {b.sub(n("x"), b.slice(b.tuple({n("a"), n("b")}), n("c"))), "x[(a, b):c]"},
      {b.sub(n("x"), b.slice(nullptr, b.named(n("y"), b.integer(1)), b.tuple({n("a")}))), "x[:(y := 1):(a,)]"},
      {b.sub(n("x"), b.slice(b.lambda(nullptr, b.integer(0)), b.integer(1))), "x[lambda: 0:1]"},
  });
}

TEST_F(PythonCodegenGenerator, TreesTheParserCannotBuildAreInternalFailures) {
  using zarvo::support::InternalFailure;
  double nan = std::nan("");
  EXPECT_THROW(generate_expr(*b.floating(-1.0)), InternalFailure);
  EXPECT_THROW(generate_expr(*b.floating(-0.0)), InternalFailure);
  EXPECT_THROW(generate_expr(*b.floating(nan)), InternalFailure);
  EXPECT_THROW(generate_expr(*b.complex(0, nan)), InternalFailure);
  EXPECT_THROW(generate_expr(*b.complex(nan, 1)), InternalFailure);
  EXPECT_THROW(generate_expr(*b.compare(n("a"), {CompareOperator::Lt, CompareOperator::Lt}, {n("b")})),
               InternalFailure);
  EXPECT_THROW(generate_expr(*b.compare(n("a"), {CompareOperator::Lt}, {n("b"), n("c")})), InternalFailure);
}

TEST_F(PythonCodegenGenerator, GeneratorAppendsAtALevel) {
  python_codegen::Generator generator;
  generator.unparse_expr(*b.tuple({n("a"), n("b")}), python_codegen::level::kElement);
  generator.unparse_expr(*b.bin(n("a"), O::Add, n("b")), python_codegen::level::kAtom);
  EXPECT_EQ(generator.output(), "(a, b)(a + b)");
}

}  // namespace
}  // namespace vesk::codegen_testing
