// The token source: the recorded token list, lookahead, checkpoints and
// rewinding, and the re-lexing of an abandoned bracket's line break.
#include <gtest/gtest.h>

#include "parser_test_support.hpp"

namespace {

namespace pp = vesk::python_parser;
using K = pp::PythonTokenKind;

// Checks the token list that a parse records and how the parser moves over its tokens. Several
// tests reduce the recorded tokens to their kinds with this helper and compare the whole sequence,
// so a missing or extra token fails. Others drive a parser by hand, peeking, bumping and
// rewinding, and check that looking ahead or undoing a trial leaves nothing behind.
std::vector<K> kinds(const pp::ParsedPython& parsed) {
  std::vector<K> out;
  for (const pp::PythonToken& token : parsed.tokens) out.push_back(token.kind);
  return out;
}

// A logical newline ends the list even where the text has no line break, as after `x` in the
// second case. Line breaks after a lone comment or inside brackets are recorded as non-logical
// ones.
TEST(PythonParserTokens, TriviaIsRecordedAndEndOfFileDropped) {
  EXPECT_EQ(kinds(parser_test::parse_expr("x  # c\n")), (std::vector<K>{K::Name, K::Comment, K::Newline}));
  EXPECT_EQ(kinds(parser_test::parse_expr("# lead\nx")), (std::vector<K>{K::Comment, K::NonLogicalNewline, K::Name, K::Newline}));
  EXPECT_EQ(kinds(parser_test::parse_expr("[a,\n\nb]")),
            (std::vector<K>{K::Lsqb, K::Name, K::Comma, K::NonLogicalNewline, K::NonLogicalNewline, K::Name, K::Rsqb,
                            K::Newline}));
}

TEST(PythonParserTokens, SoftKeywordsUsedAsNamesAreRecordedAsNames) {
  EXPECT_EQ(kinds(parser_test::parse_expr("match.type + case")),
            (std::vector<K>{K::Name, K::Dot, K::Name, K::Plus, K::Name, K::Newline}));
}

TEST(PythonParserTokens, EmptyModuleAndByteOrderMark) {
  const auto empty = parser_test::parse_module("");
  EXPECT_EQ(empty.module()->body.size(), 0u);
  EXPECT_EQ(empty.module()->range.to_debug_string(), "0..0");
  EXPECT_TRUE(empty.tokens.empty());
  EXPECT_TRUE(empty.errors.empty());

  const auto bom = parser_test::parse_module("\xEF\xBB\xBFx\n");
  ASSERT_FALSE(bom.tokens.empty());
  // Offsets count the three bytes of the mark, so `x` starts at 3, while the module's range still
  // begins at 0.
  EXPECT_EQ(bom.tokens[0].range.start().raw, 3u);
  EXPECT_EQ(bom.module()->range.to_debug_string(), "0..5");
}

TEST(PythonParserTokens, AbandonedBracketLineBreakIsLexedAgain) {
  // The argument list stops at `class`, a statement start of the module list;
  // the line break after `a,` becomes a logical newline.
  const auto parsed = parser_test::parse_module("f(a,\nclass B: pass");
  const std::vector<K> got = kinds(parsed);
  // Must be fatal, since the next check builds a vector from the first five entries.
  ASSERT_GE(got.size(), 5u);
  EXPECT_EQ(std::vector<K>(got.begin(), got.begin() + 5), (std::vector<K>{K::Name, K::Lpar, K::Name, K::Comma, K::Newline}));
  EXPECT_EQ(parsed.errors.front().display(), "Expected `)`, found newline at byte range 4..5");
}

TEST(PythonParserTokens, PeekAddsNothing) {
  pp::Parser parser("match (a)  # c\n", 0, pp::kModuleOptions);
  EXPECT_EQ(parser.peek(), K::Lpar);
  EXPECT_EQ(parser.peek2(), std::make_pair(K::Lpar, K::Name));
  EXPECT_EQ(parser.bump_count(), 0u);
  // The current token still has its keyword kind here; in the recorded list of a finished parse, a
  // `match` used as a name shows up as a name.
  EXPECT_EQ(parser.current_kind(), K::Match);
  pp::Parser trailing("x # c\n", 0, pp::kModuleOptions);
  // Lookahead passes over the comment and reports the newline behind it.
  EXPECT_EQ(trailing.peek(), K::Newline);
}

TEST(PythonParserTokens, RewindTakesBackATrialParse) {
  constexpr std::string_view kSource = "(a := 1) + [b c]";
  pp::Parser parser(kSource, 0, pp::ParseOptions::make(pp::Mode::Expression, 3, 7));
  const pp::ParserCheckpoint checkpoint = parser.checkpoint();
  (void)parser.parse_expression_list(0);  // records a note and an error
  // Has to take back the recorded tokens, errors and notes as well as the position; otherwise the
  // full parse below would record them a second time.
  parser.rewind(checkpoint);
  EXPECT_EQ(parser.current_kind(), K::Lpar);
  EXPECT_EQ(parser.bump_count(), 0u);
  const pp::ParsedPython again = parser.parse();
  const pp::ParsedPython fresh = pp::parse_python_unchecked(kSource, pp::ParseOptions::make(pp::Mode::Expression, 3, 7));
  EXPECT_EQ(again.tokens, fresh.tokens);
  EXPECT_EQ(again.errors, fresh.errors);
  EXPECT_EQ(again.version_notes, fresh.version_notes);
  // With exactly one error and one note in the fresh parse, the comparisons above cannot pass on
  // empty lists.
  EXPECT_EQ(fresh.errors.size(), 1u);
  EXPECT_EQ(fresh.version_notes.size(), 1u);
}

TEST(PythonParserTokens, PrevTokenEndSkipsNewlines) {
  pp::Parser parser("x\n", 0, pp::kModuleOptions);
  parser.bump(K::Name);
  parser.bump(K::Newline);
  // The newline ends at 2, but the answer is the end of `x`, 1.
  EXPECT_EQ(parser.prev_token_end().raw, 1u);
}

}  // namespace
