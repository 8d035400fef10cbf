// The grammar's reading of a source: each rewrite keeps the length and the
// bytes around it, the `let` line breaks are found past comments and only
// before a binding, and the parse reads the rewritten texts over the
// caller's source.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "template_parser/browser/grammar_input.hpp"
#include "template_parser/browser/javascript_analysis.hpp"
#include "template_parser/browser/tree_sitter_adapter.hpp"

namespace browser = zarvo::template_parser::browser;

namespace {

// Checks the altered text that stands in for a source when the grammar reads it. Some rewrites
// happen when a GrammarInput is built, others when a caller names a position or range, and they
// keep the length, so an offset in one text is valid in the other. let_line_break_gaps and
// what_follows_async work on the plain source and report what they find. The last test goes
// through the parser itself. The helper here copies the text into a string, so the result outlives
// the temporary GrammarInput.
std::string grammar_text(std::string_view source) { return std::string(browser::GrammarInput(source).text()); }

}  // namespace

TEST(GrammarInput, ByteRewrites) {
  using namespace std::string_literals;
  // A NUL byte becomes \x01. In a template, a malformed escape has the letter after its backslash
  // turned into a second backslash, so `\x4` reads as an escaped backslash and a 4, while the
  // well-formed `\x41` stays. The last letter of `undefined` becomes x, also at the head of a
  // longer name, so `undefinedx` turns into `undefinexx` and the two names stay distinct. The s
  // suffix keeps the bytes after an embedded NUL, where a plain literal would end.
  const std::pair<std::string, std::string> rewritten[] = {
      {"a + b", "a + b"},
      {"'a\0b'"s, "'a\x01" "b'"},
      {"'\\\0'"s, "'\\\x01'"},
      {"tag`\\unicode`", "tag`\\\\nicode`"},
      {"`\\x4${a}\\x41\\u{}\\u{1F600}\\u004`", "`\\\\4${a}\\x41\\\\{}\\u{1F600}\\\\004`"},
      {"'\\\\u' + \\u0061", "'\\\\u' + \\u0061"},
      {"`\\u", "`\\\\"},
      {"undefined + undefinedx", "undefinex + undefinexx"},
  };
  for (const auto& [source, expected] : rewritten) {
    const std::string text = grammar_text(source);
    EXPECT_EQ(text, expected) << source;
    EXPECT_EQ(text.size(), source.size()) << source;
  }
  browser::GrammarInput input("let\n\tx");
  // The end of the range is exclusive: bytes 3 and 4, the line feed and the tab, become spaces,
  // and the x at 5 stays.
  input.blank(3, 5);
  EXPECT_EQ(input.text(), "let  x");
}

TEST(GrammarInput, CommentsAndLineBreaks) {
  browser::GrammarInput comments("a /* \xE2\x80\xA8\r\n\xC3\xA9 */ // c\nb");
  // The block comment covers bytes 2 to 14. Its three-byte line separator at 5 becomes a line feed
  // and two spaces, which keeps both the line break and the length; the CR LF at 8 stays as it is.
  comments.blank_keeping_line_breaks(2, 15);
  comments.blank_keeping_line_breaks(16, 20);
  EXPECT_EQ(comments.text(), "a    \n  \r\n          \nb");
  browser::GrammarInput field("class A { x \xE2\x80\xA8 [y]; z [w] }");
  // Offset 11 lies just behind the field name x. The line separator found from there becomes a
  // semicolon and two spaces, so `[y]` no longer continues the field. From 23 there is no line
  // break before `[w]`, so the call returns false and leaves the text alone.
  EXPECT_TRUE(field.end_field_at_line_break(11));
  EXPECT_FALSE(field.end_field_at_line_break(23));
  EXPECT_EQ(field.text(), "class A { x ;   [y]; z [w] }");
  EXPECT_TRUE(browser::what_follows_async("async /* c */ f").block_comment);
  EXPECT_TRUE(browser::what_follows_async("x; async\r\n *g").line_break_then_method);
  EXPECT_FALSE(browser::what_follows_async("async m() {} async\n m").line_break_then_method);
}

TEST(GrammarInput, LetLineBreaks) {
  // A gap runs from the l of `let` to the first byte of the binding: in "let // c\n{a}" the brace
  // stands at 9, hence {0, 9}. The last row shows that the letters are matched at the end of
  // `outlet` too, so a gap is a candidate and no proof of a declaration.
  const std::pair<std::string_view, std::vector<std::pair<uint32_t, uint32_t>>> cases[] = {
      {"let\nx", {{0, 4}}},
      {"let\r\n[a]", {{0, 5}}},
      {"let // c\n{a}", {{0, 9}}},
      {"let /* c\n */ x", {{0, 13}}},
      {"let /* c */ x", {}},
      {"let\xE2\x80\xA8\xC3\xA9", {{0, 6}}},
      {"let\n;", {}},
      {"let\n", {}},
      {"let /* open\n x", {}},
      {"outlet\nx; let\n\\u0061", {{3, 7}, {10, 14}}},
  };
  for (const auto& [text, expected] : cases) {
    std::vector<std::pair<uint32_t, uint32_t>> found;
    for (const auto& gap : browser::let_line_break_gaps(text)) {
      found.emplace_back(gap.let_start, gap.gap_end);
    }
    EXPECT_EQ(found, expected) << text;
  }
}

TEST(GrammarInput, LongCommentsAreScannedOnce) {
  // many `let`s inside one long comment: each gap search reuses the last
  std::string text = "/*";
  // The text grows to about 1.2 million bytes. Scanning to the end of the comment from each of the
  // 200000 `let`s would take on the order of 10^11 steps, so a lost reuse shows as a test that
  // hardly ends; no time is asserted.
  for (int i = 0; i < 200000; ++i) {
    text += "let /*";
  }
  text += "*/ x";
  EXPECT_TRUE(browser::let_line_break_gaps(text).empty());
  std::string line = "//";
  for (int i = 0; i < 200000; ++i) {
    line += "let //";
  }
  EXPECT_TRUE(browser::let_line_break_gaps(line).empty());
}

TEST(GrammarInput, TreeIsReadOverTheSource) {
  const std::string source = "let\nx = undefined";
  const auto tree = browser::parse_javascript(source);
  ASSERT_TRUE(tree.has_value());
  // The same address, not merely equal text: the tree refers to the caller's bytes, so the string
  // must outlive the tree.
  EXPECT_EQ(tree->source().data(), source.data());
  EXPECT_TRUE(browser::grammar_accepts("undefined += 1"));
  // The explicit length is needed, since a view made from the bare literal would end at the NUL,
  // after two bytes.
  EXPECT_FALSE(browser::grammar_accepts(std::string_view("a \0 b", 5)));
}
