// The forward and backward trivia tokenizers on short texts, their debug
// texts and the queries built on them.
#include <gtest/gtest.h>

#include <vector>

#include "python_trivia/tokenizer.hpp"
#include "python_trivia/whitespace.hpp"
#include "support/internal_failure.hpp"
#include "trivia_test_support.hpp"

namespace vesk::python_trivia {
namespace {

using testing::backward;
using testing::forward;

using testing::range;

// Offsets count bytes, not characters: the three-letter word with two accented letters in the
// table is one Name 0..5.
struct ForwardCase {
  std::string_view source;
  std::string_view expected;
};

// Once a character cannot be read as a token it becomes Other, and what follows becomes a single
// Bogus token. A word directly before a quote is Other only if it is a string prefix: `b` and `Rb`
// are, while `x` and `bu` stay names and the quote after them is the Other.
TEST(PythonTriviaForward, Table) {
  const ForwardCase cases[] = {
      {"  # c\n)", "Whitespace 0..2, Comment 2..5, Newline 5..6, RParen 6..7"},
      {"\\\n", "Continuation 0..1, Newline 1..2"},
      {"a\r\nb\rc", "Name 0..1, Newline 1..3, Name 3..4, Newline 4..5, Name 5..6"},
      {"# c\r\n", "Comment 0..3, Newline 3..5"},
      {"b\"x\"", "Other 0..1, Bogus 1..4"},
      {"x\"a\"", "Name 0..1, Other 1..2, Bogus 2..4"},
      {"Rb'x'", "Other 0..2, Bogus 2..5"},
      {"bu'x'", "Name 0..2, Other 2..3, Bogus 3..5"},
      {"123", "Other 0..1, Bogus 1..3"},
      {"a != b", "Name 0..1, Whitespace 1..2, NotEqual 2..4, Whitespace 4..5, Name 5..6"},
      {"!x", "Other 0..1, Bogus 1..2"},
      {"...", "Ellipsis 0..3"},
      {"..", "Dot 0..1, Dot 1..2"},
      {"....", "Ellipsis 0..3, Dot 3..4"},
      {"True None", "Name 0..4, Whitespace 4..5, Name 5..9"},
      {"lazy case", "Lazy 0..4, Whitespace 4..5, Case 5..9"},
      {"and yield type match", "And 0..3, Whitespace 3..4, Yield 4..9, Whitespace 9..10, Type 10..14, "
                               "Whitespace 14..15, Match 15..20"},
      {"**= //= <<= >>= -> := @=",
       "DoubleStarEqual 0..3, Whitespace 3..4, DoubleSlashEqual 4..7, Whitespace 7..8, LeftShiftEqual 8..11, "
       "Whitespace 11..12, RightShiftEqual 12..15, Whitespace 15..16, RArrow 16..18, Whitespace 18..19, "
       "ColonEqual 19..21, Whitespace 21..22, AtEqual 22..24"},
      {"====", "EqEqual 0..2, EqEqual 2..4"},
      {"([{}]),;~", "LParen 0..1, LBracket 1..2, LBrace 2..3, RBrace 3..4, RBracket 4..5, RParen 5..6, "
                    "Comma 6..7, Semi 7..8, Tilde 8..9"},
      {"\t\f x", "Whitespace 0..3, Name 3..4"},
      // Non-ASCII: an identifier start, then a character that starts none.
      {"\xC3\xA9t\xC3\xA9 \xE2\x82\xAC", "Name 0..5, Whitespace 5..6, Other 6..9"},
      {"$a", "Other 0..1, Bogus 1..2"},
  };
  for (const ForwardCase& c : cases) {
    EXPECT_EQ(forward(c.source), c.expected) << c.source;
  }
}

TEST(PythonTriviaForward, BogusRunsToTheEndOfTheWholeSource) {
  // The range covers `"abc") + x` only; the bogus token reaches past it.
  const std::string_view source = "f(\"abc\") + x  # tail";
  // The range ends at 12, but the bogus token runs to 20, the end of the source. Code that uses a
  // token's range must not assume that it lies inside the tokenizer's range.
  EXPECT_EQ(forward(source, range(2, 12)), "Other 2..3, Bogus 3..20");
  // An `Other` that ends the range leaves no bogus token behind it.
  EXPECT_EQ(forward(source, range(0, 3)), "Name 0..1, LParen 1..2, Other 2..3");
}

TEST(PythonTriviaForward, PeeksStayInsideTheRange) {
  // `b` is followed by a quote only outside the range; `..` by a third dot.
  EXPECT_EQ(forward("b'x'", range(0, 1)), "Name 0..1");
  // The third dot lies outside the range, so the two dots inside it are read one by one instead of
  // as an ellipsis.
  EXPECT_EQ(forward("...", range(0, 2)), "Dot 0..1, Dot 1..2");
  // Unlike a bogus token, a comment is cut at the end of the range: 0..2, although its text goes
  // on to 3.
  EXPECT_EQ(forward("# c\n", range(0, 2)), "Comment 0..2");
}

// `comments` holds the ranges handed to the tokenizer, which takes comments from this list and
// does not find them by their `#`.
struct BackwardCase {
  std::string_view source;
  std::vector<TextRange> comments;
  std::string_view expected;
};

TEST(PythonTriviaBackward, Table) {
  // Operators are matched from the right, so `====` splits into 4..6 and then 2..4. A word is a
  // name only if its whole run starts like one: `x1` is, but in `(1x` the run begins with a digit,
  // so its last character becomes Other and the rest Bogus.
  const BackwardCase cases[] = {
      {"a += ", {}, "Whitespace 4..5, PlusEqual 2..4, Whitespace 1..2, Name 0..1"},
      {"x -> ", {}, "Whitespace 4..5, RArrow 2..4, Whitespace 1..2, Name 0..1"},
      {"a  # note", {range(3, 9)}, "Comment 3..9, Whitespace 1..3, Name 0..1"},
      {"f(1", {}, "Other 2..3, Bogus 0..2"},
      {"x ==== y", {}, "Name 7..8, Whitespace 6..7, EqEqual 4..6, EqEqual 2..4, Whitespace 1..2, Name 0..1"},
      {"a\r\nb\rc", {}, "Name 5..6, Newline 4..5, Name 3..4, Newline 1..3, Name 0..1"},
      {"if not x:", {}, "Colon 8..9, Name 7..8, Whitespace 6..7, Not 3..6, Whitespace 2..3, If 0..2"},
      {"a**=b", {}, "Name 4..5, DoubleStarEqual 1..4, Name 0..1"},
      {"a...", {}, "Ellipsis 1..4, Name 0..1"},
      {"x1 _y", {}, "Name 3..5, Whitespace 2..3, Name 0..2"},
      {"(1x", {}, "Other 2..3, Bogus 0..2"},
      {"\xC3\xA9t\xC3\xA9", {}, "Name 0..5"},
      {"a\\\n", {}, "Newline 2..3, Continuation 1..2, Name 0..1"},
      {"a ''", {}, "Other 3..4, Bogus 0..3"},
      // A `!` that starts no `!=`: one character, then the rest is bogus.
      {"a !!", {}, "Other 3..4, Bogus 0..3"},
  };
  for (const BackwardCase& c : cases) {
    EXPECT_EQ(backward(c.source, c.comments), c.expected) << c.source;
  }
}

TEST(PythonTriviaBackward, CommentsComeOnlyFromTheList) {
  // Without the range in the list, `#` is an ordinary (unreadable) character.
  EXPECT_EQ(backward("a #"), "Other 2..3, Bogus 0..2");
  // A comment that starts exactly at the offset is kept and comes first.
  const std::string_view source = "x = 1  # one\ny  # two\n";
  // The list is in source order, and the backward pass takes it from its end: 16..21 first, then
  // 7..12. The `1` at 4..5 is unreadable, which turns everything before it into one bogus token.
  const std::vector<TextRange> comments = {range(7, 12), range(16, 21)};
  EXPECT_EQ(backward(source, comments, TextSize(16)),
            "Comment 16..21, Whitespace 14..16, Name 13..14, Newline 12..13, Comment 7..12, Whitespace 5..7, "
            "Other 4..5, Bogus 0..4");
}

TEST(PythonTriviaBackward, RangeStartBoundsNamesAndRuns) {
  // Reading backwards over `if x` inside `1if x`, the run of word characters
  // stops at the range start instead of taking the digit.
  const std::string_view source = "1if x";
  // Built with an explicit range, because the `backward` helper sets only where reading begins,
  // not where it must stop.
  BackwardsTokenizer tokenizer(source, range(1, 5), {});
  std::string out;
  while (std::optional<SimpleToken> token = tokenizer.next_token()) {
    testing::append_token(out, *token);
  }
  EXPECT_EQ(out, "Name 4..5, Whitespace 3..4, If 1..3");
}

TEST(PythonTriviaToken, DebugText) {
  const SimpleToken token{SimpleTokenKind::DoubleStarEqual, range(3, 6)};
  EXPECT_EQ(token.to_debug_string(), "SimpleToken { kind: DoubleStarEqual, range: 3..6 }");
  // The optional form wraps the same text in `Some(...)`, and an empty optional prints as `None`.
  EXPECT_EQ(debug_text(token), "Some(SimpleToken { kind: DoubleStarEqual, range: 3..6 })");
  EXPECT_EQ(debug_text(std::nullopt), "None");
  EXPECT_EQ(simple_token_kind_name(SimpleTokenKind::Bogus), "Bogus");
  EXPECT_EQ(simple_token_kind_name(SimpleTokenKind::Lazy), "Lazy");
  // Pins the numeric value, so a change in the numbering of the kinds shows up here.
  EXPECT_EQ(static_cast<int>(SimpleTokenKind::Lazy), 82);
}

TEST(PythonTriviaToken, StringPrefixes) {
  int count = 0;
  const std::string_view letters = "bBfFrRtTuUxX";
  for (char a : letters) {
    if (is_string_prefix(std::string(1, a))) ++count;
    for (char b : letters) {
      if (is_string_prefix(std::string{a, b})) ++count;
    }
  }
  // Of the 12 single letters all but `x` and `X` are prefixes, which leaves 10. The pairs are `r`
  // with `b`, `f` or `t`: 3 partners, 2 orders and 4 ways to mix the case give 24.
  EXPECT_EQ(count, 10 + 24);
  EXPECT_TRUE(is_string_prefix("fR"));
  EXPECT_TRUE(is_string_prefix("rT"));
  EXPECT_FALSE(is_string_prefix("ur"));
  EXPECT_FALSE(is_string_prefix("bb"));
  EXPECT_FALSE(is_string_prefix("rbf"));
}

TEST(PythonTriviaQueries, FirstTokens) {
  const std::string_view source = "x  # c\n  \\\n  , y";
  // Whitespace, the comment, both line breaks and the backslash are all skipped on the way from 1
  // to the comma at 13.
  EXPECT_EQ(debug_text(first_non_trivia_token(TextSize(1), source)),
            "Some(SimpleToken { kind: Comma, range: 13..14 })");
  // Offset 16 is the end of the source, so there is no token to return.
  EXPECT_EQ(debug_text(first_non_trivia_token(TextSize(16), source)), "None");
  // A digit is unreadable to this tokenizer but is not trivia, so it is returned as Other.
  EXPECT_EQ(debug_text(first_non_trivia_token(TextSize(0), "  1")), "Some(SimpleToken { kind: Other, range: 2..3 })");

  const std::string_view parens = "(a)) ) : b";
  // Starting at 2, the closing parentheses at 2, 3 and 5 are passed, together with the spaces, and
  // the colon at 7 is the first other token.
  EXPECT_EQ(first_token_after_closing_parens(range(2, 10), parens).to_debug_string(),
            "SimpleToken { kind: Colon, range: 7..8 }");
  try {
    // This range stops right after the last closing parenthesis, so the tokens run out. The
    // function needs a token to follow and fails instead of returning an empty result.
    first_token_after_closing_parens(range(2, 6), parens);
    FAIL() << "expected an internal failure";
  } catch (const zarvo::support::InternalFailure& failure) {
    EXPECT_STREQ(failure.what(), "Expected a token");
  }
}

TEST(PythonTriviaWhitespace, LineCounts) {
  const std::string_view source = "x  \n\n  y";
  EXPECT_EQ(lines_after(TextSize(1), source), 2u);
  EXPECT_EQ(lines_before(TextSize(7), source), 2u);
  EXPECT_EQ(lines_before(TextSize(0), source), 0u);
  EXPECT_EQ(lines_after(TextSize(8), source), 0u);
  // A `\r\n` pair counts as one break and a lone `\r` as another, so these five characters make 3
  // lines in both directions.
  EXPECT_EQ(lines_after(TextSize(1), "x\r\n\r\n\ry"), 3u);
  EXPECT_EQ(lines_before(TextSize(6), "x\r\n\r\n\ry"), 3u);
  // The comment stands before the first line break and stops the count, which gives 0.
  EXPECT_EQ(lines_after(TextSize(1), "x # c\n\ny"), 0u);

  // The trailing comment is passed over and the two breaks after it count. Counting ends at `# d`,
  // so the break behind that comment is not added.
  EXPECT_EQ(lines_after_ignoring_trivia(TextSize(1), "x  # c\n\n# d\ny"), 2u);
  // The backslash is skipped but the line break after it counts, so the result is 2.
  EXPECT_EQ(lines_after_ignoring_trivia(TextSize(1), "x \\\n\n y"), 2u);
  EXPECT_EQ(lines_after_ignoring_trivia(TextSize(1), "x  # c"), 0u);
  // The comma is not trivia and ends the search before a line break is reached.
  EXPECT_EQ(lines_after_ignoring_trivia(TextSize(1), "x, y\n"), 0u);
}

TEST(PythonTriviaWhitespace, IndentationAndTrimming) {
  const std::string_view source = "if x:\n  \t# own\n  y  # trailing\n";
  EXPECT_EQ(indentation_at_offset(TextSize(9), source), std::optional<std::string_view>("  \t"));
  // Offset 20 is the trailing comment, with `y` before it on the line. No result means that code
  // precedes the offset, while the empty string below means the offset starts its line.
  EXPECT_EQ(indentation_at_offset(TextSize(20), source), std::nullopt);
  EXPECT_EQ(indentation_at_offset(TextSize(0), source), std::optional<std::string_view>(""));

  EXPECT_EQ(trim_python_whitespace(" \t\fa b\f \t"), "a b");
  EXPECT_EQ(trim_leading_python_whitespace(" \ta "), "a ");
  EXPECT_EQ(trim_trailing_python_whitespace(" a\f"), " a");
  // Line breaks and no-break spaces are not Python whitespace.
  EXPECT_EQ(trim_python_whitespace("\na\n"), "\na\n");
  // The literal is split because a hex escape takes every hex digit that follows, and `a` is one.
  EXPECT_EQ(trim_python_whitespace("\xC2\xA0" "a"), "\xC2\xA0" "a");
}

}  // namespace
}  // namespace vesk::python_trivia
