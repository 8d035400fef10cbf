// Used and assigned names, comments, positions and parse-error mapping.
#include <algorithm>

#include "source_file/line_index.hpp"
#include "support.hpp"
#include "support/control_escapes.hpp"

namespace {

namespace se = zarvo::python_safe_eval;

se::SafeEvalOutput rewrite_ok(std::string_view text) {
  auto result = se::rewrite_safe_expression(text);
  EXPECT_TRUE(result.ok()) << text << ": " << (result.ok() ? "" : result.error());
  return std::move(result.value());
}

TEST(SafeEvalOutputs, UsedNamesKeepEveryOccurrenceInOrder) {
  auto out = rewrite_ok("a + a");
  ASSERT_EQ(out.used.size(), 2u);
  EXPECT_EQ(out.used[0], (se::NameUse{"a", 0, 1, 1, 1}));
  EXPECT_EQ(out.used[1], (se::NameUse{"a", 4, 5, 1, 5}));

  // The element is visited after the iterable, but `used` is by position.
  out = rewrite_ok("[f(y) for x in z]");
  ASSERT_EQ(out.used.size(), 3u);
  EXPECT_EQ(out.used[0].text, "f");
  EXPECT_EQ(out.used[1].text, "y");
  EXPECT_EQ(out.used[2].text, "z");

  // a.b(c) reads a and c, not the attribute b; bound names are not reads.
  out = rewrite_ok("a.b(c) + (lambda c: c) + [x for x in x]");
  std::vector<std::string> names;
  for (const auto& use : out.used) names.push_back(use.text);
  EXPECT_EQ(names, (std::vector<std::string>{"a", "c", "x"}));
}

TEST(SafeEvalOutputs, AssignedNamesAreNotUsed) {
  auto out = rewrite_ok("(x := 1) + (y := x)");
  ASSERT_EQ(out.assigned.size(), 2u);
  EXPECT_EQ(out.assigned[0], (se::NameUse{"x", 1, 2, 1, 2}));
  EXPECT_EQ(out.assigned[1], (se::NameUse{"y", 12, 13, 1, 13}));
  ASSERT_EQ(out.used.size(), 1u);
  EXPECT_EQ(out.used[0], (se::NameUse{"x", 17, 18, 1, 18}));
}

TEST(SafeEvalOutputs, PositionsAcrossLinesAndCharacters) {
  auto out = rewrite_ok("a +\nbé + \r\n  c");
  ASSERT_EQ(out.used.size(), 3u);
  EXPECT_EQ(out.used[1], (se::NameUse{"bé", 4, 7, 2, 1}));
  EXPECT_EQ(out.used[2], (se::NameUse{"c", 14, 15, 3, 3}));
  // One line: columns count characters from the text's start, and a
  // comment's body may start at the very end of the text.
  out = rewrite_ok("é + ü # ñ");
  ASSERT_EQ(out.used.size(), 2u);
  EXPECT_EQ(out.used[1], (se::NameUse{"ü", 5, 7, 1, 5}));
  ASSERT_EQ(out.comments.size(), 1u);
  EXPECT_EQ(out.comments[0], (se::SafeEvalComment{"# ñ", 8, 12, 1, 7, " ñ", 9, 12, 1, 8}));
  out = rewrite_ok("x #");
  ASSERT_EQ(out.comments.size(), 1u);
  EXPECT_EQ(out.comments[0], (se::SafeEvalComment{"#", 2, 3, 1, 3, "", 3, 3, 1, 4}));
  // Names as written: the text is the source slice, not the normalised name.
  out = rewrite_ok("ﬁ");
  ASSERT_EQ(out.used.size(), 1u);
  EXPECT_EQ(out.used[0].text, "ﬁ");
  EXPECT_EQ(se::safe_eval_source("ﬁ").value(), "variable(context, source, (0, 3), 'fi')");
}

// Names and comments are positioned in one forward walk: the lines and
// columns agree with the line index over the wrapped text, across "\n",
// "\r" and "\r\n", multi-byte characters, and names recorded out of text
// order (a comprehension's element after its iterable).
TEST(SafeEvalOutputs, PositionsAgreeWithTheLineIndex) {
  const std::vector<std::string> elements = {"a", "\xc3\xa9", "'\xc3\xbc'", "[\xc3\xa9 for x in b]", "f(\xc3\xa9)"};
  const std::vector<std::string> gaps = {"", "\n", "\r", "\r\n", "  ", " # c\n", " #\xc3\xa9\r"};
  uint64_t seed = 61;
  const auto next = [&seed] { return (seed = seed * 6364136223846793005ULL + 1442695040888963407ULL) >> 33; };
  int checked = 0;
  for (int round = 0; round < 400; ++round) {
    std::string text = "[";
    for (int i = 0; i < 10; ++i) {
      text += elements[next() % elements.size()] + gaps[next() % gaps.size()] + "," + gaps[next() % gaps.size()];
    }
    text += "z]";
    auto result = se::rewrite_safe_expression(text);
    if (!result.ok()) continue;
    const std::string wrapped = "(\n" + text + "\n)";
    const auto index = vesk::source_file::LineIndex::from_source_text(wrapped);
    const auto expect_at = [&](uint32_t start, uint32_t line, uint32_t column) {
      const auto lc = index.line_column(vesk::TextSize(start + 2), wrapped);
      EXPECT_EQ(line, std::max<size_t>(lc.line - 1, 1)) << text;
      EXPECT_EQ(column, lc.column) << text;
    };
    for (const se::NameUse& use : result.value().used) expect_at(use.start, use.line, use.column);
    for (const se::SafeEvalComment& comment : result.value().comments) {
      expect_at(comment.start, comment.line, comment.column);
      expect_at(comment.body_start, comment.body_line, comment.body_column);
    }
    ++checked;
  }
  EXPECT_GT(checked, 300);
}

TEST(SafeEvalOutputs, Comments) {
  auto out = rewrite_ok("x # note");
  ASSERT_EQ(out.comments.size(), 1u);
  EXPECT_EQ(out.comments[0], (se::SafeEvalComment{"# note", 2, 8, 1, 3, " note", 3, 8, 1, 4}));

  out = rewrite_ok("[a,  # one\n b]  #two\r\n");
  ASSERT_EQ(out.comments.size(), 2u);
  EXPECT_EQ(out.comments[0], (se::SafeEvalComment{"# one", 5, 10, 1, 6, " one", 6, 10, 1, 7}));
  EXPECT_EQ(out.comments[1], (se::SafeEvalComment{"#two", 16, 20, 2, 6, "two", 17, 20, 2, 7}));

  // A `#` inside a string is no comment, whatever the quoting.
  for (std::string_view text : {"'#' + x", "'''a ' # b''' + x", "\"#\"", "r'\\'#'", "x # a\n+ '#'"}) {
    out = rewrite_ok(text);
    EXPECT_EQ(out.comments.size(), text == "x # a\n+ '#'" ? 1u : 0u) << text;
  }
}

TEST(SafeEvalOutputs, CommentsInsideFStringFieldsComeFromTokens) {
  if (!safe_eval_test::parser_reads_fstring_fields()) GTEST_SKIP() << "string parsing not available yet";
  EXPECT_TRUE(rewrite_ok("f\"{\"#\"}\"").comments.empty());
  EXPECT_TRUE(rewrite_ok("f'{x:#x}'").comments.empty());
}

TEST(SafeEvalParseErrors, MappedToTheUserText) {
  auto result = se::rewrite_safe_expression("(");
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error().rfind("Parse error: ", 0), 0u);
  // Every range lies within the user text: the wrapper's closing line
  // break and parenthesis are no part of it.
  EXPECT_NE(result.error().find("byte range 1..1"), std::string::npos) << result.error();

