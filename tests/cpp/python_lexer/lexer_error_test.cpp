// Every error the lexer records, with its exact display and range.
#include <gtest/gtest.h>

#include "lexer_test_support.hpp"

namespace vesk::python_parser {
namespace {

using namespace std::string_view_literals;
using testing::dump_errors;

// Each case lists the complete error text, so an extra or missing error fails as well. Errors are
// joined in the order they were recorded: in `b'abc\n'` the first literal ends before the newline,
// giving 0..5, and the lone quote on the next line opens another, giving 6..7.
TEST(PythonLexerErrors, EachKindWithItsRange) {
  const struct {
    // A source with a NUL byte needs the `sv` suffix. Built from a plain literal, the view would
    // end at the NUL, and `a\0b` would shrink to `a`.
    std::string_view source;
    // Holds the NUL as well when the message quotes the stray character, so that text needs the
    // suffix too.
    std::string_view errors;
    // Cases that leave this out are lexed as a module. `(a` sets it because a parenthesized
    // expression must also report its unclosed bracket, at the empty range 2..2.
    Mode mode = Mode::Module;
  } cases[] = {
      {"$", "Got unexpected token $ at byte range 0..1"},
      {"x\xC2\xA0", "Got unexpected token \xC2\xA0 at byte range 1..3"},
      {"a\0b"sv, "Got unexpected token \0 at byte range 1..2"sv},
      {"?x", "Got unexpected token ? at byte range 0..1"},
      {"'abc", "missing closing quote in string literal at byte range 0..4"},
      {"b'abc\n'", "missing closing quote in string literal at byte range 0..5 | "
                   "missing closing quote in string literal at byte range 6..7"},
      {"if x:\n\ty\n  z\n", "unindent does not match any outer indentation level at byte range 9..11"},
      {"if x:\n    y\n  z\n", "unindent does not match any outer indentation level at byte range 12..14"},
      {"if a:\n    if b:\n        c\n  d\n",
       "unindent does not match any outer indentation level at byte range 28..28"},
      // Tabs read as 8 columns and as 1 must order a line alike.
      {"if x:\n\tif y:\n        z\n", "inconsistent use of tabs and spaces in indentation at byte range 13..21"},
      {"if x:\n        a\n\tb\n", "inconsistent use of tabs and spaces in indentation at byte range 16..17"},
      {"if x:\n  \ta\n\tb\n", "inconsistent use of tabs and spaces in indentation at byte range 11..12"},
      {"if x:\n\tif y:\n\t\tz\n \tw\n", "inconsistent use of tabs and spaces in indentation at byte range 17..19"},
      {"f\"abc\nx", "f-string: unterminated string at byte range 2..5"},
      {"f\"abc", "f-string: unterminated string at byte range 2..5"},
      {"f\"{x", "f-string: unterminated string at byte range 4..4"},
      {"f\"\"\"abc", "f-string: unterminated triple-quoted string at byte range 4..7"},
      {"f\"a}b\"", "f-string: single `}` is not allowed at byte range 3..4"},
      {"f\"{x:a\n\"",
       "f-string: newlines are not allowed in format specifiers when using single quotes at byte range 5..6 | "
       "missing closing quote in string literal at byte range 7..8"},
      {"t\"abc", "t-string: unterminated string at byte range 2..5"},
      {"f'{t'{x", "t-string: unterminated string at byte range 7..7 | f-string: unterminated string at byte range 7..7"},
      {"x = 1 \\ y", "Expected a newline after line continuation character at byte range 6..7"},
      {"x\\", "Expected a newline after line continuation character at byte range 1..2"},
      {"  \\x", "Expected a newline after line continuation character at byte range 2..3"},
      {"x \\\n", "unexpected EOF while parsing at byte range 1..4"},
      {"  \\\n", "unexpected EOF while parsing at byte range 0..4"},
      {"f(1", "unexpected EOF while parsing at byte range 3..3"},
      {"(a", "unexpected EOF while parsing at byte range 2..2", Mode::ParenthesizedExpression},
      {"1._5", "Invalid Syntax at byte range 2..3"},
      {"017", "Invalid decimal integer literal at byte range 0..3"},
      {"0x", "integer parse error: empty digit string at byte range 0..2"},
      {"0b2", "integer parse error: empty digit string at byte range 0..2"},
  };
  for (const auto& c : cases) {
    // Uses EXPECT so that one wrong message does not hide the cases after it; the source is
    // printed because the loop gives no other clue to which case failed.
    EXPECT_EQ(dump_errors(c.source, c.mode), c.errors) << "source: " << c.source;
  }
}

// Guards against false alarms on input close to the error cases. The indentation inside `[` goes
// 4, 2, 8 without an unindent error, since lines in brackets open no blocks. In the triple-quoted
// string, the backslash takes one of the three quotes, so the two left over do not close it. The
// raw `r"\""` likewise goes on past its escaped quote.
TEST(PythonLexerErrors, ValidSourcesRecordNothing) {
  const std::string_view sources[] = {
      "def f(a, *b, **c) -> int:\n    return a @ b\n",
      "x = f'{a!r:>{width}.{prec}} {b=} {{}}'\n",
      "class A:\n\tdef f(self):\n\t\tpass\n\n\n# done\n",
      "s = '''\n\\'''\n''' + r\"\\\"\" + b'\\xff'\n",
      "async def g():\n    await x\n",
      "y = [\n    1,\n  2,\n        3]\n",
  };
  for (const std::string_view source : sources) {
    // An empty dump means that no error was recorded, not merely that lexing finished.
    EXPECT_EQ(dump_errors(source), "") << source;
  }
}

}  // namespace
}  // namespace vesk::python_parser
