// Worked examples of the entry, the suite, the simple statements and the
// comment writers: input, options, output. Inputs are written in their
// final layout wherever the rule under test allows, so that the rows keep
// holding when the kinds still written as source get rules of their own.
#include <gtest/gtest.h>

#include "formatter_test_support.hpp"

namespace python_formatter_test {
namespace {

using pf::PythonFormatOptions;
using pf::PythonSourceType;
using pf::SuiteKind;

TEST(FormatTable, ModuleEntry) {
  expect_rows({
      {"", {}, ""},
      {"⏎⏎⏎", {}, "⏎"},
      {"#c", {}, "# c⏎"},
      {"#c⏎⏎⏎", {}, "# c⏎⏎⏎"},
      {"x = 1", {}, "x = 1⏎"},
  });
}

TEST(FormatTable, SuiteSeparations) {
  expect_rows({
      {"a = 1⏎⏎⏎⏎⏎⏎b = 2⏎", {}, "a = 1⏎⏎⏎b = 2⏎"},
      {"def f(): ...⏎def g(): ...⏎", {}, nullptr},
      {"def f(): ...⏎⏎def g(): ...⏎", {}, "def f(): ...⏎⏎⏎def g(): ...⏎"},
      {"def f():⏎    pass⏎def g():⏎    pass⏎", {}, "def f():⏎    pass⏎⏎⏎def g():⏎    pass⏎"},
      {"x = 1⏎def g():⏎    pass⏎", {}, "x = 1⏎⏎⏎def g():⏎    pass⏎"},
      {"import os⏎x = 1⏎", {}, "import os⏎⏎x = 1⏎"},
      {"import os⏎import sys⏎", {}, nullptr},
      {"import os⏎# c⏎import sys⏎", {}, "import os⏎⏎# c⏎import sys⏎"},
      {"import os⏎⏎⏎⏎x = 1⏎", {}, "import os⏎⏎⏎x = 1⏎"},
      {"import os⏎⏎⏎⏎x = 1⏎", stub(), "import os⏎⏎x = 1⏎"},
      {"if x:⏎    pass⏎⏎⏎⏎y = 1⏎", {}, "if x:⏎    pass⏎⏎⏎y = 1⏎"},
      {"if x:⏎    pass⏎⏎⏎⏎y = 1⏎", stub(), "if x:⏎    pass⏎⏎y = 1⏎"},
      {"if x:⏎    pass⏎y = 1⏎", {}, nullptr},
      {"\"\"\"Doc.\"\"\"⏎x = 1⏎", {}, "\"\"\"Doc.\"\"\"⏎⏎x = 1⏎"},
      {"\"\"\"Doc.\"\"\"⏎x = 1⏎", notebook(), nullptr},
      {"class A: ...⏎class B: ...⏎", stub(), nullptr},
      {"class A: ...⏎@d⏎class B: ...⏎", stub(), "class A: ...⏎⏎@d⏎class B: ...⏎"},
      {"def f(): ...⏎def g(): ...⏎", stub(), nullptr},
      {"# a⏎⏎⏎⏎x = 1⏎", {}, "# a⏎⏎⏎x = 1⏎"},
      {"# a⏎⏎⏎⏎x = 1⏎", stub(), "# a⏎⏎x = 1⏎"},
      {"x = 1⏎y = 2⏎⏎# c⏎", {}, "x = 1⏎y = 2⏎⏎# c⏎"},
  });
}

TEST(FormatTable, SuiteKinds) {
  struct KindRow {
    const char* input;
    SuiteKind kind;
    PythonFormatOptions options;
    const char* output;
  };
  const std::vector<KindRow> rows = {
      {"a = 1⏎⏎⏎⏎⏎⏎b = 2", SuiteKind::Function, {}, "a = 1⏎⏎b = 2"},
      {"\"\"\"Doc.\"\"\"⏎x = 1", SuiteKind::Function, {}, "\"\"\"Doc.\"\"\"⏎x = 1"},
      {"\"\"\"Doc.\"\"\"⏎x = 1", SuiteKind::Class, {}, "\"\"\"Doc.\"\"\"⏎⏎x = 1"},
      {"\"\"\"Doc.\"\"\"⏎# c⏎⏎x = 1", SuiteKind::Class, {}, "\"\"\"Doc.\"\"\"⏎⏎# c⏎⏎x = 1"},
      {"# a⏎⏎⏎⏎x = 1", SuiteKind::Function, {}, "# a⏎⏎x = 1"},
      {"⏎⏎x = 1", SuiteKind::Function, {}, "⏎x = 1"},
      {"⏎⏎x = 1", SuiteKind::Class, {}, "x = 1"},
      {"def f():⏎    pass⏎def g():⏎    pass", SuiteKind::Class, {}, "def f():⏎    pass⏎⏎def g():⏎    pass⏎"},
      {"import os⏎x = 1", SuiteKind::Function, {}, "import os⏎⏎x = 1"},
      // The first statement of an `if` body.
      {"def f():⏎    pass", SuiteKind::OtherLast, {}, "⏎def f():⏎    pass⏎"},
      {"def f():⏎    pass", SuiteKind::OtherLast, stub(), "def f():⏎    pass⏎"},
      {"# c⏎def f():⏎    pass", SuiteKind::OtherLast, {}, "# c⏎def f():⏎    pass⏎"},
      // The end of a body before the next clause.
      {"x = 1⏎def f():⏎    pass", SuiteKind::Other, preview(), "x = 1⏎⏎def f():⏎    pass⏎⏎"},
      {"x = 1⏎def f():⏎    pass", SuiteKind::Other, {}, "x = 1⏎⏎def f():⏎    pass⏎"},
      {"x = 1⏎class A: ...", SuiteKind::Other, stub(), "x = 1⏎class A: ...⏎⏎"},
      {"x = 1⏎def f():⏎    pass", SuiteKind::OtherLast, preview(), "x = 1⏎⏎def f():⏎    pass⏎"},
  };
  for (const KindRow& row : rows) {
    EXPECT_EQ(format_suite_of_kind(lines(row.input), row.kind, row.options), lines(row.output))
        << "input: " << row.input << " kind " << static_cast<int>(row.kind);
  }
}

TEST(FormatTable, SimpleStatements) {
  expect_rows({
      {"from ... m import a⏎", {}, "from ...m import a⏎"},
      {"from . import x⏎", {}, nullptr},
      {"import a . b as c⏎", {}, "import a.b as c⏎"},
      {"import a.\\⏎    b⏎", {}, "import a.b⏎"},
      {"from m import *⏎", width(10), nullptr},
      {"import aaaa, bbbb, cccc⏎", width(10), nullptr},
      {"from m import aaaa, bbbb, cccc⏎", width(20), "from m import (⏎    aaaa,⏎    bbbb,⏎    cccc,⏎)⏎"},
      {"from m import (a)⏎", width(10), "from m import (⏎    a,⏎)⏎"},
      {"from m import (a)⏎", {}, "from m import a⏎"},
      {"from m import (a as b, c,)⏎", {}, "from m import (⏎    a as b,⏎    c,⏎)⏎"},
      {"from m import (a as b, c,)⏎", ignore_magic_comma(), "from m import a as b, c⏎"},
      {"from m import (  # c⏎    a)⏎", {}, "from m import (  # c⏎    a,⏎)⏎"},
      {"from m import (a  # c⏎    as b)⏎", {}, "from m import (⏎    a  # c⏎    as b,⏎)⏎"},
      {"from m import (a as  # c⏎    b)⏎", {}, "from m import (⏎    a as  # c⏎    b,⏎)⏎"},
      {"from m import (⏎    # c⏎⏎⏎    a)⏎", {}, "from m import (⏎    # c⏎    a,⏎)⏎"},
      {"global aaaa, bbbb, cccc⏎", width(16), "global \\⏎    aaaa, \\⏎    bbbb, \\⏎    cccc⏎"},
      {"nonlocal aaaa, bbbb⏎", width(16), "nonlocal \\⏎    aaaa, \\⏎    bbbb⏎"},
      {"global aaaa, bbbb, cccc  # c⏎", width(16), nullptr},
      {"lazy import os⏎lazy from m import  a⏎", {}, "lazy import os⏎lazy from m import a⏎"},
      {"pass⏎break⏎continue⏎", {}, nullptr},
      {"from m import aaaa, bbbb  # xxxxxxxxxx⏎", width(30), "from m import (⏎    aaaa,⏎    bbbb,⏎)  # xxxxxxxxxx⏎"},
      {"from m import aaaa, bbbb  # noqa⏎", width(30), nullptr},
      // A pragma reserves nothing wherever it stands in the comment; the
      // rest counts with the blanks before it.
      {"from m import aaaa, bbbb  # explain  # noqa⏎", width(35), nullptr},
      {"from m import aaaa, bbbb  # noqa  # explain⏎", preview(width(35)), nullptr},
      {"from m import aaaa, bbbb  # explain  # noqa⏎", width(34),
       "from m import (⏎    aaaa,⏎    bbbb,⏎)  # explain  # noqa⏎"},
      {"from m import aaaa, bbbb  # noqa  # explain⏎", width(34),
       "from m import (⏎    aaaa,⏎    bbbb,⏎)  # noqa  # explain⏎"},
      {"from m import aaaa, bbbb  # type: ignore  # noqa⏎", width(24), nullptr},
      {"from m import aaaa, bbbb  # see #12⏎", width(34),
       "from m import (⏎    aaaa,⏎    bbbb,⏎)  # see #12⏎"},
  });
}

// An own-line comment starts its line wherever it is written, also after a
// keyword that a blank would follow, so the next pass reads it as an
// own-line comment again; `await` and `yield` before a value with such a
// comment ahead of its parentheses are bracketed as a whole.
TEST(FormatTable, OwnLineCommentsStartTheirLine) {
  const Row rows[] = {
      {"x = {a: b for⏎# c⏎ (a) in c}⏎", {}, "x = {⏎    a: b⏎    for⏎    # c⏎    (a) in c⏎}⏎"},
      {"with (a as⏎# c⏎ (b), c() as d):⏎    pass⏎", {},
       "with (⏎    a as⏎    # c⏎    (b),⏎    c() as d,⏎):⏎    pass⏎"},
      {"async def f():⏎    return (await⏎    # c⏎    (y))⏎", {},
       "async def f():⏎    return (⏎        await⏎        # c⏎        (y)⏎    )⏎"},
      {"def g():⏎    x = (yield  # c⏎        (a))⏎", {}, "def g():⏎    x = (⏎        yield⏎        # c⏎        (a)⏎    )⏎"},
      {"async def f():⏎    x = await (⏎    # c⏎    y)⏎", {}, "async def f():⏎    x = await (⏎        # c⏎        y⏎    )⏎"},
  };
  expect_rows({std::begin(rows), std::end(rows)});
  for (const Row& row : rows) {
    for (const uint16_t line_width : {88, 40, 1}) {
      const std::string first = format(lines(row.input), width(line_width));
      EXPECT_EQ(format(first, width(line_width)), first) << row.input << " at width " << line_width;
    }
  }
}

// Two end-of-line comments of one element (before and after its comma)
// come to stand on one line and are one comment on the next pass: read by
// pieces, it reserves what the two did, so both passes break alike.
TEST(FormatTable, PragmaBesideAnotherCommentIsStable) {
  const std::string sources[] = {
      lines("x = [⏎    ffff(aaaa, bbbb)  # noqa⏎    ,  # a long comment here⏎    c,⏎]⏎"),
      lines("x = [⏎    ffff(aaaa, bbbb)  # a long comment here⏎    ,  # noqa⏎    c,⏎]⏎"),
      lines("x = [⏎    ffff(aaaa, bbbb)  # type: ignore⏎    ,  # noqa: E501⏎    c,⏎]⏎"),
  };
  for (const std::string& source : sources) {
    for (uint16_t line_width = 20; line_width <= 60; ++line_width) {
      for (const bool on : {false, true}) {
        const pf::PythonFormatOptions options = on ? preview(width(line_width)) : width(line_width);
        const std::string first = format(source, options);
        EXPECT_EQ(format(first, options), first) << source << " at width " << line_width;
      }
    }
  }
}

TEST(FormatTable, SourceCopies) {
  expect_rows({
      {"def f():⏎    pass⏎    # c⏎", {}, nullptr},
      {"if x:⏎    pass⏎# c⏎else:⏎    pass⏎", {}, nullptr},
      {"if x:\r\n    pass\r\ny = 1\r\n", {}, "if x:⏎    pass⏎y = 1⏎"},
      {"x = [⏎    1,  # one⏎]  # list⏎", {}, nullptr},
  });
}

TEST(FormatTable, CommentTexts) {
  expect_rows({
      {"x = 1 #c⏎", {}, "x = 1  # c⏎"},
      {"#comment⏎", {}, "# comment⏎"},
      {"#!shebang⏎#:marker⏎##x⏎#'x⏎#|x⏎#⏎", {}, nullptr},
      {"#\tx⏎", {}, "# \tx⏎"},
      {"#   ⏎", {}, "#⏎"},
      {"# x\xC2\xA0\xE2\x80\x83⏎", {}, "# x⏎"},
      {"#\xC2\xA0type: x⏎", {}, "# \xC2\xA0type: x⏎"},
      {"#\xC2\xA0\xC2\xA0 x⏎", {}, "#  x⏎"},
      {"#\xC2\xA0x⏎", {}, "# x⏎"},
      {"x = 1  # a⏎# b⏎", {}, nullptr},
      {"x = 1  # a⏎⏎⏎⏎# b⏎", {}, "x = 1  # a⏎⏎⏎# b⏎"},
  });
}

}  // namespace
}  // namespace python_formatter_test
