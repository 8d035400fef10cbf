// The module comparison form: layouts it reads as equal, differences it
// keeps, where it reports the first one, and deep or long modules on a
// small stack.
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "../shared/small_stack.hpp"
#include "python_ast/comparable_module.hpp"
#include "python_parser/python_parse.hpp"

namespace vesk::python_ast {
namespace {

namespace pp = vesk::python_parser;

pp::ParsedPython parse(std::string_view source) {
  pp::ParseResult result = pp::parse_python_source(source, pp::ParseOptions::make(pp::Mode::Module, 3, 13));
  EXPECT_TRUE(result.ok()) << source;
  return std::move(result.value());
}

ComparableModule form(const pp::ParsedPython& tree, DocstringComparison docstrings = DocstringComparison::Lines) {
  return ComparableModule::from_module(tree.syntax, tree.source, docstrings);
}

bool same(std::string_view a, std::string_view b, DocstringComparison docstrings = DocstringComparison::Lines) {
  const pp::ParsedPython ta = parse(a);
  const pp::ParsedPython tb = parse(b);
  return form(ta, docstrings) == form(tb, docstrings);
}

struct Pair {
  std::string_view a;
  std::string_view b;
};

TEST(ComparableModule, LayoutIsIgnored) {
  const Pair pairs[] = {
      {"x=(1)\n", "x = 1\n"},
      {"del (a, b)\n", "del a, b\n"},
      {"del (a, b),\n", "del a, b\n"},
      {"class A():\n  pass\n", "class A:\n    pass\n"},
      {"from m import (a,\n b as c,)\n", "from m import a, b as c\n"},
      {"@ (d)\ndef f(a, /, b=1, *c, d: int, **e,) -> (int): ...\n",
       "@d\ndef f(a, /, b = 1, *c, d : int, **e) -> int:\n    ...\n"},
      {"class C[T: (int), *Ts, **P = ()]: pass\n", "class C[T: int, *Ts, **P = ()]:\n    pass\n"},
      {"match x:\n case (1 | 2) if (y): pass\n case {'k': [a, *_], **r}: pass\n case P(1, k=(b)): pass\n",
       "match x:\n    case 1 | 2 if y:\n        pass\n    case {\"k\": [a, *_], **r}:\n        pass\n"
       "    case P(1, k=b):\n        pass\n"},
      {"try:\n pass\nexcept* (E) as e:\n pass\nelse: pass\nfinally: pass\n",
       "try:\n    pass\nexcept* E as e:\n    pass\nelse:\n    pass\nfinally:\n    pass\n"},
      {"x = '' f'{y}'\n", "x = f\"{y}\"\n"},
      {"x = 0XABCDEF0123456789ABCDEF, 0B1_0000000000000000000000000000000000000000000000000000000000000000\n",
       "x = 0xabcdef0123456789abcdef, 0b10000000000000000000000000000000000000000000000000000000000000000\n"},
      // Docstrings: quotes, surrounding blanks, the block's indentation.
      {"'''  text  '''\n", "\"\"\"text\"\"\"\n"},
      {"def f():\n        '''a\n\n          b\n        c\n\n        '''\n",
       "def f():\n    \"\"\"a\n\n      b\n    c\n    \"\"\"\n"},
      {"class A:\n\t\"\"\"a\n\t  b\n\t\"\"\"\n", "class A:\n    \"\"\"a\n      b\n    \"\"\"\n"},
      {"'a' 'b'\n", "\"ab\"\n"},
      {"def f():\n  'a\\\n   b' 'c'\n", "def f():\n    'a\\\n   bc'\n"},
      // The value as `help()` shows it: tabs expanded, escapes read.
      {"'''a\n\tb\n        c'''\n", "'''a\n        b\n        c'''\n"},
      {"'''a\n  x\tb\n  c'''\n", "'''a\nx     b\nc'''\n"},
      {"'''a\\n  b\n    c'''\n", "'''a\nb\n  c'''\n"},
  };
  for (const Pair& pair : pairs) EXPECT_TRUE(same(pair.a, pair.b)) << pair.a << "\n---\n" << pair.b;
}

TEST(ComparableModule, MeaningIsKept) {
  const Pair pairs[] = {
      {"x = 1\n", "x = 2\n"},
      {"x = 0xABCDEF0123456789ABCDEF\n", "x = 0xABCDEF0123456789ABCDEE\n"},
      {"if a: pass\nelse:\n  if b: pass\n", "if a: pass\nelif b: pass\n"},
      {"(x): int = 1\n", "x: int = 1\n"},
      {"import a.b as c\n", "import a.b\n"},
      {"from . import a\n", "from .. import a\n"},
      {"try: pass\nexcept E: pass\n", "try: pass\nexcept* E: pass\n"},
      {"async def f():\n  for x in y: pass\n", "async def f():\n  async for x in y: pass\n"},
      {"@a\n@b\ndef f(): pass\n", "@b\n@a\ndef f(): pass\n"},
      {"def f(a, /): pass\n", "def f(a): pass\n"},
      {"def f[T](): pass\n", "def f[T: int](): pass\n"},
      {"match x:\n case [a, b]: pass\n", "match x:\n case [a, *b]: pass\n"},
      {"match x:\n case P(a, b=c): pass\n", "match x:\n case P(a, c=b): pass\n"},
      {"match x:\n case a if b: pass\n", "match x:\n case a: pass\n"},
      {"while a:\n  pass\nelse:\n  pass\n", "while a:\n  pass\npass\n"},
      {"del (a, b), c\n", "del a, b, c\n"},
      // A docstring keeps its value as `help()` shows it (lines and their
      // relative indentation), and only the first statement is one.
      {"'''a\n    b\n  c'''\n", "'''a\n  b\n  c'''\n"},
      {"'''a\n\nb'''\n", "'''a\nb'''\n"},
      {"'''a'''\nx = 1\n", "x = 1\n'''a'''\n"},
      {"x = 1\n'''a\n  b'''\n", "x = 1\n'''a\nb'''\n"},
      {"'\\1' '1'\n", "'\\11'\n"},
      {"'''a\n    b\n\fc'''\n", "'''a\n    b\nc'''\n"},
      {"'''a\n  \v  b\n c'''\n", "'''a\n  b\nc'''\n"},
      // Python 3.13 reads only spaces as indentation, earlier ones every
      // blank: a form feed or a no-break space at a line's start counts.
      {"'''a\n    b\n\fc'''\n", "'''a\n   b\nc'''\n"},
      {"'''a\n    b\n\xC2\xA0" "c'''\n", "'''a\n  b\nc'''\n"},
      // A line that an escape starts does not move with the source lines.
      {"def f():\n    '''Split (b'\\n') here.\n\n       Body.\n    '''\n",
       "def f():\n    '''Split (b'\\n') here.\n\n    Body.\n    '''\n"},
      {"def f():\n  '''a\n  x\tb\n  '''\n", "def f():\n    '''a\n    x\tb\n    '''\n"},
  };
  for (const Pair& pair : pairs) EXPECT_FALSE(same(pair.a, pair.b)) << pair.a << "\n---\n" << pair.b;
}

TEST(ComparableModule, LooseDocstringsKeepTheirWords) {
  const auto loose = DocstringComparison::Loose;
  EXPECT_TRUE(same("'''\n>>> f( 'a',[1] )\n'''\n", "'''\n>>> f(\"A\", 1)\n'''\n", loose));
  EXPECT_TRUE(same("'''\n>>> f(br'x', .5, 0XA)\n'''\n", "'''\n>>> f(rb\"x\", 0.5, 0xA)\n'''\n", loose));
  EXPECT_FALSE(same("'''\n>>> f(a)\n'''\n", "'''\n>>> f(b)\n'''\n", loose));
  EXPECT_FALSE(same("'''\n>>> f(a)\n'''\n", "'''\n>>> f(a)\nx\n'''\n", loose));
  EXPECT_FALSE(same("'''\n>>> f( 'a',[1] )\n'''\n", "'''\n>>> f(\"A\", 1)\n'''\n"));
  // White_Space of several bytes separates words and is no word itself (a
  // docstring line's trailing no-break space is trimmed); other non-ASCII
  // characters are words.
  EXPECT_TRUE(same("'''Doc\u00a0'''\n", "'''Doc'''\n", loose));
  EXPECT_TRUE(same("'''a\u3000b\u0085c'''\n", "'''a b c'''\n", loose));
  EXPECT_FALSE(same("'''Doc\u00e9'''\n", "'''Doc'''\n", loose));
  EXPECT_FALSE(same("'''a\u00a0b'''\n", "'''ab'''\n", loose));
}

TEST(ComparableModule, FirstDifferenceIsReportedWhereItIs) {
  const pp::ParsedPython a = parse("x = 1\nif a:\n    y = 2\n");
  const pp::ParsedPython b = parse("x = 1\nif a:\n    y = 3\n");
  const ComparableModule fa = form(a);
  const ComparableModule fb = form(b);
  const std::optional<size_t> at = ComparableModule::first_difference(fa, fb);
  ASSERT_TRUE(at.has_value());
  EXPECT_EQ(fa.items()[*at].kind, comparable::ItemKind::Expr);
  EXPECT_EQ(fa.items()[*at].range.slice(a.source), "2");
  EXPECT_EQ(fb.items()[*at].range.slice(b.source), "3");
  // A body of another length differs at its length.
  const pp::ParsedPython c = parse("x = 1\n");
  EXPECT_EQ(ComparableModule::first_difference(form(c), fa), 0u);
  EXPECT_EQ(ComparableModule::first_difference(fa, form(a)), std::nullopt);
}

// Blocks and patterns as deep as the parser takes them, and a long module,
// built and compared on a stack far too small for any recursion over them.
TEST(ComparableModule, DeepAndLongModulesOnASmallStack) {
  std::string nested;
  for (int depth = 0; depth < 95; ++depth) nested += std::string(depth, ' ') + "if a:\n";
  nested += std::string(95, ' ') + "match x:\n" + std::string(96, ' ') + "case " + parser_test::repeat("[", 90) +
            "y" + parser_test::repeat("]", 90) + ": '''d\n  e'''\n";
  const std::string long_module = parser_test::repeat("x = [1, (2,), {3: f'{y}'}]\n", 5000);
  for (const std::string& source : {nested, long_module}) {
    const pp::ParsedPython a = parse(source);
    const pp::ParsedPython b = parse(source);
    parser_test::run_on_small_stack([&] { EXPECT_TRUE(form(a) == form(b)); }, 128 * 1024);
  }
}

}  // namespace
}  // namespace vesk::python_ast
