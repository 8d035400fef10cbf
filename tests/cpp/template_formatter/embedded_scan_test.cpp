// The body tests of the embedded-format protocol: de-indentation, the
// delimiter and sentinel tests, the reframing scanner and the script-data
// states, each as a table.
#include <gtest/gtest.h>

#include <string>

#include "template_formatter/embedded/body_scan.hpp"
#include "template_formatter/embedded/finish.hpp"
#include "template_formatter/embedded/line_indentations.hpp"

namespace zarvo::template_formatter {
namespace {

constexpr auto kJs = EmbeddedLanguage::JavaScript;
constexpr auto kCss = EmbeddedLanguage::Css;

TEST(EmbeddedScan, DedentBody) {
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"\n    a\n      b\n    c\n  \n", "a\n  b\nc"},
      {"\r\n  x\r\n", "x"},
      {"   \n\t\n", ""},
      {"", ""},
      {"    a\n\n    b", "a\n\nb"},
      {"    a\n  \n    b", "a\n  \nb"},  // a short blank line stays as it is
      {"\ta\n b", "a\nb"},              // a tab and a space count alike
      {"\r  a\r    b\r", "a\n  b"},
      {"a\n  b", "a\n  b"},
  };
  for (const auto& [input, expected] : cases) EXPECT_EQ(dedent_body(input), expected) << input;
}

TEST(EmbeddedScan, DelimitersAndSentinels) {
  EXPECT_TRUE(contains_delimiter("{{", "a{{b"));
  EXPECT_FALSE(contains_delimiter("{{", "{ {"));
  EXPECT_FALSE(contains_delimiter("{{", "{"));
  EXPECT_TRUE(contains_delimiter("{#", std::string(40, 'x') + "{#"));
  EXPECT_TRUE(contains_delimiter("{#", std::string(40, '{') + "#x"));
  EXPECT_FALSE(contains_delimiter("{#", std::string(40, '{') + "x#"));

  EXPECT_TRUE(has_position_sentinel("@CharSet 'x';", kCss));
  EXPECT_FALSE(has_position_sentinel("@CharSet 'x';", kJs));
  EXPECT_FALSE(has_position_sentinel("@charse", kCss));
  EXPECT_TRUE(has_position_sentinel("#!/usr/bin/env node", kJs));
  EXPECT_FALSE(has_position_sentinel("#!x", kCss));
  for (auto language : {kJs, kCss}) EXPECT_TRUE(has_position_sentinel("\xEF\xBB\xBFx", language));
}

struct ScanCase {
  std::string_view text;
  EmbeddedLanguage language;
  bool hazard;
};

TEST(EmbeddedScan, ReframingHazards) {
  const ScanCase cases[] = {
      // Strings.
      {"s = 'a\\\nb';", kJs, true},
      {"s = 'a\\nb';", kJs, false},
      {"s = 'a\nb';", kJs, true},
      {"s = 'a\xE2\x80\xA8" "b';", kJs, true},  // U+2028 breaks a JavaScript line
      {"s = 'open", kJs, false},              // open at the end: no hazard
      // Template literals and substitutions.
      {"t = `a\nb`;", kJs, true},
      {"t = `a${b}c`;", kJs, false},
      {"t = `a${\nb}c`;", kJs, true},
      {"t = `${ {a: 1}.a }`;", kJs, false},
      {"t = `${ `x` }`;", kJs, true},         // nested backtick
      {"t = `${ a // c }`;", kJs, true},      // line comment in a substitution
      {"t = `${ a /* c */ }`;", kJs, false},
      {"t = `${ a", kJs, true},               // open substitution
      {"t = `open", kJs, false},
      {"t = `a\\\nb`;", kJs, true},
      {"t = `${ a / b + 'q' }`;", kJs, true},  // division look-ahead in a substitution
      {"t = `${ /'/.test(s) }`;", kJs, false},
      // Comments.
      {"/* a\n b */", kJs, true},
      {"// a\nb", kJs, false},
      {"/* a */\nb", kJs, false},
      {"/*\n", kJs, false},   // i + 3 not below n: nothing inspected
      {"/* \n", kJs, false},  // the last character is never inspected
      {"/* \nx", kJs, true},
      // Divisions and regular expressions.
      {"x = a / b; y = 'q';", kJs, true},
      {"x = a / b;\ny = 'q';", kJs, false},
      {"x = /[']/.test(s);", kJs, false},
      {"return /a/g.test(s)", kJs, false},
      {"obj.return /a/ + '", kJs, true},
      {"typeof /'/", kJs, false},
      {"x = a++ / 2 + '", kJs, true},    // "++" keeps regex-allowed false
      {"x = (a) / 2 + '", kJs, true},
      {"x = +/'/.source", kJs, false},
      {"a.#return /'/", kJs, true},     // "#" keeps after-dot: #return is a property
      {"1.5 / 2 + '", kJs, true},
      {"x = a\n/ 'q'", kJs, true},
      {"x = a / b\xE2\x80\xA8'q'", kJs, false},
      {"/", kJs, false},
      // CSS.
      {"a { content: 'x\\\ny'; }", kCss, true},
      {"a { content: 'x\ny'; }", kCss, true},
      {"a { content: 'x'; }\n/* c */", kCss, false},
      {"/* a\nb */", kCss, true},
      {"a { b: c\\\n}", kCss, true},
      {"a { content: `x\ny`; }", kCss, false},
      {"a { content: 'x\xE2\x80\xA8y'; }", kCss, false},
  };
  for (const ScanCase& c : cases) {
    EXPECT_EQ(scan_reframing_hazards(c.text, c.language), c.hazard) << c.text;
  }
}

