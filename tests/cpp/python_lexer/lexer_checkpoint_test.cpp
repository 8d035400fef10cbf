// Checkpoints, re-lexing an abandoned bracket's newline, and robustness on
// random input (ordered ranges, termination, checkpoint round trips).
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "lexer_test_support.hpp"

namespace vesk::python_parser {
namespace {

using K = PythonTokenKind;

// Advances first and reads afterwards, so the token that was current before the call is not in the
// result and the last one returned is left as the current token. It does not stop at `EndOfFile`;
// the caller picks a count that fits its source.
std::vector<PythonToken> lex_n(PythonLexer& lexer, size_t count) {
  std::vector<PythonToken> tokens;
  for (size_t i = 0; i < count; ++i) {
    lexer.next_token();
    tokens.push_back(lexer.current_token());
  }
  return tokens;
}

// The first six tokens are `If`, `Name`, `Colon`, `Newline`, `Indent` and the name `f`, so the
// checkpoint is taken outside the bracket with one block open. The next 16 run through the
// bracket, the stray `$`, the f-string and the bad unindent, and end on the `1` of `c = 1`. A
// replay therefore matches only if nesting, f-string state and indentation levels all go back with
// the position.
TEST(PythonLexerCheckpoint, RewindReplaysTokensAndCutsErrors) {
  const std::string_view source = "if x:\n    f(a, $, f'{b}')\n  c = 1\n";
  PythonLexer lexer(source, Mode::Module);
  lex_n(lexer, 6);  // up to `(`
  const LexerCheckpoint saved = lexer.checkpoint();
  // `rewind` has to bring back the current token as well as the position, so it is kept here for
  // comparison.
  const PythonToken current = lexer.current_token();
  const std::vector<PythonToken> first = lex_n(lexer, 16);
  EXPECT_EQ(lexer.errors().size(), 2u);  // `$` and the unindent
  lexer.rewind(saved);
  EXPECT_EQ(lexer.current_token(), current);
  // The checkpoint was taken before the first error, so a rewind leaves an empty list. Without the
  // cut, the replay below would end with four errors instead of two.
  EXPECT_TRUE(lexer.errors().empty());
  EXPECT_EQ(lex_n(lexer, 16), first);
  EXPECT_EQ(lexer.errors().size(), 2u);
}

// Collects tokens the way the parser's token source does: trivia is
// appended as it comes, the current token is appended when consumed.
struct TokenSourceModel {
  explicit TokenSourceModel(std::string_view source) : lexer(source, Mode::Module) { fetch(); }

  // Stops at the first token that is not trivia and leaves it current. `Newline` is not trivia, so
  // it stops the loop, whereas a comment or a `NonLogicalNewline` is stored and skipped.
  void fetch() {
    while (is_trivia(lexer.next_token())) {
      tokens.push_back(lexer.current_token());
    }
  }
  // Stores the current token before fetching, which keeps `tokens` in source order: the consumed
  // token comes first, then the trivia behind it.
  void bump() {
    tokens.push_back(lexer.current_token());
    fetch();
  }

