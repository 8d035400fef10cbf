// Statement trees of valid modules: every statement form, with the details
// that the tree records (assignment targets, `simple`, dotted names, import
// levels, clause nesting, with-item readings, type parameters), and the
// ranges that stop before separators.
#include <gtest/gtest.h>

#include "statement_test_support.hpp"

namespace {

using parser_test::error_displays;
using parser_test::module_sexpr;
using parser_test::parse_module;

using parser_test::TreeCase;

// Shared by the two suites below. Each `TreeCase` pairs a source text with the exact S-expression
// that `module_sexpr` must print for it, so a change in the printers' format alters the expected
// strings as well.
class PythonParserStatementTrees : public ::testing::TestWithParam<TreeCase> {};

TEST_P(PythonParserStatementTrees, ParsesWithoutErrors) {
  const auto parsed = parse_module(GetParam().source);
  // Comparing with an empty list rather than testing for emptiness makes a failure print the
  // unexpected error messages. The check does not stop the test, so the tree is compared as well.
  EXPECT_EQ(error_displays(parsed), std::vector<std::string>{}) << GetParam().source;
  EXPECT_EQ(module_sexpr(parsed), GetParam().tree) << GetParam().source;
}

// In the expected trees `!` follows a name that is bound rather than read, `_` marks an absent
// part, and `TupleP` is a tuple written with parentheses while `Tuple` has none. Attribute and
// subscript targets carry no `!`. Most sources have no final newline, so the end of input must
// also end a statement. `lazy` and `type` appear both as statement keywords and as ordinary names:
// `type X = int` is an alias, while `type(x)` is a call and `type = 1` an assignment.
INSTANTIATE_TEST_SUITE_P(
    Simple, PythonParserStatementTrees,
    ::testing::Values(
        TreeCase{"a = b = 1", "Assign([a! b!] Int(1))"},
        TreeCase{"a, *b = c", "Assign([Tuple[a! *b!]] c)"},
        TreeCase{"x: int", "AnnAssign(simple x! int _)"},
        TreeCase{"x: int = 1", "AnnAssign(simple x! int Int(1))"},
        TreeCase{"(x): int = 1", "AnnAssign(x! int Int(1))"},
        TreeCase{"a.b: int", "AnnAssign(Attr(a b) int _)"},
        TreeCase{"a.b **= 2", "AugAssign(Pow Attr(a b) Int(2))"},
        TreeCase{"x //= y", "AugAssign(FloorDiv x! y)"},
        TreeCase{"return", "Return(_)"},
        TreeCase{"return *a, b", "Return(Tuple[*a b])"},
        TreeCase{"raise", "Raise(_ _)"},
        TreeCase{"raise;", "Raise(_ _)"},
        TreeCase{"raise E from e", "Raise(E e)"},
        TreeCase{"raise (a, b)", "Raise(TupleP[a b] _)"},
        TreeCase{"assert x, 'm'", "Assert(x StringLiteral)"},
        TreeCase{"del a, b,", "Del[a b]"},
        TreeCase{"del (a, [b.c, d[0]])", "Del[TupleP[a List[Attr(b c) Sub(d Int(0))]]]"},
        TreeCase{"global a, b\nnonlocal c", "Global[a b] Nonlocal[c]"},
        TreeCase{"pass; break; continue", "Pass Break Continue"},
        TreeCase{"import a.b as c, d", "Import[a.b as c d]"},
        TreeCase{"import a . b", "Import[a.b]"},
        TreeCase{"from . import x", "From(1 _)[x]"},
        TreeCase{"from ...a import b", "From(3 a)[b]"},
        TreeCase{"from .... a.b import (c as d, e,)", "From(4 a.b)[c as d e]"},
        TreeCase{"from a import *", "From(0 a)[*]"},
        TreeCase{"lazy import x", "LazyImport[x]"},
        TreeCase{"lazy from a import b", "LazyFrom(0 a)[b]"},
        TreeCase{"lazy = 1", "Assign([lazy!] Int(1))"},
        TreeCase{"type X = int", "TypeAlias(X! 0 int)"},
        TreeCase{"type X[T, *Ts] = list[T]", "TypeAlias(X! 2 Sub(list T))"},
        TreeCase{"type(x)\ntype = 1", "Call(type [x] []) Assign([type!] Int(1))"},
        TreeCase{"x = yield", "Assign([x!] Yield(_))"},
        TreeCase{"*a, b", "Tuple[*a b]"}));

// The `with` cases cover parentheses that can be read two ways. `(a, b)` before the colon is two
// items, but `(a, b) as c` is one tuple item, and `(a).b() as c` starts with a parenthesized
// operand. The `match` cases do the same for a soft keyword: `match(x)` on its own line is a call
// and `match * y` a product, whereas `match (x):` followed by a `case` block is a statement.
INSTANTIATE_TEST_SUITE_P(
    Compound, PythonParserStatementTrees,
    ::testing::Values(
        TreeCase{"if a:\n  pass\nelif b:\n  x\nelse:\n  y\n", "If(a [Pass] [Elif(b [x]) Else([y])])"},
        TreeCase{"if x: a; b\n", "If(x [a b] [])"},
        TreeCase{"while x:\n  break\nelse:\n  pass\n", "While(x [Break] [Pass])"},
        TreeCase{"for x, y in *a, b: pass\nelse: pass\n", "For(Tuple[x! y!] Tuple[*a b] [Pass] [Pass])"},
        TreeCase{"async def f():\n  async for x in y: pass\n  async with a: pass\n",
                 "AsyncDef(f Params([][] []) -> _ [AsyncFor(x! y [Pass] []) AsyncWith([a] [Pass])])"},
        TreeCase{"try:\n  pass\nexcept (A, B) as e:\n  pass\nexcept:\n  pass\nelse:\n  pass\nfinally:\n  pass\n",
                 "Try([Pass] [Except(TupleP[A B] e [Pass]) Except(_ _ [Pass])] [Pass] [Pass])"},
        TreeCase{"try:\n  pass\nfinally:\n  pass\n", "Try([Pass] [] [] [Pass])"},
        TreeCase{"try:\n  pass\nexcept* A:\n  pass\nexcept* B:\n  pass\n",
                 "TryStar([Pass] [Except(A _ [Pass]) Except(B _ [Pass])] [] [])"},
        TreeCase{"try:\n  pass\nexcept A, B:\n  pass\n", "Try([Pass] [Except(Tuple[A B] _ [Pass])] [] [])"},
        TreeCase{"@a.b\n@c(1)\ndef f(x, /, y=1, *z, k, **w) -> int: ...\n",
                 "Def(f @Attr(a b) @Call(c [Int(1)] []) Params([x][y=Int(1)] *z [k] **w) -> int [...])"},
        TreeCase{"@d\nasync def f(): pass\n", "AsyncDef(f @d Params([][] []) -> _ [Pass])"},
        TreeCase{"def f() -> (a, b): pass\n", "Def(f Params([][] []) -> TupleP[a b] [Pass])"},
        TreeCase{"class A: pass\nclass B(): pass\nclass C(D, metaclass=M): pass\n",
                 "Class(A [Pass]) Class(B [] kw0 [Pass]) Class(C [D] kw1 [Pass])"},
        TreeCase{"class C[T: int = str, *Ts, **P]: ...\ndef f[T,](): pass\n",
                 "Class(C tp3 [...]) Def(f tp1 Params([][] []) -> _ [Pass])"},
        TreeCase{"with (a, b): pass\n", "With([a, b] [Pass])"},
        TreeCase{"with (a, b) as c: pass\n", "With([TupleP[a b] as c!] [Pass])"},
        TreeCase{"with (a as b, c as d,): pass\n", "With([a as b!, c as d!] [Pass])"},
        TreeCase{"with (yield x): pass\n", "With([Yield(x)] [Pass])"},
        TreeCase{"with (a := b): pass\n", "With([Named(a! b)] [Pass])"},
        TreeCase{"with (a).b() as c: pass\n", "With([Call(Attr(a b) [] []) as c!] [Pass])"},
        TreeCase{"with (): pass\n", "With([TupleP[]] [Pass])"},
        TreeCase{"with a as (b, c), d: pass\n", "With([a as TupleP[b! c!], d] [Pass])"},
        TreeCase{"if a:\n  if b:\n    c\n  d\ne\n", "If(a [If(b [c] []) d] []) e"},
        TreeCase{"match(x)\nmatch[x]\nmatch * y\nmatch not in y\n",
                 "Call(match [x] []) Sub(match x) BinOp(Mult match y) Compare(match NotIn y)"},
        TreeCase{"match (x):\n  case 1: pass\n", "Match(x Case(Value(Int(1)) [Pass]))"},
        TreeCase{"match not y:\n  case _: pass\n", "Match(Unary(Not y) Case(_ [Pass]))"},
        TreeCase{"match *a, b:\n  case [*_]: pass\n", "Match(Tuple[*a b] Case(Seq[Star(_)] [Pass]))"},
        TreeCase{"match = 1\nmatch.x = 2\n", "Assign([match!] Int(1)) Assign([Attr(match x)] Int(2))"}));

// Ranges are half-open byte offsets into the source. `a = 1` occupies 8..13, so the semicolon at
// 13 is outside it. The enclosing `if` ends where its last statement ends, also at 13, and takes
// in neither the semicolon nor the blank line; `b` follows at 16.
TEST(PythonParserStatementRanges, StatementsStopBeforeTheirSeparators) {
  const auto parsed = parse_module("if x:\n  a = 1;\n\nb\n");
  const auto& body = parsed.module()->body;
  // Stops the test on a wrong count, because the lines below index `body` directly.
  ASSERT_EQ(body.size(), 2u);
  EXPECT_EQ(body[0].range().to_debug_string(), "0..13");
  const auto* if_stmt = body[0].as<vesk::python_ast::StmtIf>();
  EXPECT_EQ(if_stmt->body[0].range().to_debug_string(), "8..13");
  EXPECT_EQ(body[1].range().to_debug_string(), "16..17");
}

// A decorated class starts at its first decorator, at 0 and not at the `class` keyword at 3, and
// the decorator's own range includes the `@`. An import alias spans `a.b as c` (24..32) while its
// name covers just the dotted part (24..27). The `from` import runs to 50, which includes the
// closing parenthesis.
TEST(PythonParserStatementRanges, ClausesDecoratorsAndAliases) {
  const auto parsed = parse_module("@d\nclass A: pass\nimport a.b as c\nfrom x import (y)\n");
  const auto& body = parsed.module()->body;
  ASSERT_EQ(body.size(), 3u);
  const auto* cls = body[0].as<vesk::python_ast::StmtClassDef>();
  EXPECT_EQ(cls->range.to_debug_string(), "0..16");
  EXPECT_EQ(cls->decorator_list[0].range.to_debug_string(), "0..2");
  const auto* import = body[1].as<vesk::python_ast::StmtImport>();
  EXPECT_EQ(import->names[0].range.to_debug_string(), "24..32");
  EXPECT_EQ(import->names[0].name.range.to_debug_string(), "24..27");
  EXPECT_EQ(body[2].range().to_debug_string(), "33..50");
}

// Every clause range starts at its keyword: `elif` at 11, `else` at 24. The newline between them,
// at 23, belongs to neither. The `if` source takes 35 bytes, which puts the bracket of `def f[` at
// 40.
TEST(PythonParserStatementRanges, ElifClauseAndTypeParameterRanges) {
  const auto parsed = parse_module("if a: pass\nelif b: pass\nelse: pass\ndef f[T: int = str, *Ts, **P](): pass\n");
  const auto* if_stmt = parsed.module()->body[0].as<vesk::python_ast::StmtIf>();
  EXPECT_EQ(if_stmt->elif_else_clauses[0].range.to_debug_string(), "11..23");
  EXPECT_EQ(if_stmt->elif_else_clauses[1].range.to_debug_string(), "24..34");
  const auto* def = parsed.module()->body[1].as<vesk::python_ast::StmtFunctionDef>();
  const auto& params = def->type_params->type_params;
  ASSERT_EQ(params.size(), 3u);
  // The list's range includes both brackets, 40..64, while the first parameter covers `T: int =
  // str` with its bound and default, 41..53.
  EXPECT_EQ(def->type_params->range.to_debug_string(), "40..64");
  // The kind numbers tell the three parameter forms apart: 0 for a plain `T`, 1 for `*Ts`, 2 for
  // `**P`.
  EXPECT_EQ(params[0].kind_number(), 0);
  EXPECT_EQ(params[0].range().to_debug_string(), "41..53");
  // `std::get` throws if the variant holds another alternative, so it relies on the kind checked
  // just above.
  const auto& type_var = std::get<vesk::python_ast::TypeParamTypeVar>(params[0].node);
  EXPECT_NE(type_var.bound, nullptr);
  EXPECT_NE(type_var.default_, nullptr);
  EXPECT_EQ(params[1].kind_number(), 1);
  EXPECT_EQ(params[2].kind_number(), 2);
}

TEST(PythonParserStatementRanges, VersionNotesAtTheConfiguredTarget) {
  // Target 3.10: type parameters, type aliases and lazy imports are noted;
  // parenthesized with-items, `return *a, b` and `except A, B` are not
  // (kind 18 is due before 3.14, so it is).
  const auto parsed = parse_module(
      "class A[T]: pass\ntype X = int\nlazy import x\nwith (a, b): pass\nreturn *a, b\n"
      "try:\n  pass\nexcept A, B:\n  pass\n");
  // Each note is flattened to `kind@range`, so one comparison covers the kinds, the ranges, the
  // order, and the absence of further notes.
  std::vector<std::string> notes;
  for (const auto& note : parsed.version_notes) {
    notes.push_back(fmt::format("{}@{}", note.kind, note.range.to_debug_string()));
  }
  // Each range points at the construct and not at the whole statement: `[T]` at 7..10, the word
  // `type` at 17..21, the word `lazy` at 30..34, and the unparenthesized `A, B` at 94..98. The
  // `with` and `return` lines between 44 and 75 leave no entry.
  EXPECT_EQ(notes, (std::vector<std::string>{"8@7..10", "10@17..21", "9@30..34", "18@94..98"}));
}

}  // namespace