TEST(EmbeddedScan, RegexAllowedKeywords) {
  for (std::string_view word : {"in", "new", "case", "else", "void", "throw", "delete", "return", "typeof",
                                "instanceof"}) {
    EXPECT_FALSE(scan_reframing_hazards(std::string(word) + " /'/", kJs)) << word;
    EXPECT_TRUE(scan_reframing_hazards("x." + std::string(word) + " /'/", kJs)) << word;
  }
  EXPECT_TRUE(scan_reframing_hazards("yield /'/", kJs));
}

TEST(EmbeddedScan, DivisionLookAheadIsLinear) {
  // A long minified line of divisions is read once, not once per "/".
  std::string line = "x=a";
  for (int k = 0; k < 200000; ++k) line += "/b";
  EXPECT_FALSE(scan_reframing_hazards(line, kJs));
  EXPECT_TRUE(scan_reframing_hazards(line + "+'", kJs));
}

TEST(EmbeddedScan, DoubleEscapedScriptData) {
  const std::pair<std::string_view, bool> cases[] = {
      {"<!--<script>", true},
      {"<!--<script\n", true},
      {"<!--<SCRIPT/", true},
      {"<!--<script>-->", false},
      {"<!--<script></script>", false},  // escaped again, then closed
      {"<!--<scripts>", false},
      {"<!-<script>", false},
      {"<!--<script>--!>", true},
      {"if (a<!--<script>b) {}", true},
      {"x = '<!--'; y = '<script>';", true},  // the browser does not read strings
      {"a < b && c > d", false},
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(ends_double_escaped(text), expected) << text;
}

TEST(EmbeddedScan, Reindentation) {
  EXPECT_EQ(reindent_body("a();\n\nb();", "", "\n"), "\n  a();\n  \n  b();\n");
  EXPECT_EQ(reindent_body("a", "    ", "\r\n"), "\r\n      a\r\n    ");
  // A line indented with tabs keeps them, the body two spaces deeper.
  EXPECT_EQ(reindent_body("a\nb", "\t\t", "\n"), "\n\t\t  a\n\t\t  b\n\t\t");
  EXPECT_EQ(reindent_body("a", "\t ", "\n"), "\n\t   a\n\t ");
  EXPECT_EQ(reindent_body("", "    ", "\n"), "");
}

// Asked in text order over a text that grows at its end, as a composed
// text does: CR, LF and CRLF end lines, a tab counts one, a line blank up
// to the point asked counts up to it.
TEST(EmbeddedScan, LineIndentations) {
  std::string text = "  <a>\r\n\t <b>";
  LineIndentations lines(text);
  EXPECT_EQ(lines.at(2), 2u);
  EXPECT_EQ(lines.at(4), 2u);
  EXPECT_EQ(lines.at(9), 2u);
  EXPECT_EQ(lines.line_start(), 7u);
  text += "<c>\r   ";
  lines.extend(text);
  EXPECT_EQ(lines.at(12), 2u);
  EXPECT_EQ(lines.at(text.size()), 3u);
  EXPECT_EQ(lines.line_start(), 16u);
  text += "<d>";
  lines.extend(text);
  EXPECT_EQ(lines.at(19), 3u);
  EXPECT_EQ(lines.at(2), 2u);  // asked before the last: read again
}

// Plans made by hand: a composed text that does not verify is refused; one
// that the formatter lays out otherwise finishes as laid out, the body
// re-indented for where its element then stands (a plan from `prepare` is
// formatted, so there only what a body's move changes is laid out anew).
TEST(EmbeddedFinish, ComposedTextIsVerified) {
  const auto plan_of = [](std::string text, uint64_t start, uint64_t end) {
    EmbeddedRequest request{"script-body-0", text.substr(start, end - start), "a", "\n", start, end, 2,
                            EmbeddedLanguage::JavaScript, EmbeddedContext::Script};
    return EmbeddedFormatPlan{"sha256:x", std::move(text), {request}, {}};
  };
  const std::vector<EmbeddedReplyInput> replies = {{"formatted", "sha256:x", "script-body-0", "b()", {}, {}}};

  auto moved = finish_embedded_format(plan_of("<div>   <script>a</script></div>", 16, 17), replies);
  ASSERT_TRUE(moved.ok()) << moved.error().message;
  EXPECT_EQ(moved.value().composed, "<div>\n  <script>\n    b()\n  </script>\n</div>");

  auto broken = finish_embedded_format(plan_of("<div><script>a</script>", 13, 14), replies);
  ASSERT_FALSE(broken.ok());
  EXPECT_EQ(broken.error().kind, FormatErrorKind::ProviderInvalid);
  EXPECT_TRUE(broken.error().message.starts_with("composed embedded output failed Zarvo validation: Parse error"))
      << broken.error().message;
  EXPECT_TRUE(broken.error().range.has_value());
  EXPECT_FALSE(broken.error().diagnostic.has_value());

  auto overlapping = plan_of("<script>a</script>", 8, 9);
  overlapping.requests.push_back(overlapping.requests[0]);
  overlapping.requests[1].region_id = "script-body-1";
  auto overlap = finish_embedded_format(
      overlapping, {replies[0], {"formatted", "sha256:x", "script-body-1", "c()", {}, {}}});
  ASSERT_FALSE(overlap.ok());
  EXPECT_EQ(overlap.error().message, "embedded replacement ranges overlap");
}

}  // namespace
}  // namespace zarvo::template_formatter
