// Structural equality: single-field changes make nodes unequal, floats
// compare as IEEE values, small and big Ints never match, the joined text of
// concatenated strings is ignored and left uncomputed, and clause identity.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "python_ast/copy.hpp"
#include "python_ast/debug_text.hpp"
#include "python_ast/equality.hpp"
#include "support/internal_failure.hpp"
#include "tree_builder.hpp"

namespace vesk::python_ast {
namespace {

using testing::r;
using testing::TreeBuilder;

// A call `f(*a, k=v)` with a lambda argument, a slice and a string inside,
// touching most record types; equal trees come from equal builds.
PythonExpr* sample(TreeBuilder& b) {
  // ExprLambda holds its parameters by pointer, so the record is placed in the builder's arena and
  // lives exactly as long as the tree around it.
  auto* params = b.arena.make(Parameters{
      .range = r(20, 21),
      .args = b.list({ParameterWithDefault{.range = r(20, 21),
                                           .parameter = Parameter{.range = r(20, 21), .name = b.ident("p", 20)},
                                           .default_ = b.integer(1, r(22, 23))}})});
  // The lambda must stay the second positional argument and the subscript the third, because the
  // mutation test below reaches them as args[1] and args[2].
  PythonExpr* lambda = b.expr(ExprLambda{.range = r(13, 26), .parameters = params, .body = b.name("p", 25)});
  // Just the step of the slice is set. That lets one mutation remove a bound that is present and
  // another add a lower bound that is absent.
  PythonExpr* sub = b.expr(ExprSubscript{.range = r(27, 33), .value = b.name("x", 27),
                                         .slice = b.expr(ExprSlice{.range = r(29, 32), .step = b.integer(2, r(31, 32))})});
  // A Keyword stores its value expression inline, not by pointer, which is why the string node is
  // dereferenced here.
  Keyword kw{.range = r(34, 37), .arg = b.ident("k", 34), .value = *b.string("v", r(36, 39))};
  return b.expr(ExprCall{
      .range = r(0, 40), .func = b.name("f", 0),
      .arguments = Arguments{.range = r(1, 40),
                             .args = b.exprs({b.expr(ExprStarred{.range = r(2, 4), .value = b.name("a", 3)}), lambda, sub}),
                             .keywords = b.list({kw})}});
}

// The two trees come from separate arenas and share no nodes, so they can be equal only if
// children are compared by content and not by address.
TEST(PythonAstEquality, EqualBuildsAreEqualAndCopiesToo) {
  TreeBuilder one, two;
  PythonExpr* a = sample(one);
  PythonExpr* b = sample(two);
  EXPECT_TRUE(*a == *b);
  Arena other;
  PythonExpr* copy = copy_expr(*a, other);
  EXPECT_TRUE(*copy == *a);
  EXPECT_NE(copy->as<ExprCall>()->func, a->as<ExprCall>()->func);  // nothing shared
}

// A copy owns everything it reads: it outlives the source arena, and a
// joined text computed before the copy moves along with it.
TEST(PythonAstEquality, CopyOutlivesItsSource) {
  // The target arena is declared outside the block so that it outlives the source builder, whose
  // arena goes away at the closing brace.
  Arena target;
  PythonExpr* copy = nullptr;
  std::string expected;
  {
    auto source = std::make_unique<TreeBuilder>();
    TreeBuilder& b = *source;
    // Asking for the joined text here, before the copy is made, fills the cell. Without that call
    // the is_filled check at the end would have nothing to carry over.
    PythonExpr* joined = b.concatenated({b.string_part("a", r(5, 8)), b.string_part("b", r(9, 12))}, r(5, 12));
    (void)joined->as<ExprStringLiteral>()->value.text();
    // Static storage keeps these bytes valid after the block, so this literal does not show
    // whether copying duplicates byte data.
    static const uint8_t kBytes[] = {1, 2};
    // The order of the elements matters: the joined string is element 1 and is looked up by that
    // index after the block.
    PythonExpr* tuple = b.expr(ExprTuple{
        .range = r(0, 60),
        .elts = b.exprs({sample(b), joined, b.number(Int::from_big_text("99999999999999999999"), r(13, 33)),
                         b.expr(ExprBytesLiteral{.range = r(34, 39),
                                                 .value = {BytesLiteral{r(34, 39), {}, kBytes, BytesLiteralFlags{}}}})})});
    // The expected text is taken while the source is still alive and is held in a std::string, so
    // it does not depend on either arena.
    expected = debug_expr(*tuple);
    copy = copy_expr(*tuple, target);
  }
  // Printing visits the copied tree after the source is gone, so a pointer left into the old arena
  // would be followed here.
  EXPECT_EQ(debug_expr(*copy), expected);
  const auto& cell = *std::get<ConcatenatedStringLiteral>(copy->as<ExprTuple>()->elts[1].as<ExprStringLiteral>()->value.inner).value;
  EXPECT_TRUE(cell.is_filled());
  // The cell has to name the target arena. If it still referred to the source arena, it would
  // point at an object that no longer exists.
  EXPECT_EQ(&cell.arena(), &target);
}

// Each table entry edits one of two equal trees in one place, and the comparison must notice. When
// a field is added to a node type used in sample(), an entry here shows that equality looks at it.
TEST(PythonAstEquality, ChangingAnySingleFieldMakesUnequal) {
  using Mutation = std::function<void(PythonExpr&, Arena&)>;
  // These accessors find nodes by their position in sample(), so a change to the argument order
  // there has to be matched here.
  auto call = [](PythonExpr& e) -> ExprCall& { return *e.as<ExprCall>(); };
  auto lambda = [&](PythonExpr& e) -> ExprLambda& { return *call(e).arguments.args[1].as<ExprLambda>(); };
  auto param = [&](PythonExpr& e) -> ParameterWithDefault& { return lambda(e).parameters->args[0]; };
  auto slice = [&](PythonExpr& e) -> ExprSlice& {
    return *call(e).arguments.args[2].as<ExprSubscript>()->slice->as<ExprSlice>();
  };
  // An edit may also shorten a list: setting the count to 2 hides the third argument while the
  // first two stay equal, so the lengths themselves must be compared. Entries that need a new node
  // take it from the arena passed as the second parameter.
  const std::vector<std::pair<const char*, Mutation>> mutations = {
      {"call range", [&](PythonExpr& e, Arena&) { call(e).range = r(0, 41); }},
      {"call node_index", [&](PythonExpr& e, Arena&) { call(e).node_index = NodeIndex{3}; }},
      {"func name", [&](PythonExpr& e, Arena&) { call(e).func->as<ExprName>()->id = Name{"g"}; }},
      {"func ctx", [&](PythonExpr& e, Arena&) { call(e).func->as<ExprName>()->ctx = ExprContext::Store; }},
      {"arguments range", [&](PythonExpr& e, Arena&) { call(e).arguments.range = r(1, 39); }},
      {"args length", [&](PythonExpr& e, Arena&) { call(e).arguments.args.count = 2; }},
      {"starred ctx", [&](PythonExpr& e, Arena&) { call(e).arguments.args[0].as<ExprStarred>()->ctx = ExprContext::Del; }},
      {"lambda without parameters", [&](PythonExpr& e, Arena&) { lambda(e).parameters = nullptr; }},
      {"parameter name range", [&](PythonExpr& e, Arena&) { param(e).parameter.name.range = r(19, 20); }},
      {"parameter default value",
       [&](PythonExpr& e, Arena&) { param(e).default_->as<ExprNumberLiteral>()->value = Int::from_small(9); }},
      {"parameter default absent", [&](PythonExpr& e, Arena&) { param(e).default_ = nullptr; }},
      {"parameter annotation", [&](PythonExpr& e, Arena& a) {
         // The new annotation is allocated in the mutated tree's own arena, so it stays valid for
         // both comparisons.
         param(e).parameter.annotation = a.make(PythonExpr{ExprNoneLiteral{.range = r(0, 4)}});
       }},
      {"slice step absent", [&](PythonExpr& e, Arena&) { slice(e).step = nullptr; }},
      {"slice lower present",
       [&](PythonExpr& e, Arena& a) { slice(e).lower = a.make(PythonExpr{ExprEllipsisLiteral{.range = r(29, 30)}}); }},
      {"keyword arg absent", [&](PythonExpr& e, Arena&) { call(e).arguments.keywords[0].arg.reset(); }},
      {"keyword string value",
       [&](PythonExpr& e, Arena&) {
         // sample() builds this value from one string, so the variant holds a plain StringLiteral.
         // With a concatenated string there, std::get would throw.
         std::get<StringLiteral>(call(e).arguments.keywords[0].value.as<ExprStringLiteral>()->value.inner).value = "w";
       }},
      {"keyword string flags",
       [&](PythonExpr& e, Arena&) {
         std::get<StringLiteral>(call(e).arguments.keywords[0].value.as<ExprStringLiteral>()->value.inner).flags =
             StringLiteralFlags{StringLiteralFlags::kDouble};
       }},
      {"keyword value kind",
       [&](PythonExpr& e, Arena&) { call(e).arguments.keywords[0].value = PythonExpr{ExprNoneLiteral{.range = r(36, 39)}}; }},
  };
  // Both trees are rebuilt for each entry, so edits do not add up and a failure points to the one
  // label printed with it.
  for (const auto& [label, mutate] : mutations) {
    TreeBuilder one, two;
    PythonExpr* a = sample(one);
    PythonExpr* b = sample(two);
    mutate(*b, two.arena);
    // Both directions are checked because a field may be missing on one side only. With the step
    // removed from b, for example, the first line meets the null on the right and the second meets
    // it on the left.
    EXPECT_FALSE(*a == *b) << label;
    EXPECT_FALSE(*b == *a) << label;
  }
}

TEST(PythonAstEquality, NumbersCompareByValueKind) {
  TreeBuilder b;
  // All numbers get the same range, so only the value can make two of them differ.
  auto number = [&](Number n) { return b.number(n, r(0, 3)); };
  // The two zeros have different bits but are equal as IEEE values, so a bytewise comparison would
  // fail here.
  EXPECT_TRUE(*number(Float{0.0}) == *number(Float{-0.0}));
  PythonExpr* nan = number(Float{std::nan("")});
  // The node is compared with itself, so equality may not take a shortcut when both addresses are
  // the same: NaN is unequal even to itself.
  EXPECT_FALSE(*nan == *nan);
  // The real parts match, and NaN in the imaginary part alone is enough to make the numbers
  // unequal.
  EXPECT_FALSE(*number(Complex{0.0, std::nan("")}) == *number(Complex{0.0, std::nan("")}));
  EXPECT_TRUE(*number(Complex{-0.0, 1.0}) == *number(Complex{0.0, 1.0}));
  EXPECT_FALSE(*number(Int::from_small(1)) == *number(Float{1.0}));
  // Both stand for five, but one is stored as a small value and the other as text, and the two
  // forms are not converted into each other.
  EXPECT_FALSE(*number(Int::from_small(5)) == *number(Int::from_big_text("5")));
  EXPECT_TRUE(*number(Int::from_big_text("0x1_0000_0000_0000_0000")) ==
              *number(Int::from_big_text("0x1_0000_0000_0000_0000")));
  // Big Ints are compared by their source text. Both spellings mean 2 to the power 64, yet the
  // underscores make them unequal.
  EXPECT_FALSE(*number(Int::from_big_text("0x1_0000_0000_0000_0000")) == *number(Int::from_big_text("0x10000000000000000")));
}

TEST(PythonAstEquality, ConcatenatedStringsIgnoreTheJoinedText) {
  TreeBuilder b;
  // Every call builds a new literal with its own cell, so filling the text of x leaves y unfilled.
  auto make = [&] { return b.concatenated({b.string_part("a", r(0, 3)), b.string_part("b", r(4, 7))}, r(0, 7)); };
  PythonExpr* x = make();
  PythonExpr* y = make();
  auto filled = [](PythonExpr* e) {
    return std::get<ConcatenatedStringLiteral>(e->as<ExprStringLiteral>()->value.inner).value->is_filled();
  };
  EXPECT_TRUE(*x == *y);
  // This check must come before text() is called below, since that call fills x.
  EXPECT_FALSE(filled(x) || filled(y));  // comparing computed nothing
  (void)x->as<ExprStringLiteral>()->value.text();
  EXPECT_TRUE(*x == *y);  // one filled, one not
  // The text "ab" and the range 0 to 7 agree on both sides, so the difference lies in how the
  // string is stored: one literal against two parts.
  EXPECT_FALSE(*x == *b.string("ab", r(0, 7)));  // Single vs Concatenated
}

TEST(PythonAstEquality, StatementsAndClauses) {
  TreeBuilder b;
  auto pass = [](uint32_t s) { return PythonStmt{StmtPass{.range = r(s, s + 4)}}; };
  // Two clauses with the same text at different offsets are different nodes.
  NodeList<ElifElseClause> clauses = b.list({ElifElseClause{.range = r(10, 20), .body = b.list({pass(16)})},
                                             ElifElseClause{.range = r(21, 31), .body = b.list({pass(27)})}});
  EXPECT_TRUE(clauses[0] == clauses[0]);
  EXPECT_FALSE(clauses[0] == clauses.back());
  EXPECT_TRUE(clauses[1] == clauses.back());

  // Each call allocates new parameters and a new body, so the equal case compares separate records
  // and the unequal case differs only in is_async.
  auto function = [&](bool is_async) {
    auto* params = b.arena.make(Parameters{.range = r(5, 7)});
    return PythonStmt{StmtFunctionDef{.range = r(0, 20), .is_async = is_async, .name = b.ident("f", 4),
                                      .parameters = params, .body = b.list({pass(10)})}};
  };
  EXPECT_TRUE(function(false) == function(false));
  EXPECT_FALSE(function(false) == function(true));

  // The offsets fit "from . import x", where x is at 14. The second import keeps the same offsets,
  // so the level, 1 against 2, is the sole difference.
  PythonStmt imp1{StmtImportFrom{.range = r(0, 15), .names = b.list({Alias{.range = r(14, 15), .name = b.ident("x", 14)}}), .level = 1}};
  PythonStmt imp2{StmtImportFrom{.range = r(0, 15), .names = b.list({Alias{.range = r(14, 15), .name = b.ident("x", 14)}}), .level = 2}};
  EXPECT_FALSE(imp1 == imp2);
  EXPECT_TRUE(nodes_equal(b.list({imp1, pass(16)}), b.list({imp1, pass(16)})));
  // The shorter list is a prefix of the longer one, so comparing elements pairwise up to the
  // shorter length would wrongly find them equal.
  EXPECT_FALSE(nodes_equal(b.list({imp1, pass(16)}), b.list({imp1})));

  // An item without a key is the "**d" form of a dict display. Both items have the same value at
  // the same offset, so the missing key alone must separate them.
  DictItem keyed{*b.name("k", 1), *b.name("d", 3)};
  DictItem unpacked{std::nullopt, *b.name("d", 3)};
  EXPECT_FALSE(nodes_equal(keyed, unpacked));

  // A star pattern without a name and one named "_" cover the same range, and the absent name must
  // not be treated as equal to "_".
  PythonPattern star{PatternMatchStar{.range = r(1, 3)}};
  PythonPattern star_named{PatternMatchStar{.range = r(1, 3), .name = b.ident("_", 2)}};
  EXPECT_FALSE(star == star_named);
  EXPECT_TRUE(star == star);
}

TEST(PythonAstEquality, NodeIndexZeroIsAnInternalFailure) {
  TreeBuilder b;
  // The two names agree in everything else, so no other difference can settle the comparison
  // before the index is read.
  PythonExpr* x = b.name("x", 0);
  PythonExpr* y = b.name("x", 0);
  // The zero is put on the right-hand operand only, so the check has to cover that side as well.
  std::get<ExprName>(y->node).node_index = NodeIndex{0};
  EXPECT_THROW((void)(*x == *y), zarvo::support::InternalFailure);
}

}  // namespace
}  // namespace vesk::python_ast