  result = se::rewrite_safe_expression("a + )");
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error(), "Parse error: Expected an expression at byte range 4..5: ')'");
  // A range in the closing wrapper ends at the text's end and quotes nothing.
  result = se::rewrite_safe_expression("1 +");
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error(), "Parse error: Expected an expression at byte range 3..3");
}

// Wrapped, a text without an expression would read as an empty tuple; the
// rewrite and the check-only walk refuse it alike.
TEST(SafeEvalParseErrors, EmptyExpression) {
  for (const std::string_view text : {"", " \t", "\u00a0\n", "# c", "# a\r# b\n", "\\\n"}) {
    // The quoted text's controls (a tab, a line break) are escaped, as in
    // every failure's message.
    const std::string expected = zarvo::support::controls_escaped(
        se::map_parse_error_message("Expected an expression, found an empty expression (only whitespace and "
                                    "comments) at byte range 0.." + std::to_string(text.size()),
                                    text, 0),
        zarvo::support::ControlsShown::InMessage);
    const auto rewritten = se::rewrite_safe_expression(text);
    const auto checked = se::check_safe_expression(text);
    ASSERT_FALSE(rewritten.ok() || checked.ok()) << text;
    EXPECT_EQ(rewritten.error(), expected);
    EXPECT_EQ(checked.error(), expected);
  }
  EXPECT_FALSE(se::safe_eval_source(" # c").ok());
  EXPECT_TRUE(se::rewrite_safe_expression("() # c").ok());
}

