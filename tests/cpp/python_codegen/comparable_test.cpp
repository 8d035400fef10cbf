// The comparison form: which layouts it ignores, which differences it
// keeps, and its one-line text.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "python_ast/comparable.hpp"
#include "python_ast/comparable_debug.hpp"
#include "tree_builder.hpp"

namespace vesk::codegen_testing {
namespace {

using S = StringLiteralFlags;
using B = BytesLiteralFlags;
using CF = ConversionFlag;

// Two trees count as the same when the forms built from them are equal; the nodes themselves are
// not compared.
bool same(const PythonExpr* a, const PythonExpr* b) {
  return ComparableExpr::from_expr(*a) == ComparableExpr::from_expr(*b);
}
std::string text(const PythonExpr* e) { return debug_comparable_expr(ComparableExpr::from_expr(*e)); }

// GoogleTest creates a new fixture object for each test, so every test starts with an empty
// builder and its trees last until the test ends.
class PythonComparable : public ::testing::Test {
 protected:
  TreeBuilder b;
};

// The form keeps the value of a string and the kind of literal, not its spelling. Each check
// changes one thing, the prefix, the quotes or the split into parts, so a failure points at the
// detail that leaked into the form.
TEST_F(PythonComparable, StringLayoutIsIgnored) {
  // 'a', u'a', R'a', '''a''', "a"
  EXPECT_TRUE(same(b.str("a"), b.str("a", S::kUnicode)));
  EXPECT_TRUE(same(b.str("a"), b.str("a", S::kRawUpper)));
  EXPECT_TRUE(same(b.str("a"), b.str("a", S::kTriple)));
  EXPECT_TRUE(same(b.str("a"), b.str("a", S::kDouble)));
  // r'\n' and '\\n' both hold a backslash and n.
  EXPECT_TRUE(same(b.str("\\n", S::kRawLower), b.str("\\n")));
  // 'a' 'b' and 'ab'
  EXPECT_TRUE(same(b.strs({b.str_part("a"), b.str_part("b", S::kDouble)}), b.str("ab")));
  // b'a' b'b' and b'ab'; b'' b'a' and b'a'
  EXPECT_TRUE(same(b.bytes_concat({b.bytes_part("a"), b.bytes_part("b")}), b.bytes("ab")));
  // An empty bytes part adds nothing to the joined value, and the raw prefix on the second part is
  // ignored.
  EXPECT_TRUE(same(b.bytes_concat({b.bytes_part(""), b.bytes_part("a", B::kRawLower)}), b.bytes("a")));
  EXPECT_FALSE(same(b.bytes("a"), b.bytes("b")));
  // Equal contents are not enough: a bytes literal and a string stay different kinds.
  EXPECT_FALSE(same(b.bytes("a"), b.str("a")));
  // 'a' (a string) and f'a' (an f-string without fields)
  EXPECT_FALSE(same(b.str("a"), b.fstring({b.lit("a")})));
}

TEST_F(PythonComparable, FStringPartsMerge) {
  // Each call builds a new field node, so equality below cannot come from two trees sharing one
  // node.
  auto x = [&] { return b.field(b.name("x")); };
  PythonExpr* merged = b.fstring({b.lit("a"), x()});
  // 'a' f'{x}'  and  f'a' f'{x}'  equal f'a{x}'
  EXPECT_TRUE(same(b.fstrings({b.str_part("a"), b.fpart({x()})}), merged));
  // The second part has other quotes than the first, which must not keep the two from merging.
  EXPECT_TRUE(same(b.fstrings({b.fpart({b.lit("a")}), b.fpart({x()}, kDouble)}), merged));
  // '' f'{x}' keeps an empty Literal; f'' f'{x}' adds nothing.
  PythonExpr* alone = b.fstring({x()});
  // Emptiness is treated differently by origin: a plain empty string in the concatenation leaves a
  // `Literal("")` element, as the text below shows, while an f-string part without elements leaves
  // none.
  PythonExpr* empty_string_first = b.fstrings({b.str_part(""), b.fpart({x()})});
  EXPECT_FALSE(same(empty_string_first, alone));
  EXPECT_TRUE(same(b.fstrings({b.fpart({}), b.fpart({x()})}), alone));
  EXPECT_EQ(text(empty_string_first),
            "FString(ExprFString { value: ComparableFString { elements: [Literal(\"\"), "
            "InterpolatedElement(InterpolatedElement { expression: Name(ExprName { id: \"x\" }), debug_text: None, "
            "conversion: None, format_spec: None })] } })");
  // Literal text joins across several parts into one element.
  EXPECT_TRUE(same(b.fstrings({b.str_part("a"), b.fpart({b.lit("b")}), b.str_part("c"), b.fpart({x(), b.lit("d")})}),
                   b.fstring({b.lit("abc"), x(), b.lit("d")})));
}

// A t-string form holds its strings and its interpolations in two lists, with one string before,
// between and after the interpolations. Empty strings fill the gaps, so a lone field gives two
// empty strings around it. Literal text from neighbouring parts joins into the string at that
// position: a, x, then b gives the strings a and b and one interpolation.
TEST_F(PythonComparable, TStringsKeepOneMoreStringThanInterpolations) {
  auto x = [&] { return b.field(b.name("x")); };
  // t'a{x}' t'b' equals t'a{x}b'
  EXPECT_TRUE(same(b.tstrings({b.tpart({b.lit("a"), x()}), b.tpart({b.lit("b")})}),
                   b.tstring({b.lit("a"), x(), b.lit("b")})));
  // The same single field still differs between the two kinds of string.
  EXPECT_FALSE(same(b.tstring({x()}), b.fstring({x()})));
  EXPECT_EQ(text(b.tstring({x()})),
            "TString(ExprTString { value: ComparableTString { strings: [Literal(\"\"), Literal(\"\")], "
            "interpolations: [InterpolatedElement { expression: Name(ExprName { id: \"x\" }), debug_text: None, "
            "conversion: None, format_spec: None }] } })");
  // t'{x}{y}' has three strings; t'{x}' t'{y}' is the same.
  PythonExpr* two = b.tstring({x(), b.field(b.name("y"))});
  EXPECT_TRUE(same(b.tstrings({b.tpart({x()}), b.tpart({b.field(b.name("y"))})}), two));
  // Two adjacent fields need an empty string between them as well as at both ends, hence three.
  EXPECT_NE(text(two).find("strings: [Literal(\"\"), Literal(\"\"), Literal(\"\")]"), std::string::npos);
}

TEST_F(PythonComparable, ReplacementFieldDetails) {
  auto x = [&] { return b.name("x"); };
  // Varies just the text after the expression, so the name, conversion and format spec cannot be
  // the cause of a difference.
  auto with_debug = [&](std::string_view trailing) {
    return b.fstring({b.field(x(), CF::None, std::nullopt, b.debug("", "x", trailing))});
  };
  // f'{x=}' and f'{x = }' differ by their debug text.
  EXPECT_FALSE(same(with_debug("="), with_debug(" = ")));
  EXPECT_TRUE(same(with_debug("="), with_debug("=")));
  // Line ends in a debug text are normalised: CR LF and lone CR read as LF.
  auto multiline = [&](std::string_view leading) {
    return b.fstring({b.field(x(), CF::None, std::nullopt, b.debug(leading, "x", "="))});
  };
  EXPECT_TRUE(same(multiline("\r\n"), multiline("\n")));
  EXPECT_TRUE(same(multiline("\r"), multiline("\n")));
  // The first CR stands alone and the second pairs with the LF, so three characters become two
  // line ends. Replacing each CR by itself would give three.
  EXPECT_TRUE(same(multiline("\r\r\n"), multiline("\n\n")));
  EXPECT_FALSE(same(multiline("\n"), multiline(" ")));
  // The form joins the leading text, the expression's source and the trailing text into one
  // string: a line end, x and = become `\nx=`, with the line end escaped in the output.
  EXPECT_NE(text(multiline("\r\n")).find("debug_text: Some(ComparableDebugText { text: \"\\nx=\" })"),
            std::string::npos);
  // Conversion and format spec.
  EXPECT_FALSE(same(b.fstring({b.field(x(), CF::Repr)}), b.fstring({b.field(x())})));
  PythonExpr* spec = b.fstring({b.field(x(), CF::None, std::vector{b.lit(">10")})});
  EXPECT_NE(text(spec).find("format_spec: Some([Literal(\">10\")])"), std::string::npos);
  // An absent format spec and an empty one differ.
  EXPECT_FALSE(same(b.fstring({b.field(x(), CF::None, std::vector<InterpolatedStringElement>{})}),
                    b.fstring({b.field(x())})));
  // Literal texts in a format spec are not merged.
  EXPECT_FALSE(same(b.fstring({b.field(x(), CF::None, std::vector{b.lit(">"), b.lit("10")})}), spec));
  // A nested field inside a format spec.
  PythonExpr* nested = b.fstring({b.field(x(), CF::None, std::vector{b.lit(">"), b.field(b.name("w"))})});
  // Both sides are built separately, so equality has to be found by descending into the spec. The
  // next check changes the inner name alone and must be noticed.
  EXPECT_TRUE(same(nested, b.fstring({b.field(x(), CF::None, std::vector{b.lit(">"), b.field(b.name("w"))})})));
  EXPECT_FALSE(same(nested, b.fstring({b.field(x(), CF::None, std::vector{b.lit(">"), b.field(b.name("v"))})})));
}

// Numbers are equal when their kind and their stored representation match, which is stricter than
// arithmetic equality: the integer 1 and the float 1.0 differ.
TEST_F(PythonComparable, Numbers) {
  EXPECT_TRUE(same(b.integer(1), b.integer(1)));  // 1 and 0x1
  EXPECT_FALSE(same(b.integer(1), b.floating(1.0)));
  EXPECT_TRUE(same(b.floating(1.0), b.floating(1e0)));
  double inf = std::numeric_limits<double>::infinity();
  EXPECT_TRUE(same(b.floating(inf), b.floating(inf)));
  // Floats are compared by their bits. The two zeros differ in the sign bit although `==` on
  // doubles calls them equal, and the NaN below matches itself although `==` would say it does
  // not.
  EXPECT_FALSE(same(b.floating(0.0), b.floating(-0.0)));
  EXPECT_TRUE(same(b.floating(std::nan("")), b.floating(std::nan(""))));
  // Big integers compare by text, and never equal a small one.
  EXPECT_TRUE(same(b.big_int("123456789012345678901234567890"), b.big_int("123456789012345678901234567890")));
  // The digits are not converted to a number, so a decimal and a hexadecimal spelling stay
  // different here.
  EXPECT_FALSE(same(b.big_int("123456789012345678901234567890"), b.big_int("0x18ee90ff6c373e0ee4e3f0ad2")));
  // The value 1 held as big-integer text does not match the 1 held as a small integer.
  EXPECT_FALSE(same(b.big_int("1"), b.integer(1)));
  EXPECT_FALSE(same(b.complex(0, 1), b.complex(0, 2)));
  // A complex number whose imaginary part is 1 is still another kind than the float 1.
  EXPECT_FALSE(same(b.complex(0, 1), b.floating(1)));
}

// The form by value reads the formatter's respellings as one value: an
// empty literal joined into an f-string, a big integer's prefix and digits
// in another case or with underscores.
TEST_F(PythonComparable, ByValueFormReadsRespellingsAsEqual) {
  // Both sides have to go through `from_expr_by_value`; the helper `same` uses the stricter form,
  // under which the pair with the leading empty string differs.
  const auto same_value = [](const PythonExpr* a, const PythonExpr* c) {
    return ComparableExpr::from_expr_by_value(*a) == ComparableExpr::from_expr_by_value(*c);
  };
  auto x = [&] { return b.field(b.name("x")); };
  EXPECT_TRUE(same_value(b.fstrings({b.str_part(""), b.fpart({x()})}), b.fstring({x()})));
  // An empty literal after the field is dropped just like one before it.
  EXPECT_TRUE(same_value(b.fstrings({b.fpart({x()}), b.str_part("")}), b.fstring({x()})));
  // The prefix 0X against 0x and the underscores between digits are both spelling, so the two
  // texts reduce to one value.
  EXPECT_TRUE(same_value(b.big_int("0XABCDEFABCDEFABCDEFABCDEF"), b.big_int("0xABCDEF_ABCDEF_ABCDEFABCDEF")));
  // Values still differ.
  EXPECT_FALSE(same_value(b.fstrings({b.str_part(" "), b.fpart({x()})}), b.fstring({x()})));
  // The numbers differ in their last digit, F against E, so normalising the spelling must not hide
  // a change of value.
  EXPECT_FALSE(same_value(b.big_int("0xABCDEFABCDEFABCDEFABCDEF"), b.big_int("0xABCDEFABCDEFABCDEFABCDEE")));
}

TEST_F(PythonComparable, ContainerAndContextLayoutIsIgnored) {
  // (a, b) and a, b
  EXPECT_TRUE(same(b.tuple({b.name("a"), b.name("b")}, true), b.tuple({b.name("a"), b.name("b")}, false)));
  // x read and x assigned
  EXPECT_TRUE(same(b.name("x", 0, ExprContext::Load), b.name("x", 5, ExprContext::Store)));
  // A generator with or without its own parentheses.
  auto gen = [&](bool parens) {
    // The generator is the sole argument, the case in which Python lets it share the parentheses
    // of the call.
    return b.call(b.name("f"), {b.generator(b.name("x"), {b.comp(b.name("x"), b.name("y"))}, parens)});
  };
  EXPECT_TRUE(same(gen(true), gen(false)));
  // f(*a, b=1) and f(b=1, *a): the same lists, only ranges differ.
  PythonExpr* starred_first = b.call(b.name("f"), {b.starred(b.name("a", 3))}, {b.kw("b", b.integer(1), 7)});
  // The ranges put the keyword at 2, before the starred argument at 9, the reverse of the call
  // above. Positional and keyword arguments sit in separate lists, so the order between the two
  // groups appears in the ranges alone, and the form leaves those out.
  PythonExpr* keyword_first = b.call(b.name("f"), {b.starred(b.name("a", 9))}, {b.kw("b", b.integer(1), 2)});
  EXPECT_TRUE(same(starred_first, keyword_first));
  // Absent parts stay absent and differ from present ones.
  EXPECT_FALSE(same(b.dict({b.item(nullptr, b.name("d"))}), b.dict({b.item(b.name("d"), b.name("d"))})));
  // A keyword without a name is `**k`, which must not match `k=k`.
  EXPECT_FALSE(same(b.call(b.name("f"), {}, {b.kw(std::nullopt, b.name("k"))}),
                    b.call(b.name("f"), {}, {b.kw("k", b.name("k"))})));
  // A bare `yield` and `yield None` evaluate alike, but the form keeps an absent operand apart
  // from a written None.
  EXPECT_FALSE(same(b.yield(nullptr), b.yield(b.none())));
  // A slice without a step differs from one whose step is written as None.
  EXPECT_FALSE(same(b.slice(nullptr, nullptr), b.slice(nullptr, nullptr, b.none())));
  // A null parameter list and a present but empty one are told apart, even though neither names a
  // parameter.
  EXPECT_FALSE(same(b.lambda(nullptr, b.integer(0)), b.lambda(b.params({}, {}), b.integer(0))));
}

// Pins the exact text for a range of node kinds, so a change to a field name, field order or
// separator fails here. Absent parts are written as None, present optional ones as Some(...), and
// an empty list as [].
TEST_F(PythonComparable, Renderings) {
  struct Case {
    PythonExpr* expr;
    const char* text;
  };
  const Case cases[] = {
      {b.floating(0.0), "NumberLiteral(ExprNumberLiteral { value: Float(0) })"},
      {b.floating(1.0), "NumberLiteral(ExprNumberLiteral { value: Float(4607182418800017408) })"},
      {b.complex(0, 0), "NumberLiteral(ExprNumberLiteral { value: Complex { real: 0, imag: 0 } })"},
      {b.big_int("123456789012345678901234567890"),
       "NumberLiteral(ExprNumberLiteral { value: Int(123456789012345678901234567890) })"},
      {b.none(), "NoneLiteral"},
      {b.unary(UnaryOperator::Not, b.boolean(true)),
       "UnaryOp(ExprUnaryOp { op: Not, operand: BoolLiteral(ExprBoolLiteral { value: true }) })"},
      {b.list_of({b.integer(1), b.ellipsis()}),
       "List(ExprList { elts: [NumberLiteral(ExprNumberLiteral { value: Int(1) }), EllipsisLiteral] })"},
      {b.list_of({}), "List(ExprList { elts: [] })"},
      {b.bytes("hi"), "BytesLiteral(ExprBytesLiteral { value: ComparableBytesLiteral { value: [104, 105] } })"},
      {b.name("x"), "Name(ExprName { id: \"x\" })"},
      {b.call(b.name("f"), {}, {b.kw("k", b.integer(1))}),
       "Call(ExprCall { func: Name(ExprName { id: \"f\" }), arguments: ComparableArguments { args: [], keywords: "
       "[ComparableKeyword { arg: Some(\"k\"), value: NumberLiteral(ExprNumberLiteral { value: Int(1) }) }] } })"},
      {b.fstring({b.lit("a"), b.field(b.name("x"))}),
       "FString(ExprFString { value: ComparableFString { elements: [Literal(\"a\"), "
       "InterpolatedElement(InterpolatedElement { expression: Name(ExprName { id: \"x\" }), debug_text: None, "
       "conversion: None, format_spec: None })] } })"},
      {b.str("\"\\\t\n'\xC2\xA0\xCC\x81\xED\xA0\x80"),
       "StringLiteral(ExprStringLiteral { value: ComparableStringLiteral { value: "
       "\"\\\"\\\\\\t\\n'\\u{a0}\\u{301}\\u{d800}\" } })"},
      {b.yield(nullptr), "Yield(ExprYield { value: None })"},
      {b.attr(b.name("a"), "b"), "Attribute(ExprAttribute { value: Name(ExprName { id: \"a\" }), attr: \"b\" })"},
      {b.compare(b.name("a"), {CompareOperator::Lt, CompareOperator::NotIn}, {b.name("b"), b.name("c")}),
       "Compare(ExprCompare { left: Name(ExprName { id: \"a\" }), ops: [Lt, NotIn], comparators: "
       "[Name(ExprName { id: \"b\" }), Name(ExprName { id: \"c\" })] })"},
      {b.lambda(b.params({}, {b.param("a", b.integer(1))}, b.star_param("c")), b.name("a")),
       "Lambda(ExprLambda { parameters: Some(ComparableParameters { posonlyargs: [], args: "
       "[ComparableParameterWithDefault { def: ComparableParameter { arg: \"a\", annotation: None }, default: "
       "Some(NumberLiteral(ExprNumberLiteral { value: Int(1) })) }], vararg: Some(ComparableParameter { arg: \"c\", "
       "annotation: None }), kwonlyargs: [], kwarg: None }), body: Name(ExprName { id: \"a\" }) })"},
      {b.dict({b.item(nullptr, b.name("d"))}),
       "Dict(ExprDict { items: [ComparableDictItem { key: None, value: Name(ExprName { id: \"d\" }) }] })"},
      {b.list_comp(b.name("x"), {b.comp(b.name("x"), b.name("y"), {b.name("z")}, true)}),
       "ListComp(ExprListComp { elt: Name(ExprName { id: \"x\" }), generators: [ComparableComprehension { target: "
       "Name(ExprName { id: \"x\" }), iter: Name(ExprName { id: \"y\" }), ifs: [Name(ExprName { id: \"z\" })], "
       "is_async: true }] })"},
      {b.bin(b.name("a"), Operator::FloorDiv, b.name("b")),
       "BinOp(ExprBinOp { left: Name(ExprName { id: \"a\" }), op: FloorDiv, right: Name(ExprName { id: \"b\" }) })"},
      {b.expr(ExprIpyEscapeCommand{.kind = IpyEscapeKind::Magic2, .value = "ls"}),
       "IpyEscapeCommand(ExprIpyEscapeCommand { kind: Magic2, value: \"ls\" })"},
  };
  for (const Case& c : cases) EXPECT_EQ(text(c.expr), c.text);
}

// The position of an alternative in the form's variant is what `tag()` is compared by, so the
// numbers are pinned here. Adding or moving an alternative shifts the ones after it, and then the
// enum and the variant have to change together.
TEST_F(PythonComparable, VariantIndicesFollowTheTreeKinds) {
  using comparable::FormTag;
  EXPECT_EQ(ComparableExpr::from_expr(*b.fstring({})).root().tag(), FormTag::FString);
  EXPECT_EQ(static_cast<int>(FormTag::FString), 18);
  EXPECT_EQ(static_cast<int>(FormTag::TString), 20);
  // Reads the variant's own index rather than the tag, and must arrive at the same 20 as the enum
  // value above.
  EXPECT_EQ(ComparableExpr::from_expr(*b.tstring({})).root().node.index(), 20u);
  EXPECT_EQ(ComparableExpr::from_expr(*b.str("a")).root().node.index(), 21u);
  EXPECT_EQ(ComparableExpr::from_expr(*b.expr(ExprIpyEscapeCommand{})).root().node.index(), 34u);
  EXPECT_EQ(ComparableExpr::from_expr(*b.call(b.name("f"))).root().node.index(), 16u);
  EXPECT_EQ(comparable::form_variant_name(FormTag::TStringInterpolationElement), "TStringInterpolationElement");
}

// A family of expressions that differ by one literal, operator or name (and
// some that differ only in layout): forms are equal exactly for the pairs
// that only differ in layout, and the texts agree exactly with the forms.
TEST_F(PythonComparable, TextsAgreeWithEquality) {
  // Expressions sharing an id must have equal forms, and different ids must have different ones. A
  // new entry therefore needs a new id unless it differs from an existing entry in layout alone.
  std::vector<std::pair<int, PythonExpr*>> family;  // (meaning id, expression)
  auto add = [&](int meaning, PythonExpr* e) { family.emplace_back(meaning, e); };
  auto sum = [&](std::string_view n, Operator op) { return b.bin(b.name("a"), op, b.name(n)); };
  add(0, sum("b", Operator::Add));
  // The same sum built a second time from new nodes: equal forms must not depend on node identity.
  add(0, sum("b", Operator::Add));
  add(1, sum("c", Operator::Add));
  add(2, sum("b", Operator::Sub));
  add(3, b.bin(b.name("a"), Operator::Add, b.integer(1)));
  add(4, b.bin(b.name("a"), Operator::Add, b.integer(2)));
  add(5, b.bin(b.name("a"), Operator::Add, b.floating(1.0)));
  // Negative and positive zero get separate ids because floats are told apart by their bits.
  add(6, b.bin(b.name("a"), Operator::Add, b.floating(-0.0)));
  add(7, b.bin(b.name("a"), Operator::Add, b.floating(0.0)));
  add(8, b.str("x"));
  add(8, b.str("x", S::kDouble | S::kTriple));
  add(9, b.str("y"));
  add(10, b.str("x\"y"));
  // The value here is x, backslash, quote, y, while the entry above lacks the backslash. If the
  // text escaped quotes but not backslashes, both would print alike, so the pair guards the
  // escaping.
  add(11, b.str("x\\\"y"));
  add(12, b.compare(b.name("a"), {CompareOperator::Is}, {b.name("b")}));
  add(13, b.compare(b.name("a"), {CompareOperator::IsNot}, {b.name("b")}));
  add(14, b.attr(b.name("a"), "b"));
  add(15, b.attr(b.name("a"), "c"));
  add(16, b.fstring({b.lit("a"), b.field(b.name("x"))}));
  // Shares its id with the entry above, since the plain string merges into the f-string as its
  // first literal.
  add(16, b.fstrings({b.str_part("a"), b.fpart({b.field(b.name("x"))})}));
  add(17, b.fstring({b.lit("a"), b.field(b.name("x"), CF::Str)}));
  add(18, b.call(b.name("f"), {b.name("a")}));
  // The name a is passed by keyword here and by position above, so the two calls differ in which
  // argument list holds it.
  add(19, b.call(b.name("f"), {}, {b.kw("a", b.name("a"))}));
  add(20, b.tuple({b.name("a")}));
  add(21, b.list_of({b.name("a")}));
  // One element in a tuple, a list and a set: the kind of container must show in both form and
  // text.
  add(22, b.set_of({b.name("a")}));
  // Has the same contents as the string under id 8 but is a bytes literal.
  add(23, b.bytes("x"));
  add(24, b.boolop(BoolOperator::And, {b.name("a"), b.name("b")}));
  add(25, b.boolop(BoolOperator::Or, {b.name("a"), b.name("b")}));
  add(26, b.big_int("99999999999999999999"));
  add(27, b.big_int("99999999999999999998"));
  for (size_t i = 0; i < family.size(); ++i) {
    // Runs over the whole square instead of half of it, so equality is tested in both directions,
    // and the pairs with i equal to j compare two forms built separately from one tree.
    for (size_t j = 0; j < family.size(); ++j) {
      ComparableExpr fi = ComparableExpr::from_expr(*family[i].second);
      ComparableExpr fj = ComparableExpr::from_expr(*family[j].second);
      bool equal = fi == fj;
      EXPECT_EQ(equal, family[i].first == family[j].first) << i << " " << j;
      // Equal forms must print equal texts and different forms different ones; otherwise a
      // mismatch between two forms could be reported with two identical texts.
      EXPECT_EQ(debug_comparable_expr(fi) == debug_comparable_expr(fj), equal) << i << " " << j;
    }
  }
}

}  // namespace
}  // namespace vesk::codegen_testing