  PythonLexer lexer;
  PythonTokens tokens;
};

// At `class` the list holds `f`, `(`, `a`, `,` and the newline at byte 4, which was lexed as
// non-logical because the `(` was still open. Re-lexing gives the index of that newline, 4, as the
// place to cut.
TEST(PythonLexerRelex, AbandonedBracketNewlineBecomesLogical) {
  TokenSourceModel model("f(a,\nclass B: pass\n");
  while (model.lexer.current_kind() != K::Class) {
    model.bump();
  }
  EXPECT_EQ(model.tokens.back().kind, K::NonLogicalNewline);
  EXPECT_EQ(model.lexer.nesting(), 1u);

  const std::optional<size_t> cut = model.lexer.relex_logical_newline(model.tokens);
  ASSERT_TRUE(cut.has_value());
  EXPECT_EQ(*cut, 4u);
  // The caller has to drop the old newline itself. The same bytes 4..5 are now the current token,
  // so without the cut the next `bump` would store them a second time.
  model.tokens.resize(*cut);
  EXPECT_EQ(model.lexer.current_kind(), K::Newline);
  EXPECT_EQ(model.lexer.current_range(), TextRange(TextSize(4), TextSize(5)));
  EXPECT_EQ(model.lexer.nesting(), 0u);
  // Consuming the new `Newline` lexes `class` again, this time at nesting 0. It had been the
  // lookahead and was not stored, so it does not appear twice.
  model.bump();
  EXPECT_EQ(model.lexer.current_kind(), K::Class);
}

// Here a space, not a newline, stands before `class`, so there is nothing to cut and the current
// token stays. The call still has an effect: nesting falls from 1 to 0, and a caller must not read
// an empty result as "nothing changed".
TEST(PythonLexerRelex, WithoutTrailingNewlineOnlyLowersNesting) {
  TokenSourceModel model("f(a, class");
  while (model.lexer.current_kind() != K::Class) {
    model.bump();
  }
  EXPECT_FALSE(model.lexer.relex_logical_newline(model.tokens).has_value());
  EXPECT_EQ(model.lexer.nesting(), 0u);
  EXPECT_EQ(model.lexer.current_kind(), K::Class);
}

TEST(PythonLexerRelex, ClosingBracketKeepsNesting) {
  TokenSourceModel model("f(a,\n)");
  while (model.lexer.current_kind() != K::Rpar) {
    model.bump();
  }
  // The `)` already lowered the nesting to 0: nothing to re-lex.
  EXPECT_FALSE(model.lexer.relex_logical_newline(model.tokens).has_value());

  // With an outer `[`, lexing `)` takes the nesting from 2 to 1, so a bracket is still open and
  // the re-lex goes ahead. The newline stays non-logical because of that `[`, which shows that a
  // returned cut does not promise a logical `Newline`.
  TokenSourceModel nested("[f(a,\n)");
  while (nested.lexer.current_kind() != K::Rpar) {
    nested.bump();
  }
  const std::optional<size_t> cut = nested.lexer.relex_logical_newline(nested.tokens);
  ASSERT_TRUE(cut.has_value());
  EXPECT_EQ(nested.lexer.current_kind(), K::NonLogicalNewline);
  EXPECT_EQ(nested.lexer.nesting(), 1u);
}

// Random sources built from fragments that stress the lexer's states.
std::string random_source(std::mt19937& rng) {
  static const std::string_view kFragments[] = {
      "\n", "\r\n", "\r", " ", "    ", "\t", "\f", "\\", "\\\n", "#c", "'", "\"", "'''", "\"\"\"", "f'", "f\"",
      "rf\"", "t'", "f'''", "b'", "{", "}", "{{", "}}", "(", ")", "[", "]", ":", "=", "!", "!r", "\\N{", "x",
      "if", "1", "0x", "1.", "_", "e5", "j", ".", "$", "?", "%", "\xC3\xA9", "\xC2\xA0", "\xCC\x81", "\xFF",
      "\xE2\x82", "\0", ";", ",", "/", "lambda",
  };
  std::uniform_int_distribution<size_t> length(0, 40);
  // The distribution includes both ends, hence the `- 1`.
  std::uniform_int_distribution<size_t> pick(0, std::size(kFragments) - 1);
  std::string source;
  const size_t count = length(rng);
  for (size_t i = 0; i < count; ++i) {
    source += kFragments[pick(rng)];
  }
  return source;
}

TEST(PythonLexerRobustness, RandomSourcesEndWithOrderedRanges) {
  // The fixed seed makes a failing source come back on the next run with the same standard
  // library.
  std::mt19937 rng(20240611);
  const Mode modes[] = {Mode::Module, Mode::Expression, Mode::ParenthesizedExpression, Mode::Ipython};
  for (int round = 0; round < 4000; ++round) {
    const std::string source = random_source(rng);
    const Mode mode = modes[round % 4];
    PythonLexer lexer(source, mode);
    std::vector<PythonToken> tokens;
    std::vector<LexerCheckpoint> checkpoints;
    // Tokens can be zero-width, so their number is not bounded by the byte count alone. A source
    // of 10 bytes gets 56 tokens, and an empty one still gets 16.
    const size_t limit = 4 * source.size() + 16;
    // `EndOfFile` is not stored. The loop may store `limit + 1` tokens before it stops, and that
    // one extra is what makes the assertion below fail for a lexer that does not end.
    while (lexer.next_token() != K::EndOfFile && tokens.size() <= limit) {
      tokens.push_back(lexer.current_token());
      // True at sizes 1, 6, 11 and so on, so checkpoint `i` belongs to `tokens[i * 5]`. The replay
      // below relies on this step.
      if (tokens.size() % 5 == 1) {
        checkpoints.push_back(lexer.checkpoint());
      }
    }
    ASSERT_LE(tokens.size(), limit) << "lexing did not end: " << ::testing::PrintToString(source);
    uint32_t previous_end = 0;
    for (const PythonToken& token : tokens) {
      // Gaps are allowed, since whitespace yields no token, and so are empty ranges such as
      // `Dedent`. An overlap with the token before is not.
      ASSERT_GE(token.range.start().raw, previous_end) << ::testing::PrintToString(source);
      ASSERT_LE(token.range.end().raw, source.size());
      previous_end = token.range.end().raw;
    }
    for (const LexicalError& error : lexer.errors()) {
      ASSERT_LE(error.range.end().raw, source.size());
    }
    // Rewinding to any checkpoint replays the same tokens and errors.
    const std::vector<LexicalError> errors = lexer.errors();
    for (size_t i = 0; i < checkpoints.size(); ++i) {
      lexer.rewind(checkpoints[i]);
      size_t index = i * 5;
      ASSERT_EQ(lexer.current_token(), tokens[index]);
      // The replay needs no limit of its own, because the index check fails as soon as it yields
      // more tokens than the first run.
      while (lexer.next_token() != K::EndOfFile) {
        ASSERT_LT(++index, tokens.size());
        ASSERT_EQ(lexer.current_token(), tokens[index]);
      }
      // Catches the opposite case, a replay that reaches `EndOfFile` too early.
      ASSERT_EQ(index + 1, tokens.size());
      ASSERT_EQ(lexer.errors(), errors);
    }
  }
}

}  // namespace
}  // namespace vesk::python_parser
