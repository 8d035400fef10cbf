// Worked examples of the statement layouts: clauses, compound statements,
// definitions, parameters, assignments, `return`/`del`/`type`, match
// patterns and type parameters; and the three mends of this layer, each
// shown by one case.
#include <gtest/gtest.h>

#include "formatter_test_support.hpp"

namespace python_formatter_test {
namespace {

using pf::PythonFormatOptions;

PythonFormatOptions target(uint8_t minor, PythonFormatOptions options = {}) {
  options.target_minor = minor;
  return options;
}
PythonFormatOptions with_width(uint16_t line_width, PythonFormatOptions options) {
  options.line_width = line_width;
  return options;
}

TEST(StatementTable, ClausesAndDefinitions) {
  expect_rows({
      {"class A(  # c⏎): pass⏎", {}, "class A:  # c⏎    pass⏎"},
      {"class A(): pass⏎", {}, "class A:⏎    pass⏎"},
      {"class A(⏎    # c⏎): pass⏎", {}, "class A(⏎    # c⏎):⏎    pass⏎"},
      {"@ dec⏎def f(): ...⏎", {}, "@dec⏎def f(): ...⏎"},
      {"@a⏎@b⏎def f(): ...⏎", {}, nullptr},
      {"@a⏎⏎# c⏎def f(): ...⏎", {}, "@a⏎⏎# c⏎def f(): ...⏎"},
      {"if x: ...⏎", {}, "if x:⏎    ...⏎"},
      {"if x: ...⏎", stub(), "if x: ...⏎"},
      {"class A:  # c⏎    ...⏎", {}, nullptr},
      {"if x:  pass  # fmt: skip⏎", {}, nullptr},
      {"if x:⏎    pass  # fmt: skip⏎", {}, nullptr},
      {"if  x :  # fmt: skip⏎    pass⏎", {}, nullptr},
      {"@d( a )  # fmt: skip⏎def f(): pass⏎", {}, "@d( a )  # fmt: skip⏎def f():⏎    pass⏎"},
      {"async def f():⏎    async with a:⏎        pass⏎    async for x in y:⏎        pass⏎", {}, nullptr},
      // A comment directly above a definition stays there; a blank line
      // between them becomes the full separation.
      {"x = 1⏎⏎⏎# c⏎⏎class A: ...⏎", {}, "x = 1⏎⏎⏎# c⏎⏎⏎class A: ...⏎"},
      {"x = 1⏎⏎⏎# c⏎class A: ...⏎", {}, nullptr},
      {"class A:⏎    pass⏎# c⏎", {}, "class A:⏎    pass⏎⏎⏎# c⏎"},
      {"class A:⏎    def f(self):⏎        pass⏎    # c⏎    x = 1⏎", stub(), nullptr},
      // In a stub, no empty line before a comment after a nested function,
      // one after a nested class.
      {"class A:⏎    def f(self): ...⏎    # c⏎    class B: ...⏎    # d⏎", stub(),
       "class A:⏎    def f(self): ...⏎    # c⏎    class B: ...⏎⏎    # d⏎"},
  });
}

TEST(StatementTable, CompoundStatements) {
  expect_rows({
      {"for (a, b) in c: pass⏎", {}, "for a, b in c:⏎    pass⏎"},
      {"for x in y:  # c⏎    pass⏎# d⏎else:  # e⏎    pass⏎", {}, nullptr},
      {"if a:⏎    pass⏎⏎⏎⏎else:⏎    pass⏎", {}, "if a:⏎    pass⏎⏎⏎else:⏎    pass⏎"},
      {"if a:⏎    pass⏎    # c⏎⏎else:⏎    pass⏎", {}, "if a:⏎    pass⏎    # c⏎⏎else:⏎    pass⏎"},
      {"if a:⏎    pass⏎# c⏎elif b:⏎    pass⏎else:⏎    pass⏎", {}, nullptr},
      {"with a, b: pass⏎", with_width(8, target(8)), "with a, b:⏎    pass⏎"},
      {"with a, b: pass⏎", with_width(8, target(9)), "with (⏎    a,⏎    b,⏎):⏎    pass⏎"},
      {"with (a, b): pass⏎", with_width(8, target(8)), "with (⏎    a,⏎    b,⏎):⏎    pass⏎"},
      {"with (a) as b: pass⏎", {}, "with a as b:⏎    pass⏎"},
      {"with (a as b, c as d,): pass⏎", {}, "with (⏎    a as b,⏎    c as d,⏎):⏎    pass⏎"},
      {"with (a as b, c as d,): pass⏎", ignore_magic_comma(), "with a as b, c as d:⏎    pass⏎"},
      {"with (  # c⏎    a⏎): pass⏎", {}, "with (  # c⏎    a⏎):⏎    pass⏎"},
      {"try: pass⏎except (A, B): pass⏎", target(14), "try:⏎    pass⏎except A, B:⏎    pass⏎"},
      {"try: pass⏎except (A, B): pass⏎", target(13), "try:⏎    pass⏎except (A, B):⏎    pass⏎"},
      {"try: pass⏎except (A, B) as e: pass⏎", target(14), "try:⏎    pass⏎except (A, B) as e:⏎    pass⏎"},
      {"try: pass⏎except* E: pass⏎finally: pass⏎", {}, "try:⏎    pass⏎except* E:⏎    pass⏎finally:⏎    pass⏎"},
      {"try:  # a⏎    pass⏎# b⏎except E:  # c⏎    pass⏎# d⏎else:⏎    pass⏎# e⏎finally:⏎    pass⏎", {}, nullptr},
      {"raise⏎raise E from (C)⏎assert x, m⏎", {}, nullptr},
      {"assert xxxxxxxxxxxxxxxxxxxxxx, m⏎", width(20), "assert xxxxxxxxxxxxxxxxxxxxxx, (⏎    m⏎)⏎"},
      {"match x:⏎    case [a] if aaaaaaaa > bbbbbbbbb: pass⏎", width(20),
       "match x:⏎    case [a] if (⏎        aaaaaaaa⏎        > bbbbbbbbb⏎    ):⏎        pass⏎"},
      {"with a as (  # c⏎    b): pass⏎", {}, "with (⏎    a as (  # c⏎        b⏎    )⏎):⏎    pass⏎"},
      {"match x:⏎    case [a] if a > 0:⏎        pass⏎    # c⏎    case _:⏎        pass⏎", {}, nullptr},
  });
}

TEST(StatementTable, Parameters) {
  expect_rows({
      {"def f(a = 1, b:int=2): pass⏎", {}, "def f(a=1, b: int = 2):⏎    pass⏎"},
      {"def f(a, b,): pass⏎", {}, "def f(⏎    a,⏎    b,⏎):⏎    pass⏎"},
      {"def f(a, b,): pass⏎", ignore_magic_comma(), "def f(a, b):⏎    pass⏎"},
      {"def f(  # c⏎): pass⏎", {}, "def f(  # c⏎):⏎    pass⏎"},
      {"def f(a,⏎    # c⏎    /): pass⏎", {}, "def f(⏎    a,⏎    # c⏎    /,⏎):⏎    pass⏎"},
      {"def f(*, a): pass⏎", {}, "def f(*, a):⏎    pass⏎"},
      {"def f(a=  # c⏎1): pass⏎", {}, "def f(⏎    a=  # c⏎    1,⏎):⏎    pass⏎"},
      {"def f(a=(  # c⏎1)): pass⏎", {}, "def f(⏎    a=(  # c⏎        1⏎    ),⏎):⏎    pass⏎"},
      {"def f(a,) -> int: pass⏎", {}, "def f(⏎    a,⏎) -> int:⏎    pass⏎"},
      {"def xxxxxxxx(aaaa): pass⏎", width(16), "def xxxxxxxx(⏎    aaaa,⏎):⏎    pass⏎"},
      {"def f[T](x: T): ...⏎", {}, nullptr},
      // A return annotation: plain conditional parentheses without
      // parameters; with them the parameters break first.
      {"def f() -> aaaaaaaa:⏎    pass⏎", width(16), "def f() -> (⏎    aaaaaaaa⏎):⏎    pass⏎"},
      {"def f(a) -> aaaaaaaa:⏎    pass⏎", width(16), "def f(⏎    a,⏎) -> aaaaaaaa:⏎    pass⏎"},
      {"def f(a) -> (int  # c⏎):⏎    pass⏎", {}, "def f(⏎    a,⏎) -> (⏎    int  # c⏎):⏎    pass⏎"},
      {"def f(a:⏎    # c⏎    int): pass⏎", {}, "def f(⏎    a:⏎    # c⏎    int,⏎):⏎    pass⏎"},
  });
}

TEST(StatementTable, AssignmentsAndSimpleStatements) {
  expect_rows({
      {"del a, b, c⏎", width(10), "del (⏎    a,⏎    b,⏎    c,⏎)⏎"},
      {"del (⏎    # c⏎)⏎", {}, nullptr},
      {"x: int=5⏎", {}, "x: int = 5⏎"},
      {"x += f(a)⏎", {}, nullptr},
      {"x  @=  y⏎", {}, "x @= y⏎"},
      {"def f():⏎    return 1, 2⏎", {}, nullptr},
      {"def f():⏎    return⏎", {}, nullptr},
      {"xxxxxxxx = some_name  # comment⏎", width(24), "xxxxxxxx = (⏎    some_name  # comment⏎)⏎"},
      {"xxxxxxxx = some_name  # c⏎", {}, nullptr},
      {"aaa = bbb.ccc(ddd)  # comment⏎", width(20), "aaa = bbb.ccc(⏎    ddd⏎)  # comment⏎"},
      {"(a, b) = c⏎", {}, nullptr},
      // A target with brackets of its own breaks in them when parenthesizing
      // the value does not help.
      {"xxxx[aaaa, bbbb] = cccc⏎", width(16), "xxxx[⏎    aaaa, bbbb⏎] = cccc⏎"},
      {"xxxx[aaaa, bbbb] = cccc⏎", width(20), "xxxx[aaaa, bbbb] = (⏎    cccc⏎)⏎"},
      {"a = b = c⏎", {}, nullptr},
      // The pair a `**` operand of a unary operator gets counts as the
      // source's: the second pass adds no optional parentheses either.
      {"x = -2**63⏎", width(1), "x = -(⏎    2⏎    ** 63⏎)⏎"},
      {"x = -(⏎    2⏎    ** 63⏎)⏎", width(1), nullptr},
      {"x = 1;⏎", notebook(), nullptr},
      {"x.y = 1;⏎", notebook(), "x.y = 1⏎"},
      {"type X[T,] = int⏎", target(12), "type X[⏎    T,⏎] = int⏎"},
      {"type X = (yield)⏎", target(12), nullptr},
  });
}

TEST(StatementTable, Patterns) {
  expect_rows({
      {"match x:⏎    case (1 | 2 | 3): pass⏎", {}, "match x:⏎    case 1 | 2 | 3:⏎        pass⏎"},
      {"match x:⏎    case (a,): pass⏎", {}, "match x:⏎    case (a,):⏎        pass⏎"},
      {"match x:⏎    case Point((x)): pass⏎", {}, "match x:⏎    case Point((x)):⏎        pass⏎"},
      {"match x:⏎    case Point(x): pass⏎", {}, "match x:⏎    case Point(x):⏎        pass⏎"},
      {"match x:⏎    case [a, b, *rest] | {'k': v, **kw} | _: pass⏎", {},
       "match x:⏎    case [a, b, *rest] | {\"k\": v, **kw} | _:⏎        pass⏎"},
      {"match x:⏎    case aaaa, bbbb: pass⏎", width(16), "match x:⏎    case (⏎        aaaa,⏎        bbbb,⏎    ):⏎        pass⏎"},
      {"match x:⏎    case {'k': v,  # c⏎          **rest}: pass⏎", {}, "match x:⏎    case {⏎        \"k\": v,  # c⏎        **rest,⏎    }:⏎        pass⏎"},
      {"match x:⏎    case []: pass⏎    case {  # c⏎    }: pass⏎", {}, "match x:⏎    case []:⏎        pass⏎    case {  # c⏎    }:⏎        pass⏎"},
  });
}

// Mends: a sole case's body is the last suite of its statement (one
// answer on both passes); a comment after a `*`/`**` type-parameter prefix
// is written after the prefix; a skipped one-line clause keeps its `;`.
TEST(StatementTable, Mends) {
  const std::string sole_case = lines("def f():⏎    match x:⏎        case 1:⏎            def g():⏎                pass⏎x = 1⏎");
  const std::string first = format(sole_case, preview());
  EXPECT_EQ(first, lines("def f():⏎    match x:⏎        case 1:⏎⏎            def g():⏎                pass⏎⏎⏎x = 1⏎"));
  EXPECT_EQ(format(first, preview()), first);
  expect_rows({
      {"type X[*  # c⏎    Ts] = int⏎", target(12), "type X[⏎    *  # c⏎    Ts⏎] = int⏎"},
      {"type X[**  # c⏎    P,] = int⏎", target(12), "type X[⏎    **  # c⏎    P,⏎] = int⏎"},
      {"if x: pass;  # fmt: skip⏎", {}, nullptr},
      {"while x: a; b;  # fmt: skip⏎", {}, nullptr},
  });
}

// The header of a clause is looked up in the source only for copies and
// source positions; a source that does not hold it (here: the parsed text
// with a few bytes overwritten) gives the fixed SyntaxError texts.
std::string format_over(std::string_view parsed_text, std::string_view shown_text, PythonFormatOptions options) {
  const auto parsed = parse(parsed_text);
  pf::PythonFormatContext context = parsed->context(options);
  context.source = shown_text;
  const pf::FormatModuleResult result = pf::format_python_module(std::move(context), parsed->tree.syntax);
  return result.ok() ? "ok" : result.error().to_string();
}

TEST(StatementTable, HeaderErrors) {
  PythonFormatOptions positions;
  positions.source_map_generation = true;
  // The `else` after a body written on the header line is found past a `;`.
  expect_rows({{"if x:⏎    pass⏎else:⏎    pass⏎", positions, nullptr},
               {"while x: pass;⏎else: pass⏎", positions, "while x:⏎    pass⏎else:⏎    pass⏎"}});
  struct ErrorRow {
    const char* parsed;
    const char* shown;
    PythonFormatOptions options;
    const char* error;
  };
  const std::vector<ErrorRow> rows = {
      {"if x:\n    pass\n", "xx x:\n    pass\n", positions,
       "Expected the keyword token but found another token instead."},
      {"while x:\n    pass\nelse:\n    pass\n", "while x:\n    pass\n     \n        \n", positions,
       "Expected the case header keyword token but reached the end of the source instead."},
      {"if x:\n    pass\n", "if x;\n    pass\n", positions,
       "Expected colon marking the end of the case header but found another token instead."},
      {"if x: pass", "if x      ", positions,
       "Expected the colon marking the end of the case header but found the end of the range."},
      {"with a, b: pass\n", "     a, b: pass\n", target(8), "Expected a with keyword, didn't find any token"},
  };
  // An assignment without targets (the parser never builds one).
  {
    const auto parsed = parse("x = 1\n");
    auto& assign = const_cast<vesk::python_ast::StmtAssign&>(*parsed->module().body[0].as<vesk::python_ast::StmtAssign>());
    assign.targets.count = 0;
    const pf::FormatModuleResult result = pf::format_python_module(parsed->context({}), parsed->tree.syntax);
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error().to_string(), "syntax error: Expected at least on assignment target");
  }
  for (const ErrorRow& row : rows) {
    EXPECT_EQ(format_over(row.parsed, row.shown, row.options), std::string("syntax error: ") + row.error) << row.parsed;
  }
}

}  // namespace
}  // namespace python_formatter_test
