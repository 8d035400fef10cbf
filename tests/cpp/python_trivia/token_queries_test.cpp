// Queries on the lexer's token list: tokens in a range, parentheses around
// an expression (with small hand-built nodes for the expression and its
// parent), comment ranges with the parenthesised-range set, and the
// indentation of own-line comments after a node.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "python_parser/lexer.hpp"
#include "python_trivia/comment_ranges.hpp"
#include "python_trivia/token_queries.hpp"
#include "support/internal_failure.hpp"
#include "trivia_test_support.hpp"

namespace vesk::python_trivia {
namespace {

using python_ast::PythonNodeRef;
using python_parser::PythonToken;
using python_parser::PythonTokens;

using testing::range;

// Only the tokens are kept and the lexer's errors are dropped, so a source with unbalanced
// parentheses such as `)(` can still be queried.
PythonTokens lex(std::string_view source) { return python_parser::lex_source(source, python_parser::Mode::Module).tokens; }

// An empty view gives an empty string, which is how the tests state that no token lies in a range.
std::string dump(TokenView tokens) {
  std::string out;
  for (const PythonToken& token : tokens) {
    if (!out.empty()) out += ", ";
    out += token_debug_text(token);
  }
  return out;
}

// The range of the first occurrence of `needle` in `source`.
TextRange find(std::string_view source, std::string_view needle, size_t from = 0) {
  const size_t at = source.find(needle, from);
  // A miss is reported but does not stop the test: gtest's ASSERT macros return without a value
  // and fit only void functions.
  EXPECT_NE(at, std::string_view::npos) << needle;
  return TextRange::at(TextSize::from_size(at), TextSize::of(needle));
}

// Catches only the internal failure type; another exception escapes to gtest and fails the test. A
// call that returns gives "no failure", so a missing failure shows up as a text mismatch.
std::string internal_failure_of(auto&& call) {
  try {
    call();
  } catch (const zarvo::support::InternalFailure& failure) {
    return failure.what();
  }
  return "no failure";
}

TEST(PythonTriviaTokensInRange, SelectsWholeTokens) {
  const std::string_view source = "x = f(a, b)  # c\n";
  const PythonTokens tokens = lex(source);
  EXPECT_EQ(dump(tokens_in_range(tokens, range(4, 11))), "Name 4..5, Lpar 5..6, Name 6..7, Comma 7..8, Name 9..10, Rpar 10..11");
  // Tokens that touch the range from outside are not in it.
  EXPECT_EQ(dump(tokens_in_range(tokens, range(5, 6))), "Lpar 5..6");
  // Offset 8 ends the comma and 9 starts `b`. Both are token edges, so the range is valid and
  // holds nothing but the space.
  EXPECT_EQ(dump(tokens_in_range(tokens, range(8, 9))), "");
  // Offset 11 ends the closing parenthesis. The two spaces before the comment yield no token, so
  // the list begins at 13.
  EXPECT_EQ(dump(tokens_in_range(tokens, range(11, 17))), "Comment 13..16, Newline 16..17");
  EXPECT_EQ(dump(tokens_in_range(tokens, range(0, 0))), "");
  EXPECT_EQ(dump(tokens_in_range(tokens, range(17, 17))), "");
}

TEST(PythonTriviaTokensInRange, OffsetInsideATokenIsAnInternalFailure) {
  const std::string_view source = "x = rb\"abc\" + y";
  const PythonTokens tokens = lex(source);
  // The token starts at its two-letter prefix, so 6, the opening quote, is already inside it. The
  // second call has a good start and fails on its end, 8.
  EXPECT_EQ(internal_failure_of([&] { tokens_in_range(tokens, range(6, 15)); }),
            "Offset 6 is inside token `String 4..11 (flags = DOUBLE_QUOTES | BYTE_STRING | RAW_STRING_LOWERCASE)`");
  EXPECT_EQ(internal_failure_of([&] { tokens_in_range(tokens, range(0, 8)); }),
            "Offset 8 is inside token `String 4..11 (flags = DOUBLE_QUOTES | BYTE_STRING | RAW_STRING_LOWERCASE)`");
  EXPECT_EQ(internal_failure_of([&] { tokens_in_range(tokens, range(1, 1)); }), "no failure");
}

TEST(PythonTriviaTokenDebug, FlagOrder) {
  PythonToken token{range(0, 5), python_parser::PythonTokenFlags(0), python_parser::PythonTokenKind::Name};
  EXPECT_EQ(token_debug_text(token), "Name 0..5");
  using F = python_parser::PythonTokenFlags;
  // The flags are set in another order than they print, so the text follows a fixed order.
  // RAW_STRING prints as both the lowercase and the uppercase name.
  token.flags = F(F::RAW_STRING | F::F_STRING | F::TRIPLE_QUOTED_STRING);
  token.kind = python_parser::PythonTokenKind::FStringStart;
  EXPECT_EQ(token_debug_text(token),
            "FStringStart 0..5 (flags = TRIPLE_QUOTED_STRING | F_STRING | RAW_STRING_LOWERCASE | RAW_STRING_UPPERCASE)");
}

// A name node stands in for every kind of expression here, `a + b` included, because the tests
// only need a node that carries the range.
python_ast::PythonExpr name_at(TextRange at) {
  python_ast::PythonExpr expr;
  python_ast::ExprName name;
  name.range = at;
  expr.node = name;
  return expr;
}

TEST(PythonTriviaParenthesizedRange, WithoutParent) {
  struct Case {
    std::string_view source;
    std::string_view expression;
    std::string_view expected;  // empty: none
  };
  // Without a parent, a call's own parentheses count as well, so `f((a))` gives both pairs. In
  // `(a, b)` a comma follows `a` rather than a closing parenthesis, so there is no result.
  const Case cases[] = {
      {"x = ((a + b))\n", "a + b", "((a + b))"},
      {"x = (a + b)\n", "a + b", "(a + b)"},
      {"x = a + b\n", "a + b", ""},
      {"x = ( # c\n a # d\n)\n", "a", "( # c\n a # d\n)"},
      {"(a)(b)\n", "a", "(a)"},
      {"(a, b)\n", "a", ""},
      {"((a), b)\n", "a", "(a)"},
      {"f((a))\n", "a", "((a))"},
      {"x = [a]\n", "a", ""},
      {"a\n", "a", ""},
  };
  for (const Case& c : cases) {
    const PythonTokens tokens = lex(c.source);
    // The search for the expression starts after the `=`. In a source without one, find gives
    // npos, and adding 1 wraps to 0, so the whole source is searched.
    const std::optional<TextRange> result =
        parenthesized_range(name_at(find(c.source, c.expression, c.source.find('=') + 1)), PythonNodeRef::none(), tokens);
    const std::string got = result ? std::string(result->slice(c.source)) : std::string();
    EXPECT_EQ(got, c.expected) << c.source;
  }
}

TEST(PythonTriviaParenthesizedRange, ArgumentsParentKeepsTheCallsParenthesis) {
  const std::string_view source = "f((a))\ng(a)\n";
  const PythonTokens tokens = lex(source);
  python_ast::Arguments first_call;
  first_call.range = range(1, 6);
  // The arguments range 1..6 includes the call's own parentheses. With that parent the outer pair
  // is left to the call, and the result is the inner pair 2..5.
  EXPECT_EQ(parenthesized_range(range(3, 4), PythonNodeRef::of(first_call), tokens), range(2, 5));
  python_ast::Arguments second_call;
  second_call.range = range(8, 11);
  // The only pair around this `a` belongs to the call, so nothing is left to report.
  EXPECT_EQ(parenthesized_range(range(9, 10), PythonNodeRef::of(second_call), tokens), std::nullopt);

  // Another parent kind: its end bounds the tokens looked at.
  python_ast::PythonExpr outer = name_at(range(1, 4));
  const std::string_view nested = "((a))";
  const PythonTokens nested_tokens = lex(nested);
  // The parent ends at 4, before the last closing parenthesis at 4..5, so the outer pair is never
  // matched and the result stays 1..4.
  EXPECT_EQ(parenthesized_range(range(2, 3), PythonNodeRef::from_expr(outer), nested_tokens), range(1, 4));
}

TEST(PythonTriviaParenthesizedRange, StraddlingTokenIsAnInternalFailure) {
  const std::string_view source = "x = \"abc\"\n";
  const PythonTokens tokens = lex(source);
  // The tokens after the expression are taken first, so its end is reported.
  EXPECT_EQ(internal_failure_of([&] { parenthesized_range(range(5, 7), PythonNodeRef::none(), tokens); }),
            "Offset 7 is inside token `String 4..9 (flags = DOUBLE_QUOTES)`");
  // Here the end, 9, is the token's own end and passes, so the start is the offset reported.
  EXPECT_EQ(internal_failure_of([&] { parenthesized_range(range(5, 9), PythonNodeRef::none(), tokens); }),
            "Offset 5 is inside token `String 4..9 (flags = DOUBLE_QUOTES)`");
}

// Comments are written as ranges, the parenthesised set only as its size.
std::string describe(std::string_view source) {
  const CommentRangesAndParentheses result = comment_ranges_from_tokens(lex(source));
  std::string out = "comments:";
  for (TextRange r : result.comment_ranges) {
    out += ' ';
    r.debug(out);
  }
  out += " parenthesized: " + std::to_string(result.parenthesized.size());
  return out;
}

TEST(PythonTriviaCommentRanges, CommentsAndParenthesizedSet) {
  const std::string_view source = "(a  # c\n)\n";
  const CommentRangesAndParentheses result = comment_ranges_from_tokens(lex(source));
  EXPECT_EQ(result.comment_ranges, std::vector<TextRange>{range(4, 7)});
  EXPECT_EQ(result.parenthesized.size(), 1u);
  // The entry runs from the first token inside the parentheses to the end of `a`; the comment and
  // line break before the closing parenthesis are left out.
  EXPECT_TRUE(text_range_set_contains(result.parenthesized, range(1, 2)));

  const std::string_view nested = "x = ((a))\n";
  const CommentRangesAndParentheses twice = comment_ranges_from_tokens(lex(nested));
  // Each pair adds its own content: the outer one `(a)`, the inner one `a`.
  EXPECT_EQ(twice.parenthesized.size(), 2u);
  EXPECT_TRUE(twice.parenthesized.contains(find(nested, "(a)")));
  EXPECT_TRUE(twice.parenthesized.contains(find(nested, "a")));

  const std::string_view call = "f(a, [b]) + ()\n";
  const CommentRangesAndParentheses calls = comment_ranges_from_tokens(lex(call));
  // Square brackets add nothing, and neither does the empty `()`, so only the content of the
  // call's parentheses is left.
  EXPECT_EQ(calls.parenthesized.size(), 1u);
  EXPECT_TRUE(calls.parenthesized.contains(find(call, "a, [b]")));

  // The first parenthesis closes nothing and the second is never closed, so neither makes an
  // entry.
  EXPECT_EQ(describe(")(\n"), "comments: parenthesized: 0");
  EXPECT_EQ(describe("# a\nx  # b\n"), "comments: 0..3 7..10 parenthesized: 0");
}

TEST(PythonTriviaLineEndTrivia, SmallestOwnLineCommentIndentation) {
  const std::string_view source = "x = 1\n    # a\n  # b\ny = 2\n";
  const TextSize end = TextSize::of(source);
  // Offset 5 is the end of `x = 1`. The own-line comments below are indented by 4 and 2, and the
  // smaller indentation wins.
  EXPECT_EQ(line_end_trivia_offset(TextSize(5), find(source, "y"). start(), source), 2u);
  EXPECT_EQ(line_end_trivia_offset(TextSize(5), end, source), 2u);

  const std::string_view trailing = "x = 1\ny = 2  # c\nz\n";
  // The comment after `y = 2` shares its line with code, so it is no own-line comment and the
  // result is 0.
  EXPECT_EQ(line_end_trivia_offset(TextSize(5), find(trailing, "z").start(), trailing), 0u);
  // The comment on the node's own line is not looked at.
  const std::string_view own = "x = 1  # c\n";
  EXPECT_EQ(line_end_trivia_offset(TextSize(5), TextSize::of(own), own), 0u);

  // The node form reads the node's end.
  python_ast::PythonExpr one = name_at(range(4, 5));
  EXPECT_EQ(line_end_trivia_offset(PythonNodeRef::from_expr(one), find(source, "y").start(), source), 2u);
}

}  // namespace
}  // namespace vesk::python_trivia
