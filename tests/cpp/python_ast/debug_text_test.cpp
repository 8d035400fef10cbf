// Debug text: one expression of each of the 33 kinds with its full text,
// the flag records, escapes, float texts, and the joined text of a
// concatenated string (filled on first rendering, safely across threads).
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <thread>
#include <vector>

#include "python_ast/debug_text.hpp"
#include "tree_builder.hpp"

namespace vesk::python_ast {
namespace {

using testing::r;
using testing::TreeBuilder;

const char* const kNone = "NodeIndex(None)";

// The end offset is exclusive, so a one-byte name at 0 reads "0..1".
std::string range_text(uint32_t s, uint32_t e) { return std::to_string(s) + ".." + std::to_string(e); }

// Expected text of a one-letter load name at `start`.
std::string N(const std::string& id, uint32_t start, const char* ctx = "Load") {
  // The end comes from the byte length of `id`, so an empty id gives a zero-width range: N("", 0,
  // "Invalid") contains "range: 0..0".
  return "Name(ExprName { node_index: NodeIndex(None), range: " +
         range_text(start, start + static_cast<uint32_t>(id.size())) + ", id: Name(\"" + id + "\"), ctx: " + ctx +
         " })";
}
// Expected head of an expression record: "Variant(ExprVariant { node_index: …, range: s..e".
std::string H(const std::string& variant, uint32_t s, uint32_t e) {
  // The record is left open on purpose. A caller appends its remaining fields and the closing "
  // })"; a kind with no further fields, such as NoneLiteral, appends the closing alone.
  return variant + "(Expr" + variant + " { node_index: NodeIndex(None), range: " + range_text(s, e);
}
// Identifier prints its id first and its node index last, unlike the expression records, which
// start with the node index. The order is part of the compared text, so N and H cannot stand in
// for this helper.
std::string ident(const std::string& id, uint32_t s) {
  return "Identifier { id: Name(\"" + id + "\"), range: " + range_text(s, s + static_cast<uint32_t>(id.size())) +
         ", node_index: NodeIndex(None) }";
}
const std::string kSingleQuoted =
    "StringLiteralFlags { quote_style: Single, prefix: Empty, triple_quoted: false, unclosed: false }";

// The first three expected texts are spelled out in full instead of being built with N and H, so a
// mistake shared by those helpers and the renderer would still show here.
TEST(PythonAstDebugText, PartExamples) {
  TreeBuilder b;
  EXPECT_EQ(debug_expr(*b.name("x", 0)),
            "Name(ExprName { node_index: NodeIndex(None), range: 0..1, id: Name(\"x\"), ctx: Load })");
  EXPECT_EQ(debug_expr(*b.expr(ExprAwait{.range = r(0, 7), .value = b.name("x", 6)})),
            "Await(ExprAwait { node_index: NodeIndex(None), range: 0..7, value: Name(ExprName { node_index: "
            "NodeIndex(None), range: 6..7, id: Name(\"x\"), ctx: Load }) })");
  EXPECT_EQ(debug_expr(*b.string("a", r(0, 3))),
            "StringLiteral(ExprStringLiteral { node_index: NodeIndex(None), range: 0..3, value: StringLiteralValue { "
            "inner: Single(StringLiteral { range: 0..3, node_index: NodeIndex(None), value: \"a\", flags: "
            "StringLiteralFlags { quote_style: Single, prefix: Empty, triple_quoted: false, unclosed: false } }) } })");
  // Thirty digits do not fit in 64 bits, so this covers an integer held as text: the digits must
  // come out unchanged inside Int(...).
  PythonExpr* big = b.number(Int::from_big_text("123456789012345678901234567890"), r(0, 30));
  EXPECT_EQ(debug_expr(*big), H("NumberLiteral", 0, 30) + ", value: Int(123456789012345678901234567890) })");
  PythonExpr* index = b.name("x", 0);
  // The index is set on the finished node because the builder leaves it unset, which prints as
  // None.
  std::get<ExprName>(index->node).node_index = NodeIndex{7};
  // Forty characters reach exactly to the closing parenthesis of "NodeIndex(7)", so the rest of
  // the record does not matter here.
  EXPECT_EQ(debug_expr(*index).substr(0, 40), "Name(ExprName { node_index: NodeIndex(7)");
}

// Builds one expression of every kind, in tag order, with its expected text.
std::vector<std::pair<PythonExpr*, std::string>> every_kind(TreeBuilder& b) {
  // The position in this list is the tag that EveryExpressionKind expects, so a new case must go
  // at its tag's place and not simply at the end. The pointers refer to nodes made through `b`,
  // which must outlive the returned list.
  std::vector<std::pair<PythonExpr*, std::string>> cases;
  auto add = [&](PythonExpr* e, std::string text) { cases.emplace_back(e, std::move(text)); };
  // The target sits 4 and the iterable 9 past the start, as in "for i in j". With s = 2 the range
  // is 2..12, the target 6..7 and the iterable 11..12. The matching text below repeats these
  // offsets, so the two must change together.
  auto comprehension = [&](uint32_t s) {
    return Comprehension{.range = r(s, s + 10), .target = *b.name("i", s + 4), .iter = *b.name("j", s + 9)};
  };
  // Gives the expected text for `comprehension(s)` with the same s. No conditions and no async
  // flag are set there, which is why the text ends in an empty list and false.
  auto comprehension_text = [&](uint32_t s) {
    return "Comprehension { range: " + range_text(s, s + 10) + ", node_index: NodeIndex(None), target: " +
           N("i", s + 4) + ", iter: " + N("j", s + 9) + ", ifs: [], is_async: false }";
  };

  add(b.expr(ExprBoolOp{.range = r(0, 7), .op = BoolOperator::And, .values = b.exprs({b.name("x", 0), b.name("y", 6)})}),
      H("BoolOp", 0, 7) + ", op: And, values: [" + N("x", 0) + ", " + N("y", 6) + "] })");
  // The two names carry different contexts, Store for the target and Load for the value, so a
  // renderer that printed one fixed context would fail.
  add(b.expr(ExprNamed{.range = r(1, 7), .target = b.name("x", 1, ExprContext::Store), .value = b.name("y", 6)}),
      H("Named", 1, 7) + ", target: " + N("x", 1, "Store") + ", value: " + N("y", 6) + " })");
  // No range is passed: the builder spans the operands, from the start of x at 0 to the end of y
  // at 6, which gives the expected 0..6.
  add(b.binop(b.name("x", 0), Operator::FloorDiv, b.name("y", 5)),
      H("BinOp", 0, 6) + ", left: " + N("x", 0) + ", op: FloorDiv, right: " + N("y", 5) + " })");
  add(b.expr(ExprUnaryOp{.range = r(0, 5), .op = UnaryOperator::Not, .operand = b.name("x", 4)}),
      H("UnaryOp", 0, 5) + ", op: Not, operand: " + N("x", 4) + " })");
  {
    // The parameter's range 7..9 includes the star, while its name starts after it at 8. Only
    // `vararg` is set, so the text shows Some for it, None for `kwarg` and empty lists for the
    // other groups.
    auto* vararg = b.arena.make(Parameter{.range = r(7, 9), .name = b.ident("a", 8)});
    auto* params = b.arena.make(Parameters{.range = r(7, 9), .vararg = vararg});
    add(b.expr(ExprLambda{.range = r(0, 12), .parameters = params, .body = b.name("x", 11)}),
        H("Lambda", 0, 12) +
            ", parameters: Some(Parameters { range: 7..9, node_index: NodeIndex(None), posonlyargs: [], args: [], "
            "vararg: Some(Parameter { range: 7..9, node_index: NodeIndex(None), name: " +
            ident("a", 8) + ", annotation: None }), kwonlyargs: [], kwarg: None }), body: " + N("x", 11) + " })");
  }
  // Fields print in the record's order, not in source order: the test at 5 comes before the body
  // at 0.
  add(b.expr(ExprIf{.range = r(0, 13), .test = b.name("t", 5), .body = b.name("x", 0), .orelse = b.name("y", 12)}),
      H("If", 0, 13) + ", test: " + N("t", 5) + ", body: " + N("x", 0) + ", orelse: " + N("y", 12) + " })");
  // The second item has no key, which is how `**d` is held in a dict display. It prints as "key:
  // None", whereas a present key is wrapped in Some.
  add(b.expr(ExprDict{.range = r(0, 11),
                      .items = b.list<DictItem>({DictItem{*b.name("k", 1), *b.name("v", 4)},
                                                 DictItem{std::nullopt, *b.name("d", 9)}})}),
      H("Dict", 0, 11) + ", items: [DictItem { key: Some(" + N("k", 1) + "), value: " + N("v", 4) +
          " }, DictItem { key: None, value: " + N("d", 9) + " }] })");
  add(b.expr(ExprSet{.range = r(0, 3), .elts = b.exprs({b.name("x", 1)})}),
      H("Set", 0, 3) + ", elts: [" + N("x", 1) + "] })");
  add(b.expr(ExprListComp{.range = r(0, 13), .elt = b.name("x", 1), .generators = b.list({comprehension(2)})}),
      H("ListComp", 0, 13) + ", elt: " + N("x", 1) + ", generators: [" + comprehension_text(2) + "] })");
  add(b.expr(ExprSetComp{.range = r(0, 13), .elt = b.name("x", 1), .generators = b.list({comprehension(2)})}),
      H("SetComp", 0, 13) + ", elt: " + N("x", 1) + ", generators: [" + comprehension_text(2) + "] })");
  // The key prints inside Some(...) although it is present here, because the record treats it as
  // optional; the value prints bare.
  add(b.expr(ExprDictComp{.range = r(0, 15), .key = b.name("k", 1), .value = b.name("v", 3),
                          .generators = b.list({comprehension(4)})}),
      H("DictComp", 0, 15) + ", key: Some(" + N("k", 1) + "), value: " + N("v", 3) + ", generators: [" +
          comprehension_text(4) + "] })");
  // Generator has a trailing `parenthesized` field that the list, set and dict comprehensions
  // lack.
  add(b.expr(ExprGenerator{.range = r(0, 13), .elt = b.name("x", 1), .generators = b.list({comprehension(2)}),
                           .parenthesized = true}),
      H("Generator", 0, 13) + ", elt: " + N("x", 1) + ", generators: [" + comprehension_text(2) +
          "], parenthesized: true })");
  add(b.expr(ExprAwait{.range = r(0, 7), .value = b.name("x", 6)}), H("Await", 0, 7) + ", value: " + N("x", 6) + " })");
  // A bare yield has no value and prints None. In the next case the value of `yield from` is
  // required, so it prints without Some.
  add(b.expr(ExprYield{.range = r(0, 5)}), H("Yield", 0, 5) + ", value: None })");
  add(b.expr(ExprYieldFrom{.range = r(0, 12), .value = b.name("x", 11)}),
      H("YieldFrom", 0, 12) + ", value: " + N("x", 11) + " })");
  // Operators and comparators are parallel lists: Lt goes with b and NotIn with c. The left
  // operand stands apart, so a chain of two comparisons has three operands.
  add(b.expr(ExprCompare{.range = r(0, 9), .left = b.name("a", 0),
                         .ops = b.list({CompareOperator::Lt, CompareOperator::NotIn}),
                         .comparators = b.exprs({b.name("b", 4), b.name("c", 8)})}),
      H("Compare", 0, 9) + ", left: " + N("a", 0) + ", ops: [Lt, NotIn], comparators: [" + N("b", 4) + ", " +
          N("c", 8) + "] })");
  {
    // A starred argument is an ordinary expression in `args`, while `**k` is a Keyword without a
    // name and prints "arg: None". The argument list has a range of its own, starting after the
    // function name.
    PythonExpr* starred = b.expr(ExprStarred{.range = r(2, 4), .value = b.name("a", 3)});
    Keyword kw{.range = r(6, 10), .value = *b.name("k", 8)};
    add(b.expr(ExprCall{.range = r(0, 11), .func = b.name("f", 0),
                        .arguments = Arguments{.range = r(1, 11), .args = b.exprs({starred}), .keywords = b.list({kw})}}),
        H("Call", 0, 11) + ", func: " + N("f", 0) +
            ", arguments: Arguments { range: 1..11, node_index: NodeIndex(None), args: [" + H("Starred", 2, 4) +
            ", value: " + N("a", 3) + ", ctx: Load })], keywords: [Keyword { range: 6..10, node_index: "
            "NodeIndex(None), arg: None, value: " + N("k", 8) + " }] } })");
  }
  {
    // f'{x!r:>{w}}'
    auto* inner_field = b.arena.make(InterpolatedStringFormatSpec{
        .range = r(6, 10),
        .elements = b.list<InterpolatedStringElement>(
            {InterpolatedStringLiteralElement{r(6, 7), {}, ">"},
             InterpolatedElement{.range = r(7, 10), .expression = b.name("w", 8)}})});
    // The format spec holds elements of its own, a literal and a second field, so rendering has to
    // nest. The outer field prints a conversion and Some(...) for its spec; the inner one has
    // neither and prints None for both.
    InterpolatedElement field{.range = r(2, 11), .expression = b.name("x", 3), .conversion = ConversionFlag::Repr,
                              .format_spec = inner_field};
    FString part{r(0, 12), {}, b.list<InterpolatedStringElement>({field}), FStringFlags{}};
    // A lone part prints as Single, and the part names its variant too, hence
    // "Single(FString(FString {". An f-string part may also be a plain literal, as
    // FStringPartsAndDebugText shows.
    add(b.expr(ExprFString{.range = r(0, 12), .value = {FStringPart{part}}}),
        H("FString", 0, 12) +
            ", value: FStringValue { inner: Single(FString(FString { range: 0..12, node_index: NodeIndex(None), "
            "elements: [Interpolation(InterpolatedElement { range: 2..11, node_index: NodeIndex(None), expression: " +
            N("x", 3) +
            ", debug_text: None, conversion: Repr, format_spec: Some(InterpolatedStringFormatSpec { range: 6..10, "
            "node_index: NodeIndex(None), elements: [Literal(InterpolatedStringLiteralElement { range: 6..7, "
            "node_index: NodeIndex(None), value: \">\" }), Interpolation(InterpolatedElement { range: 7..10, "
            "node_index: NodeIndex(None), expression: " +
            N("w", 8) +
            ", debug_text: None, conversion: None, format_spec: None })] }) })], flags: FStringFlags { quote_style: "
            "Single, prefix: Regular, triple_quoted: false, unclosed: false } })) } })");
  }
  {
    TString a{r(0, 4), {}, b.list<InterpolatedStringElement>({InterpolatedStringLiteralElement{r(2, 3), {}, "a"}}),
              TStringFlags{}};
    // This part has no elements and another quote style, so the expected text proves that flags
    // and elements are rendered per part and not taken from the first one.
    TString c{r(5, 9), {}, {}, TStringFlags{{InterpolatedStringFlagBits::kDouble}}};
    // Both parts are four bytes wide, so the end is derived from the start: 0..4 and 5..9.
    auto tstring_text = [](uint32_t s, const std::string& elements, const char* quote) {
      return "TString { range: " + range_text(s, s + 4) + ", node_index: NodeIndex(None), elements: " + elements +
             ", flags: TStringFlags { quote_style: " + quote +
             ", prefix: Regular, triple_quoted: false, unclosed: false } }";
    };
    // Two parts make the value print as Concatenated with a list. The parts are not wrapped in a
    // variant name as f-string parts are, since here they can only be TString records.
    add(b.expr(ExprTString{.range = r(0, 9), .value = {b.list({a, c})}}),
        H("TString", 0, 9) + ", value: TStringValue { inner: Concatenated([" +
            tstring_text(0,
                         "[Literal(InterpolatedStringLiteralElement { range: 2..3, node_index: NodeIndex(None), "
                         "value: \"a\" })]",
                         "Single") +
            ", " + tstring_text(5, "[]", "Double") + "]) } })");
  }
  add(b.string("a", r(0, 3)), H("StringLiteral", 0, 3) +
                                  ", value: StringLiteralValue { inner: Single(StringLiteral { range: 0..3, "
                                  "node_index: NodeIndex(None), value: \"a\", flags: " +
                                  kSingleQuoted + " }) } })");
  {
    // The array is static because the node only refers to these bytes and is rendered after this
    // function has returned. Bytes print as a list of decimal numbers, not as quoted text.
    static const uint8_t kHi[] = {104, 105};
    add(b.expr(ExprBytesLiteral{.range = r(0, 5), .value = {BytesLiteral{r(0, 5), {}, kHi, BytesLiteralFlags{}}}}),
        H("BytesLiteral", 0, 5) +
            ", value: BytesLiteralValue { inner: Single(BytesLiteral { range: 0..5, node_index: NodeIndex(None), "
            "value: [104, 105], flags: BytesLiteralFlags { quote_style: Single, prefix: Regular, triple_quoted: "
            "false, unclosed: false } }) } })");
  }
  add(b.integer(5, r(0, 1)), H("NumberLiteral", 0, 1) + ", value: Int(5) })");
  add(b.expr(ExprBooleanLiteral{.range = r(0, 4), .value = true}), H("BooleanLiteral", 0, 4) + ", value: true })");
  add(b.expr(ExprNoneLiteral{.range = r(0, 4)}), H("NoneLiteral", 0, 4) + " })");
  add(b.expr(ExprEllipsisLiteral{.range = r(0, 3)}), H("EllipsisLiteral", 0, 3) + " })");
  // The attribute name is an Identifier and not a Name expression, so its expected text comes from
  // `ident` and has no context. The context belongs to the attribute expression as a whole.
  add(b.expr(ExprAttribute{.range = r(0, 3), .value = b.name("a", 0), .attr = b.ident("b", 2)}),
      H("Attribute", 0, 3) + ", value: " + N("a", 0) + ", attr: " + ident("b", 2) + ", ctx: Load })");
  // The slice has no bounds, as in `x[:]`, and still is a full record with three None fields. The
  // Del context applies to the subscript; a slice has no context field.
  add(b.expr(ExprSubscript{.range = r(0, 4), .value = b.name("x", 0),
                           .slice = b.expr(ExprSlice{.range = r(2, 3)}), .ctx = ExprContext::Del}),
      H("Subscript", 0, 4) + ", value: " + N("x", 0) + ", slice: " + H("Slice", 2, 3) +
          ", lower: None, upper: None, step: None }), ctx: Del })");
  add(b.expr(ExprStarred{.range = r(0, 2), .value = b.name("a", 1), .ctx = ExprContext::Store}),
      H("Starred", 0, 2) + ", value: " + N("a", 1) + ", ctx: Store })");
  // An empty id with the Invalid context gives a zero-width name, 0..0; the record keeps all its
  // fields even then.
  add(b.name("", 0, ExprContext::Invalid), N("", 0, "Invalid"));
  add(b.expr(ExprList{.range = r(0, 3), .elts = b.exprs({b.name("a", 1)}), .ctx = ExprContext::Store}),
      H("List", 0, 3) + ", elts: [" + N("a", 1) + "], ctx: Store })");
  add(b.expr(ExprTuple{.range = r(0, 4), .elts = b.exprs({b.name("a", 0), b.name("b", 3)})}),
      H("Tuple", 0, 4) + ", elts: [" + N("a", 0) + ", " + N("b", 3) + "], ctx: Load, parenthesized: false })");
  // Only the step is given, as in `::2`, so the range 2..5 covers two colons and the digit at
  // 4..5.
  add(b.expr(ExprSlice{.range = r(2, 5), .step = b.integer(2, r(4, 5))}),
      H("Slice", 2, 5) + ", lower: None, upper: None, step: Some(" + H("NumberLiteral", 4, 5) + ", value: Int(2) })) })");
  // The value goes through the same quoting as other text: the tab at its end comes out as a
  // backslash and a t.
  add(b.expr(ExprIpyEscapeCommand{.range = r(0, 3), .kind = IpyEscapeKind::Magic2, .value = "ls\t"}),
      H("IpyEscapeCommand", 0, 3) + ", kind: Magic2, value: \"ls\\t\" })");
  return cases;
}

TEST(PythonAstDebugText, EveryExpressionKind) {
  TreeBuilder b;
  auto cases = every_kind(b);
  // A kind added without a case in `every_kind` fails here. The assertion stops the test, because
  // after a missing case the later positions would no longer match their tags.
  ASSERT_EQ(cases.size(), kExprTagCount);
  for (size_t tag = 0; tag < cases.size(); ++tag) {
    // Checks the order of the list itself: BoolOp must have tag 0 and IpyEscapeCommand, the last
    // of the 33, tag 32.
    EXPECT_EQ(static_cast<size_t>(cases[tag].first->tag()), tag);
    EXPECT_EQ(debug_expr(*cases[tag].first), cases[tag].second) << "tag " << tag;
  }
}

// The flags part of a rendered string-like expression.
std::string flags_of(const PythonExpr& e) {
  // Expects an expression whose text has a flags record and returns the first one. The end is
  // searched for only after "unclosed: ", the last field, because a Raw prefix contains a " }" of
  // its own that would cut the result short. The 7 skips "flags: " and the 2 keeps the closing "
  // }".
  std::string text = debug_expr(e);
  size_t start = text.find("flags: ") + 7;
  return text.substr(start, text.find(" }", text.find("unclosed: ", start)) + 2 - start);
}

TEST(PythonAstDebugText, FlagRecords) {
  TreeBuilder b;
  using SF = StringLiteralFlags;
  // Covers the flag bits singly and combined. The two raw bits give the same prefix name and
  // differ in `uppercase`. The row for kInvalid expects the same text as the row for 0, so that
  // bit leaves no trace in the debug text.
  const std::pair<uint8_t, const char*> plain[] = {
      {0, "StringLiteralFlags { quote_style: Single, prefix: Empty, triple_quoted: false, unclosed: false }"},
      {SF::kDouble | SF::kTriple,
       "StringLiteralFlags { quote_style: Double, prefix: Empty, triple_quoted: true, unclosed: false }"},
      {SF::kUnicode, "StringLiteralFlags { quote_style: Single, prefix: Unicode, triple_quoted: false, unclosed: false }"},
      {SF::kRawLower | SF::kUnclosed,
       "StringLiteralFlags { quote_style: Single, prefix: Raw { uppercase: false }, triple_quoted: false, unclosed: "
       "true }"},
      {SF::kRawUpper,
       "StringLiteralFlags { quote_style: Single, prefix: Raw { uppercase: true }, triple_quoted: false, unclosed: "
       "false }"},
      {SF::kInvalid, "StringLiteralFlags { quote_style: Single, prefix: Empty, triple_quoted: false, unclosed: false }"},
  };
  for (const auto& [bits, text] : plain) EXPECT_EQ(flags_of(*b.string("", r(0, 2), bits)), text);

  // C++ has no zero-length arrays, so an empty value is made from a one-byte array and a length of
  // 0.
  static const uint8_t kNoBytes[] = {0};
  PythonExpr* bytes = b.expr(ExprBytesLiteral{
      .range = r(0, 4),
      .value = {BytesLiteral{r(0, 4), {}, {kNoBytes, 0}, BytesLiteralFlags{BytesLiteralFlags::kRawUpper | 0x20}}}});
  // The raw prefix's field is called `uppercase_r` for bytes and f-strings but `uppercase` for
  // plain strings, so the expected texts are not interchangeable.
  EXPECT_EQ(flags_of(*bytes),
            "BytesLiteralFlags { quote_style: Single, prefix: Raw { uppercase_r: true }, triple_quoted: false, "
            "unclosed: true }");
  FString f{r(0, 4), {}, {}, FStringFlags{{InterpolatedStringFlagBits::kRawLower | InterpolatedStringFlagBits::kTriple}}};
  EXPECT_EQ(flags_of(*b.expr(ExprFString{.range = r(0, 4), .value = {FStringPart{f}}})),
            "FStringFlags { quote_style: Single, prefix: Raw { uppercase_r: false }, triple_quoted: true, unclosed: "
            "false }");
  TString t{r(0, 4), {}, {}, TStringFlags{{InterpolatedStringFlagBits::kUnclosed | InterpolatedStringFlagBits::kDouble}}};
  EXPECT_EQ(flags_of(*b.expr(ExprTString{.range = r(0, 4), .value = {t}})),
            "TStringFlags { quote_style: Double, prefix: Regular, triple_quoted: false, unclosed: true }");
}

TEST(PythonAstDebugText, FStringPartsAndDebugText) {
  TreeBuilder b;
  // f'{ x = }' 'y'
  InterpolatedElement field{.range = r(2, 9), .expression = b.name("x", 4),
                            .debug_text = DebugText::make(b.arena, " ", "x", " = ")};
  // The offsets follow the source line above: the field runs from the brace at 2 to 9, and the
  // closing quote ends the part at 10. One space later the plain literal takes 11..14.
  FString part{r(0, 10), {}, b.list<InterpolatedStringElement>({field}), FStringFlags{}};
  PythonExpr* e = b.expr(ExprFString{
      .range = r(0, 14), .value = {b.list<FStringPart>({part, b.string_part("y", r(11, 14))})}});
  std::string text = debug_expr(*e);
  // Whitespace around the expression is kept exactly, and the equals sign belongs to the trailing
  // piece. Only fragments are compared, since EveryExpressionKind already covers the full record.
  EXPECT_NE(text.find("debug_text: Some(DebugText { leading: \" \", expression: \"x\", trailing: \" = \" })"),
            std::string::npos);
  EXPECT_NE(text.find("inner: Concatenated([FString(FString { range: 0..10"), std::string::npos);
  // A plain string joined to an f-string stays a part of its own, under the variant name Literal.
  EXPECT_NE(text.find("}), Literal(StringLiteral { range: 11..14"), std::string::npos);
}

TEST(PythonAstDebugText, Escapes) {
  const std::pair<std::string, std::string> cases[] = {
      {"\t\"'", R"("\t\"'")"},
      {"\r\n\\", R"("\r\n\\")"},
      {std::string("a\0b", 3), R"("a\0b")"},
      {"\xCC\x81", R"("\u{301}")"},          // U+0301 combining acute: grapheme extend
      {"e\xCC\x81", R"("e\u{301}")"},
      {"\xC2\xA0", R"("\u{a0}")"},           // no-break space
      {"\x7F\x01", R"("\u{7f}\u{1}")"},      // controls
      {"\xC2\x85", R"("\u{85}")"},           // NEL
      {"\xE2\x80\x8B", R"("\u{200b}")"},     // zero-width space (format)
      {"\xE2\x80\xA8", R"("\u{2028}")"},     // line separator
      {"\xEE\x80\x80", R"("\u{e000}")"},     // private use
      {"\xCD\xB8", R"("\u{378}")"},          // unassigned
      {"\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80", "\"\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80\""},  // printable as is
  };
  for (const auto& [input, expected] : cases) {
    std::string out;
    debug_quoted_text(input, out);
    EXPECT_EQ(out, expected);
  }
}

TEST(PythonAstDebugText, FloatTexts) {
  // The rows sit on both sides of the switch between notations: 0.0001 and 1e15 print in plain
  // decimals, 0.00001 and 1e16 with an exponent. Plain whole numbers get ".0", exponent forms do
  // not, and a positive exponent has no plus sign.
  const std::pair<double, const char*> cases[] = {
      {1.0, "1.0"},
      {0.5, "0.5"},
      {0.1, "0.1"},
      {100.0, "100.0"},
      {1234.5, "1234.5"},
      {0.0001, "0.0001"},
      {0.00001, "1e-5"},
      {1.5e-5, "1.5e-5"},
      {9.999999999999999e-5, "9.999999999999999e-5"},
      {1e15, "1000000000000000.0"},
      {1e16, "1e16"},
      {123456789012345680.0, "1.2345678901234568e17"},
      {1.7976931348623157e308, "1.7976931348623157e308"},
      {5e-324, "5e-324"},
      {0.0, "0.0"},
      {-0.0, "-0.0"},
      {-2.5, "-2.5"},
      {-1e-7, "-1e-7"},
      {std::numeric_limits<double>::infinity(), "inf"},
      {-std::numeric_limits<double>::infinity(), "-inf"},
      {std::nan(""), "NaN"},
  };
  for (const auto& [value, expected] : cases) {
    std::string out;
    debug_float(value, out);
    // Comparing texts instead of numbers is what tells -0.0 from 0.0 and lets NaN be checked, as
    // NaN is not equal to itself.
    EXPECT_EQ(out, expected) << value;
  }
  std::string complex;
  // Both parts follow the float rules above, so the zero prints as 0.0 and the imaginary part
  // switches to an exponent.
  debug_number(Complex{0.0, 1e16}, complex);
  EXPECT_EQ(complex, "Complex { real: 0.0, imag: 1e16 }");
}

TEST(PythonAstDebugText, ConcatenatedStringFillsJoinedTextOnce) {
  TreeBuilder b;
  PythonExpr* e = b.concatenated({b.string_part("a", r(0, 3)), b.string_part("b", r(4, 7))}, r(0, 7));
  // Refers to the node's own record and not to a copy, so the checks before and after rendering
  // look at the same joined text.
  const auto& concat = std::get<ConcatenatedStringLiteral>(e->as<ExprStringLiteral>()->value.inner);
  // Building the node must not join the parts; the rendering below is what fills the text.
  EXPECT_FALSE(concat.value->is_filled());
  std::string text = debug_expr(*e);
  EXPECT_TRUE(concat.value->is_filled());
  EXPECT_NE(text.find("Concatenated(ConcatenatedStringLiteral { strings: [StringLiteral { range: 0..3"),
            std::string::npos);
  EXPECT_TRUE(text.ends_with("], value: \"ab\" }) } })")) << text;
  std::string_view first = e->as<ExprStringLiteral>()->value.text();
  EXPECT_EQ(first, "ab");
  // Equal addresses show that both calls return the same stored characters; equal contents alone
  // would also hold for a text joined anew.
  EXPECT_EQ(first.data(), e->as<ExprStringLiteral>()->value.text().data());  // kept, not recomputed

  // Two empty parts join to an empty text, which must still count as filled. Taking emptiness as
  // the sign of "not joined yet" would fail here.
  PythonExpr* empty = b.concatenated({b.string_part("", r(0, 2)), b.string_part("", r(3, 5))}, r(0, 5));
  EXPECT_EQ(empty->as<ExprStringLiteral>()->value.text(), "");
  EXPECT_TRUE(std::get<ConcatenatedStringLiteral>(empty->as<ExprStringLiteral>()->value.inner).value->is_filled());
}

TEST(PythonAstDebugText, JoinedTextIsSafeAcrossThreads) {
  TreeBuilder b;
  std::vector<PythonExpr*> strings;
  // The strings are built before a thread starts, so the builder is used by one thread only and
  // the first calls to text() happen inside the threads.
  for (int i = 0; i < 64; ++i) {
    strings.push_back(b.concatenated({b.string_part("left-", r(0, 8)), b.string_part(std::to_string(i), r(9, 12))},
                                     r(0, 12)));
  }
  // Sized up front so that the outer vector does not move while threads run. A thread appends only
  // to its own inner vector, so no lock is needed.
  std::vector<std::vector<const char*>> seen(8);
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t) {
    // The thread number is captured by value because the loop variable changes while threads run;
    // the vectors are shared by reference.
    threads.emplace_back([&, t] {
      for (PythonExpr* s : strings) seen[t].push_back(s->as<ExprStringLiteral>()->value.text().data());
    });
  }
  // The joins must come before `seen` is read: they end the threads and make their writes visible
  // here.
  for (auto& thread : threads) thread.join();
  for (size_t i = 0; i < strings.size(); ++i) {
    EXPECT_EQ(strings[i]->as<ExprStringLiteral>()->value.text(), "left-" + std::to_string(i));
    // All threads must have got the same address as thread 0 for a string, even when several asked
    // for it first at the same time. A second joined copy handed to one of them would fail here.
    for (int t = 1; t < 8; ++t) EXPECT_EQ(seen[t][i], seen[0][i]);
  }
}

TEST(PythonAstDebugText, NodeIndexZeroIsAnInternalFailure) {
  TreeBuilder b;
  PythonExpr* e = b.name("x", 0);
  // An unset index prints None and 7 prints as NodeIndex(7), but an explicit 0 is refused:
  // rendering throws instead of producing a text.
  std::get<ExprName>(e->node).node_index = NodeIndex{0};
  EXPECT_THROW(debug_expr(*e), zarvo::support::InternalFailure);
}

}  // namespace
}  // namespace vesk::python_ast
