// Token streams of representative sources: kinds and byte ranges.
#include <gtest/gtest.h>

#include "lexer_test_support.hpp"

namespace vesk::python_parser {
namespace {

using testing::dump_tokens;
using testing::first_flags;
using F = PythonTokenFlags;

// One source with its expected dump. The dump gives kinds and byte offsets, so a two-byte
// character moves later ranges by two, and whitespace shows up only as a gap between ranges.
struct StreamCase {
  std::string_view source;
  std::string_view tokens;
  // Most cases are modules and leave this out.
  Mode mode = Mode::Module;
};

// Takes the cases as a braced list, so each test reads as a table. A mismatch is reported with its
// source and the loop goes on. Errors are not compared here; an erroneous piece shows only as an
// `Unknown` token.
void expect_streams(std::initializer_list<StreamCase> cases) {
  for (const StreamCase& c : cases) {
    EXPECT_EQ(dump_tokens(c.source, c.mode), c.tokens) << "source: " << c.source;
  }
}

// A last line without a line break still gets a `Newline`, with an empty range: `x = 1` ends in
// `Newline 5..5`. An empty source gets none. `\r\n` is a single newline of two bytes, and a lone
// `\r` counts as one too. Operators take the longest match, so `**=` is one token, while `..`
// falls short of an ellipsis and becomes two dots. A backslash continuation yields no token, and a
// leading byte order mark is skipped but still counted, which puts `x` at 3..4.
TEST(PythonLexerStream, LinesAndOperators) {
  expect_streams({
      {"x = 1", "Name 0..1 Equal 2..3 Int 4..5 Newline 5..5 EndOfFile 5..5"},
      {"x = 1  # c\n", "Name 0..1 Equal 2..3 Int 4..5 Comment 7..10 Newline 10..11 EndOfFile 11..11"},
      {"", "EndOfFile 0..0"},
      {"\n# only\n", "NonLogicalNewline 0..1 Comment 1..7 NonLogicalNewline 7..8 EndOfFile 8..8"},
      {"a\r\nb\rc", "Name 0..1 Newline 1..3 Name 3..4 Newline 4..5 Name 5..6 Newline 6..6 EndOfFile 6..6"},
      {"(1,\n 2)", "Lpar 0..1 Int 1..2 Comma 2..3 NonLogicalNewline 3..4 Int 5..6 Rpar 6..7 Newline 7..7 EndOfFile 7..7"},
      {"... ..", "Ellipsis 0..3 Dot 4..5 Dot 5..6 Newline 6..6 EndOfFile 6..6"},
      {"a := b -> **= <<= *= >>= //= != ==",
       "Name 0..1 ColonEqual 2..4 Name 5..6 Rarrow 7..9 DoubleStarEqual 10..13 LeftShiftEqual 14..17 StarEqual 18..20 "
       "RightShiftEqual 21..24 DoubleSlashEqual 25..28 NotEqual 29..31 EqEqual 32..34 Newline 34..34 EndOfFile 34..34"},
      {"x[a:b]@c|d&e^f~g%h<=i>=j", "Name 0..1 Lsqb 1..2 Name 2..3 Colon 3..4 Name 4..5 Rsqb 5..6 At 6..7 Name 7..8 "
                                   "Vbar 8..9 Name 9..10 Amper 10..11 Name 11..12 CircumFlex 12..13 Name 13..14 "
                                   "Tilde 14..15 Name 15..16 Percent 16..17 Name 17..18 LessEqual 18..20 Name 20..21 "
                                   "GreaterEqual 21..23 Name 23..24 Newline 24..24 EndOfFile 24..24"},
      {"x = 1 \\\n  + 2", "Name 0..1 Equal 2..3 Int 4..5 Plus 10..11 Int 12..13 Newline 13..13 EndOfFile 13..13"},
      {"\xEF\xBB\xBFx", "Name 3..4 Newline 4..4 EndOfFile 4..4"},
  });
}

// Soft keywords such as `match` and `type` get their own kinds wherever they stand; telling them
// from plain names is left to whoever reads the tokens. In the last case a combining accent
// follows `if`, and since it continues the identifier the result is a four-byte name, not the
// keyword.
TEST(PythonLexerStream, NamesAndKeywords) {
  expect_streams({
      {"match case type lazy None nonlocal _x",
       "Match 0..5 Case 6..10 Type 11..15 Lazy 16..20 None 21..25 Nonlocal 26..34 Name 35..37 Newline 37..37 "
       "EndOfFile 37..37"},
      {"\xC3\xB1" "ame = 1", "Name 0..5 Equal 6..7 Int 8..9 Newline 9..9 EndOfFile 9..9"},
      {"if\xCC\x81", "Name 0..4 Newline 4..4 EndOfFile 4..4"},
  });
  // The literal is split because `a` is a hex digit: written in one piece, `\xB1ame` would read
  // the `a` as part of the escape.
  EXPECT_EQ(first_flags("\xC3\xB1" "ame", PythonTokenKind::Name), F(F::NON_ASCII_NAME));
  EXPECT_TRUE(first_flags("name", PythonTokenKind::Name).is_empty());
}

// Indentation is compared by two measures, columns with tab stops of 8 and a plain character
// count. One tab is (8, 1) and eight spaces are (8, 8): equal in one and larger in the other,
// hence `Unknown`. Nine spaces, (9, 9), exceed the tab in both and open a block. `Indent` covers
// the whitespace, including a form feed or continuation in it, while `Dedent` is empty. The two
// need not balance after an error: falling from 8 to 2 gives one `Dedent` and an `Unknown` for two
// `Indent` tokens, with no further `Dedent` at the end.
TEST(PythonLexerStream, Indentation) {
  expect_streams({
      {"if x:\n    y\n",
       "If 0..2 Name 3..4 Colon 4..5 Newline 5..6 Indent 6..10 Name 10..11 Newline 11..12 Dedent 12..12 EndOfFile 12..12"},
      // The text ends inside two blocks.
      {"if a:\n  if b:\n    c",
       "If 0..2 Name 3..4 Colon 4..5 Newline 5..6 Indent 6..8 If 8..10 Name 11..12 Colon 12..13 Newline 13..14 "
       "Indent 14..18 Name 18..19 Newline 19..19 Dedent 19..19 Dedent 19..19 EndOfFile 19..19"},
      // Blank and comment-only lines at any indentation change nothing.
      {"if x:\n  y\n\n    # c\n  z\n",
       "If 0..2 Name 3..4 Colon 4..5 Newline 5..6 Indent 6..8 Name 8..9 Newline 9..10 NonLogicalNewline 10..11 "
       "Comment 15..18 NonLogicalNewline 18..19 Name 21..22 Newline 22..23 Dedent 23..23 EndOfFile 23..23"},
      // Back from column 8 to column 2 over the levels 0, 4 and 8.
      {"if a:\n    if b:\n        c\n  d\n",
       "If 0..2 Name 3..4 Colon 4..5 Newline 5..6 Indent 6..10 If 10..12 Name 13..14 Colon 14..15 Newline 15..16 "
       "Indent 16..24 Name 24..25 Newline 25..26 Dedent 28..28 Unknown 28..28 Name 28..29 Newline 29..30 "
       "EndOfFile 30..30"},
      // A tab is (8, 1); two spaces are (2, 2): no open level has column 2.
      {"if x:\n\ty\n  z\n",
       "If 0..2 Name 3..4 Colon 4..5 Newline 5..6 Indent 6..7 Name 7..8 Newline 8..9 Unknown 9..11 Name 11..12 "
       "Newline 12..13 Dedent 13..13 EndOfFile 13..13"},
      // Eight spaces reach a tab's column with more characters: inconsistent.
      {"if x:\n\tpass\n        pass\n",
       "If 0..2 Name 3..4 Colon 4..5 Newline 5..6 Indent 6..7 Pass 7..11 Newline 11..12 Unknown 12..20 Pass 20..24 "
       "Newline 24..25 Dedent 25..25 EndOfFile 25..25"},
      // Nine spaces are more than a tab in both respects: a second indent.
      {"if x:\n\tpass\n         pass\n",
       "If 0..2 Name 3..4 Colon 4..5 Newline 5..6 Indent 6..7 Pass 7..11 Newline 11..12 Indent 12..21 Pass 21..25 "
       "Newline 25..26 Dedent 26..26 Dedent 26..26 EndOfFile 26..26"},
      // A form feed resets the indentation.
      {"if x:\n\f    y\n",
       "If 0..2 Name 3..4 Colon 4..5 Newline 5..6 Indent 6..11 Name 11..12 Newline 12..13 Dedent 13..13 "
       "EndOfFile 13..13"},
      {"x\n    \fy\n", "Name 0..1 Newline 1..2 Name 7..8 Newline 8..9 EndOfFile 9..9"},
      // A continuation in the indentation.
      {"if x:\n  \\\n  y\n",
       "If 0..2 Name 3..4 Colon 4..5 Newline 5..6 Indent 6..12 Name 12..13 Newline 13..14 Dedent 14..14 "
       "EndOfFile 14..14"},
  });
}

// Whether a line break is logical depends on what the line held before it. `$` counts as content,
// so a `Newline` follows; a no-break space does not, so alone on a line it is followed by
// `NonLogicalNewline`, while after `x = 1` the line already has content. An unclosed bracket at
// the end of the text adds an empty `Unknown` before the closing `Newline`.
TEST(PythonLexerStream, StrayCharactersAndLineState) {
  expect_streams({
      // A non-ASCII stray keeps the state: a line holding only it is blank.
      {"x = 1\xC2\xA0\n", "Name 0..1 Equal 2..3 Int 4..5 Unknown 5..7 Newline 7..8 EndOfFile 8..8"},
      {"\xC2\xA0\nx", "Unknown 0..2 NonLogicalNewline 2..3 Name 3..4 Newline 4..4 EndOfFile 4..4"},
      {"$\nx", "Unknown 0..1 Newline 1..2 Name 2..3 Newline 3..3 EndOfFile 3..3"},
      {"f(1", "Name 0..1 Lpar 1..2 Int 2..3 Unknown 3..3 Newline 3..3 EndOfFile 3..3"},
  });
}

// `ParenthesizedExpression` behaves as if a bracket were already open: the line break in `a\n+ b`
// is non-logical, yet the text still ends with a `Newline`, and only a bracket opened in the
// source itself, as in `(a`, is reported as unclosed. In `Ipython` mode, escapes are recognised at
// the start of a line, after its indentation, and for `%` and `!` also after `=`. Elsewhere `%`
// stays an operator, as in `f(%x)` and `x %y`. An escape command runs on over a backslash
// continuation, so `!ls` covers 0..13 across two lines.
TEST(PythonLexerStream, Modes) {
  expect_streams({
      {"a\n+ b", "Name 0..1 NonLogicalNewline 1..2 Plus 2..3 Name 4..5 Newline 5..5 EndOfFile 5..5",
       Mode::ParenthesizedExpression},
      {"a)", "Name 0..1 Rpar 1..2 Newline 2..2 EndOfFile 2..2", Mode::ParenthesizedExpression},
      {"(a", "Lpar 0..1 Name 1..2 Unknown 2..2 Newline 2..2 EndOfFile 2..2", Mode::ParenthesizedExpression},
      {"a\nb", "Name 0..1 Newline 1..2 Name 2..3 Newline 3..3 EndOfFile 3..3", Mode::Expression},
      {"!ls -l \\\n  -a\nx", "IpyEscapeCommand 0..13 Newline 13..14 Name 14..15 Newline 15..15 EndOfFile 15..15",
       Mode::Ipython},
      {"a = %time x", "Name 0..1 Equal 2..3 IpyEscapeCommand 4..11 Newline 11..11 EndOfFile 11..11", Mode::Ipython},
      {"a = !ls", "Name 0..1 Equal 2..3 IpyEscapeCommand 4..7 Newline 7..7 EndOfFile 7..7", Mode::Ipython},
      {"f(%x)", "Name 0..1 Lpar 1..2 Percent 2..3 Name 3..4 Rpar 4..5 Newline 5..5 EndOfFile 5..5", Mode::Ipython},
      {"x %y", "Name 0..1 Percent 2..3 Name 3..4 Newline 4..4 EndOfFile 4..4", Mode::Ipython},
      {"?x\nx?", "IpyEscapeCommand 0..2 Newline 2..3 Name 3..4 Question 4..5 Newline 5..5 EndOfFile 5..5",
       Mode::Ipython},
      {"if x:\n  /f 1\n",
       "If 0..2 Name 3..4 Colon 4..5 Newline 5..6 Indent 6..8 IpyEscapeCommand 8..12 Newline 12..13 Dedent 13..13 "
       "EndOfFile 13..13",
       Mode::Ipython},
      {"?x", "Unknown 0..1 Name 1..2 Newline 2..2 EndOfFile 2..2"},
  });
}

// A number ends where the next character no longer fits, and the rest is lexed afresh. An
// underscore is taken only if a digit follows, so `1__0` is `1` and the name `__0`; `1e` is `1`
// and `e`; `0b12` is `0b1` and `2`. Leading zeros are accepted when the value is zero or turns out
// to be a float or complex, as in `017.5` and `017j`, but `0_7` becomes `Unknown`. In `1._5` the
// `Unknown` covers just the underscore at 2..3, so the bytes of `1.` belong to no token.
TEST(PythonLexerStream, Numbers) {
  expect_streams({
      {"1_000 1__0", "Int 0..5 Int 6..7 Name 7..10 Newline 10..10 EndOfFile 10..10"},
      {"1_ 0_0 00 0", "Int 0..1 Name 1..2 Int 3..6 Int 7..9 Int 10..11 Newline 11..11 EndOfFile 11..11"},
      {"017.5 017e1 017j", "Float 0..5 Float 6..11 Complex 12..16 Newline 16..16 EndOfFile 16..16"},
      {"1e5 1E+5 1. .5 1.e5 1e-0_1",
       "Float 0..3 Float 4..8 Float 9..11 Float 12..14 Float 15..19 Float 20..26 Newline 26..26 EndOfFile 26..26"},
      {"1e 1j 1.5J .5j", "Int 0..1 Name 1..2 Complex 3..5 Complex 6..10 Complex 11..14 Newline 14..14 EndOfFile 14..14"},
      {"0x_1 0XfF 0o17 0b12", "Int 0..4 Int 5..9 Int 10..14 Int 15..18 Int 18..19 Newline 19..19 EndOfFile 19..19"},
      {"1._5", "Unknown 2..3 Int 3..4 Newline 4..4 EndOfFile 4..4"},
      {"0_7 0x", "Unknown 0..3 Unknown 4..6 Newline 6..6 EndOfFile 6..6"},
      {"1if x", "Int 0..1 If 1..3 Name 4..5 Newline 5..5 EndOfFile 5..5"},
  });
}

// A backslash consumes the character after it, in raw strings too, so `r'a\'b'` is one token,
// while the doubled backslash in `'abc\\'` leaves the quote free to close. An unclosed
// single-quoted string stops before the line break, and lexing resumes with a normal `Newline`; a
// triple-quoted one runs to the end of the text. Letter pairs that are not a valid prefix, such as
// `ub` or `fb`, become a name followed by an unprefixed string.
TEST(PythonLexerStream, Strings) {
  expect_streams({
      {R"('abc\\' x)", "String 0..7 Name 8..9 Newline 9..9 EndOfFile 9..9"},
      {R"(r'a\'b')", "String 0..7 Newline 7..7 EndOfFile 7..7"},
      {"'a\\\nb'", "String 0..6 Newline 6..6 EndOfFile 6..6"},
      {"'abc\nx", "String 0..4 Newline 4..5 Name 5..6 Newline 6..6 EndOfFile 6..6"},
      {R"("""a"b""c""" x)", "String 0..12 Name 13..14 Newline 14..14 EndOfFile 14..14"},
      {"'''a\nb''' \"\"", "String 0..9 String 10..12 Newline 12..12 EndOfFile 12..12"},
      {"\"\"\"abc", "String 0..6 Newline 6..6 EndOfFile 6..6"},
      {R"(ub"x" bu'' fb'')", "Name 0..2 String 2..5 Name 6..8 String 8..10 Name 11..13 String 13..15 "
                            "Newline 15..15 EndOfFile 15..15"},
      {R"(Rb"x" bR"x" u'x' B'' rb'')",
       "String 0..5 String 6..11 String 12..16 String 17..20 String 21..25 Newline 25..25 EndOfFile 25..25"},
  });
  const struct {
    std::string_view source;
    // The exact bits, not a subset: a flag set by mistake fails the case too. Single quotes have
    // no flag of their own, so `'x'` expects 0.
    uint16_t flags;
  } flag_cases[] = {
      {"'x'", 0},
      {"\"x\"", F::DOUBLE_QUOTES},
      {"'''x'''", F::TRIPLE_QUOTED_STRING},
      {"Rb\"x\"", F::BYTE_STRING | F::RAW_STRING_UPPERCASE | F::DOUBLE_QUOTES},
      {"bR\"x\"", F::BYTE_STRING | F::RAW_STRING_UPPERCASE | F::DOUBLE_QUOTES},
      {"U'x'", F::UNICODE_STRING},
      {"r'x'", F::RAW_STRING_LOWERCASE},
      {"'abc\\\\\\'", F::UNCLOSED_STRING},
      {"\"\"\"abc", F::UNCLOSED_STRING | F::DOUBLE_QUOTES | F::TRIPLE_QUOTED_STRING},
  };
  // `Rb` and `bR` expect the same bits, since the order of the prefix letters is not kept. In the
  // case with three backslashes the first two pair up and the third escapes the quote, which
  // leaves the string unclosed.
  for (const auto& c : flag_cases) {
    EXPECT_EQ(first_flags(c.source, PythonTokenKind::String).bits(), c.flags) << c.source;
  }
}

// Text and replacement fields alternate, and empty text yields no middle token. A `:` directly
// inside the field starts the format spec, so `{x:=10}` gives `Colon` and the text `=10`. Inside a
// further bracket it is ordinary code, giving `ColonEqual` in `(x:=10)` and a slice colon in
// `x[1:2]`. `\N{DASH}` stays within the text, but in a raw string its brace opens a field. A stray
// `}` is `Unknown` and the text goes on after it. A single-quoted string cut off by a line break
// gets no `FStringEnd`, just the `Newline`.
TEST(PythonLexerStream, InterpolatedStrings) {
  expect_streams({
      {R"(f"a{x!r:>{w}}b")",
       "FStringStart 0..2 FStringMiddle 2..3 Lbrace 3..4 Name 4..5 Exclamation 5..6 Name 6..7 Colon 7..8 "
       "FStringMiddle 8..9 Lbrace 9..10 Name 10..11 Rbrace 11..12 Rbrace 12..13 FStringMiddle 13..14 "
       "FStringEnd 14..15 Newline 15..15 EndOfFile 15..15"},
      {R"(f"{{x}}")", "FStringStart 0..2 FStringMiddle 2..7 FStringEnd 7..8 Newline 8..8 EndOfFile 8..8"},
      // In a format spec doubled braces are not escapes.
      {R"(f"{x:{{y}}}")",
       "FStringStart 0..2 Lbrace 2..3 Name 3..4 Colon 4..5 Lbrace 5..6 Lbrace 6..7 Name 7..8 Rbrace 8..9 "
       "Rbrace 9..10 Rbrace 10..11 FStringEnd 11..12 Newline 12..12 EndOfFile 12..12"},
      {R"(f"{f"{x}"}")",
       "FStringStart 0..2 Lbrace 2..3 FStringStart 3..5 Lbrace 5..6 Name 6..7 Rbrace 7..8 FStringEnd 8..9 "
       "Rbrace 9..10 FStringEnd 10..11 Newline 11..11 EndOfFile 11..11"},
      {R"(f"{x=}")", "FStringStart 0..2 Lbrace 2..3 Name 3..4 Equal 4..5 Rbrace 5..6 FStringEnd 6..7 Newline 7..7 "
                    "EndOfFile 7..7"},
      {R"(f"{x:=10}")", "FStringStart 0..2 Lbrace 2..3 Name 3..4 Colon 4..5 FStringMiddle 5..8 Rbrace 8..9 "
                       "FStringEnd 9..10 Newline 10..10 EndOfFile 10..10"},
      {R"(f"{(x:=10)}")", "FStringStart 0..2 Lbrace 2..3 Lpar 3..4 Name 4..5 ColonEqual 5..7 Int 7..9 Rpar 9..10 "
                         "Rbrace 10..11 FStringEnd 11..12 Newline 12..12 EndOfFile 12..12"},
      {R"(f"{x[1:2]}")", "FStringStart 0..2 Lbrace 2..3 Name 3..4 Lsqb 4..5 Int 5..6 Colon 6..7 Int 7..8 Rsqb 8..9 "
                        "Rbrace 9..10 FStringEnd 10..11 Newline 11..11 EndOfFile 11..11"},
      {R"(f"a}b")", "FStringStart 0..2 FStringMiddle 2..3 Unknown 3..4 FStringMiddle 4..5 FStringEnd 5..6 "
                   "Newline 6..6 EndOfFile 6..6"},
      {R"(f"\N{DASH}")", "FStringStart 0..2 FStringMiddle 2..10 FStringEnd 10..11 Newline 11..11 EndOfFile 11..11"},
      {R"(rf"\N{x}")", "FStringStart 0..3 FStringMiddle 3..5 Lbrace 5..6 Name 6..7 Rbrace 7..8 FStringEnd 8..9 "
                      "Newline 9..9 EndOfFile 9..9"},
      {R"(f"\{x}")", "FStringStart 0..2 FStringMiddle 2..3 Lbrace 3..4 Name 4..5 Rbrace 5..6 FStringEnd 6..7 "
                    "Newline 7..7 EndOfFile 7..7"},
      {"f'''a\n{x\n}'b'''", "FStringStart 0..4 FStringMiddle 4..6 Lbrace 6..7 Name 7..8 NonLogicalNewline 8..9 "
                            "Rbrace 9..10 FStringMiddle 10..12 FStringEnd 12..15 Newline 15..15 EndOfFile 15..15"},
      {"f\"abc\nx", "FStringStart 0..2 FStringMiddle 2..5 Newline 5..6 Name 6..7 Newline 7..7 EndOfFile 7..7"},
      {"t'{x}' T\"\"", "TStringStart 0..2 Lbrace 2..3 Name 3..4 Rbrace 4..5 TStringEnd 5..6 TStringStart 7..9 "
                       "TStringEnd 9..10 Newline 10..10 EndOfFile 10..10"},
  });
  // The start token already carries the prefix flags, and the next check shows that the middle
  // token carries the same sort of flags, quote style included. A reader of the text can thus tell
  // raw from cooked without going back to the start token.
  EXPECT_EQ(first_flags("rf'x'", PythonTokenKind::FStringStart).bits(), F::F_STRING | F::RAW_STRING_LOWERCASE);
  EXPECT_EQ(first_flags("Rt\"\"\"x\"\"\"", PythonTokenKind::TStringMiddle).bits(),
            F::T_STRING | F::RAW_STRING_UPPERCASE | F::DOUBLE_QUOTES | F::TRIPLE_QUOTED_STRING);
}

}  // namespace
}  // namespace vesk::python_parser