TEST(SafeEvalParseErrors, MessageRewriting) {
  const std::string_view user = "abc de";
  struct Case {
    std::string_view display;
    uint32_t prefix;
    std::string_view mapped;
  } cases[] = {
      {"X at byte range 2..5", 2, "Parse error: X at byte range 0..3: 'abc'"},
      {"X at byte range 0..1", 2, "Parse error: X at byte range 0..0"},
      {"X at byte range 5..9", 2, "Parse error: X at byte range 3..6: ' de'"},  // cut at the user text's end
      {"X at byte range 9..9", 2, "Parse error: X at byte range 6..6"},
      {"X at byte range 4..4", 2, "Parse error: X at byte range 2..2"},
      {"byte range 2..3 and byte range 3..4 end", 2,
       "Parse error: byte range 0..1: 'a' and byte range 1..2: 'b' end"},
      {"byte range 99999999999999999999..12", 10, "Parse error: byte range 0..2: 'ab'"},
      {"byte range ..3, byte range 1.2, byte range 12..x", 0,
       "Parse error: byte range ..3, byte range 1.2, byte range 12..x"},
  };
  for (const auto& c : cases) EXPECT_EQ(se::map_parse_error_message(c.display, user, c.prefix), c.mapped);
}

// The template side parses `c-for` clauses inside "(None for " + clause +
// "\n)", prefix 10.
TEST(SafeEvalParseErrors, CForWrapper) {
  const std::string clause = "x in ";
  const std::string wrapped = "(None for " + clause + "\n)";
  auto parsed = se::parse_expression_mapped(wrapped, clause, 10);
  ASSERT_FALSE(parsed.ok());
  EXPECT_EQ(parsed.error().rfind("Parse error: ", 0), 0u);
  EXPECT_EQ(parsed.error().find("byte range 1"), std::string::npos) << parsed.error();

  const std::string good = "item in items";
  auto ok = se::parse_expression_mapped("(None for " + good + "\n)", good, 10);
  ASSERT_TRUE(ok.ok());
  const auto* generator = ok.value().expression()->body->as<vesk::python_ast::ExprGenerator>();
  ASSERT_NE(generator, nullptr);
  EXPECT_EQ(generator->generators[0].target.range().start().raw - 10, 0u);
}

TEST(SafeEvalOutputs, SubexpressionCheckMatchesTheStandaloneCheck) {
  // The subtree sits in a larger parse, at other offsets and on other lines
  // than the standalone "(\n" wrapper puts it: names come back in its own
  // text, and a refusal reads exactly as the standalone check's (whose
  // message shows that parse's node ranges).
  for (std::string_view text : {"a.b(c) + [x for x in x if y]", "f(\n  k=v)  # note\n[w]", "(z := q) + z",
                                "[y for y.a in z]", "lambda call: call", "[(x := 1) for x in y]"}) {
    const std::string outer = "[\n\n  " + std::string(text) + "]";
    auto parsed = vesk::python_parser::parse_python_expression(outer);
    ASSERT_TRUE(parsed.ok()) << text;
    auto& parse = parsed.value();
    auto& element = parse.expression()->body->as<vesk::python_ast::ExprList>()->elts[0];
    auto shared = se::check_safe_subexpression(*parse.arena, element, parse.source);
    auto alone = se::check_safe_expression(text);
    ASSERT_EQ(shared.ok(), alone.ok()) << text;
    if (!alone.ok()) {
      EXPECT_EQ(shared.error(), alone.error());
      continue;
    }
    std::vector<se::NameSpan> expected;
    for (const se::NameUse& use : alone.value().used) expected.push_back({use.text, use.start, use.end});
    EXPECT_EQ(shared.value(), expected) << text;
  }
}

}  // namespace
