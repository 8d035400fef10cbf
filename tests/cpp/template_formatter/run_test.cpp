// Whole runs: line breaks, tag layouts and suppression as output text.
#include <gtest/gtest.h>

#include "formatter_test_support.hpp"

namespace zarvo::template_formatter {
namespace {

using testing::run;

struct RunCase {
  std::string input;
  std::string output;
};

void expect_runs(const std::vector<RunCase>& cases) {
  for (const RunCase& c : cases) EXPECT_EQ(run(c.input), c.output) << c.input;
}

std::string repeat(char c, size_t n) { return std::string(n, c); }

TEST(TemplateFormatterRun, TagLayouts) {
  // One item: width = item + 12 with the "<div", ">" and "</div>" of an
  // empty body.
  const std::string at_100 = "<div data-x=\"" + repeat('a', 79) + "\"></div>";
  const std::string at_101 = "<div data-x=\"" + repeat('a', 80) + "\"></div>";
  const std::string long_one = "data-x=\"" + repeat('a', 80) + "\"";
  const std::string item_51 = "b=\"" + repeat('x', 47) + "\"";
  const std::string item_50 = "b=\"" + repeat('x', 46) + "\"";
  expect_runs({
      {at_100, at_100},
      {at_101, "<div\n  " + long_one + "\n></div>"},
      // With a body the end tag does not count, but what follows the tag on
      // its line does: broken where that then fits after the closing ">",
      // kept where it does not fit there either.
      {"<div " + long_one + ">x</div>", "<div\n  " + long_one + "\n>x</div>"},
      {"<div " + long_one + ">" + repeat('t', 100) + "</div>", "<div " + long_one + ">" + repeat('t', 100) + "</div>"},
      {"<p a=\"x\" " + item_51 + ">y</p>", "<p\n  a=\"x\"\n  " + item_51 + "\n>y</p>"},
      {"<p a=\"x\" " + item_50 + ">y</p>", "<p a=\"x\" " + item_50 + ">y</p>"},
      {"<p title=\"a\nb\" id=\"c\">y</p>", "<p\n  title=\"a\nb\"\n  id=\"c\"\n>y</p>"},
      {"<div   ></div><br   />", "<div></div><br/>"},
      {"<p   class = \"a\"\n   id=\"b\"  >x</p>", "<p class=\"a\" id=\"b\">x</p>"},
      {"<input\n  disabled\n  value = \"v\"/>", "<input disabled value=\"v\"/>"},
      // An unquoted value keeps a space before "/>", which it would absorb.
      {"<img src=a.png   />", "<img src=a.png />"},
      {"<my-x a=b\n/>", "<my-x a=b />"},
      // A broken tag keeps its column; "\r" is the document's newline.
      {"<div>\r  <p a=\"x\" " + item_51 + ">y</p></div>",
       "<div>\r  <p\r    a=\"x\"\r    " + item_51 + "\r  >y</p>\r</div>"},
  });
}

TEST(TemplateFormatterRun, LineBreaks) {
  expect_runs({
      {"<div>  <p>a</p>  <p>b</p>  </div>", "<div>\n  <p>a</p>\n  <p>b</p>\n</div>"},
      {"<div><p>a</p><p>b</p></div>", "<div>\n  <p>a</p>\n  <p>b</p>\n</div>"},
      {"<div>\r\n<p>a</p><p>b</p></div>", "<div>\r\n  <p>a</p>\r\n  <p>b</p>\r\n</div>"},
      {"<div>\r<p>a</p><p>b</p></div>", "<div>\r  <p>a</p>\r  <p>b</p>\r</div>"},
      // Blank lines between block elements go.
      {"<div>\n<p>a</p>\n\n\n<p>b</p></div>", "<div>\n  <p>a</p>\n  <p>b</p>\n</div>"},
      {"<div>text <b>x</b></div>", "<div>text <b>x</b></div>"},
      {"<div> <c-if cond=\"a\"> <p>x</p> </c-if> </div>", "<div> <c-if cond=\"a\"> <p>x</p> </c-if> </div>"},
      {"<div> <c-if cond=\"a\"> <p>x</p> </c-if> <c-else> <p>y</p> </c-else> </div>",
       "<div>\n  <c-if cond=\"a\">\n    <p>x</p>\n  </c-if>\n  <c-else>\n    <p>y</p>\n  </c-else>\n</div>"},
      {"<ul><c-for each=\"i in items\"><li>x</li></c-for><c-empty><li>none</li></c-empty></ul>",
       "<ul>\n  <c-for each=\"i in items\">\n    <li>x</li>\n  </c-for>\n  <c-empty>\n    <li>none</li>\n  "
       "</c-empty>\n</ul>"},
      {"<ul><c-for each=\"i in items\"><li>x</li></c-for></ul>",
       "<ul><c-for each=\"i in items\"><li>x</li></c-for></ul>"},
      {"<div> <c-if cond=\"a\"><p>x</p></c-if> <c-else /> </div>",
       "<div> <c-if cond=\"a\"><p>x</p></c-if> <c-else/> </div>"},
      {"<div><p c-if=\"a\">x</p><p c-else>y</p></div>", "<div>\n  <p c-if=\"a\">x</p>\n  <p c-else>y</p>\n</div>"},
      {"<div><p c-if=\"a\">x</p></div>", "<div><p c-if=\"a\">x</p></div>"},
      // The edges of a document: whitespace before the first item goes,
      // whitespace after the last becomes one line ending if it holds one.
      {"  <div></div>  ", "<div></div>"},
      {"<div></div>\n\n", "<div></div>\n"},
      {"<div></div>", "<div></div>"},
      {"\r\n\t<div><p>x</p></div> \r\n \r\n", "<div>\r\n  <p>x</p>\r\n</div>\r\n"},
      {" \n ", "\n"},
      {"  {# c #}\n<div></div>", "{# c #}\n<div></div>"},
      // A block body of whitespace across lines: its end tag at its start
      // tag's column. Inline and verbatim bodies keep theirs.
      {"<main>\n<div id=\"root\">\n\n</div>\n</main>", "<main>\n  <div id=\"root\">\n  </div>\n</main>"},
      {"<div> </div><span>\n</span><pre>\n </pre>", "<div> </div><span>\n</span><pre>\n </pre>"},
      {"text  <div></div>", "text  <div></div>"},
      {"<!DOCTYPE html> <html></html>", "<!DOCTYPE html>\n<html></html>"},
      {"<div><!DOCTYPE html> <p>x</p></div>", "<div><!DOCTYPE html> <p>x</p></div>"},
      {"<select> <option>a</option> </select>", "<select>\n  <option>a</option>\n</select>"},
      {"<span> <option>a</option> </span>", "<span> <option>a</option> </span>"},
      {"<pre> <p>a</p> </pre><textarea> <p>a</p> </textarea>",
       "<pre> <p>a</p> </pre><textarea> <p>a</p> </textarea>"},
      {"<div><pre> <div>a</div> <div>b</div> </pre></div>", "<div>\n  <pre> <div>a</div> <div>b</div> </pre>\n</div>"},
      {"<div>\t<!-- a -->\f<p>x</p></div>", "<div>\n  <!-- a -->\n  <p>x</p>\n</div>"},
      // A comment after an element moves to its own line.
      {"<p>a</p> {# note #}", "<p>a</p>\n{# note #}"},
  });
}

TEST(TemplateFormatterRun, NestedTemplates) {
  expect_runs({
      {"<div c-x=\"  <><b>x</b></>  \"></div>", "<div c-x=\"  <><b>x</b></>  \"></div>"},
      {"<div c-x=\"<>  <p>x</p>  </>\"></div>", "<div\n  c-x=\"<>\n    <p>x</p>\n  </>\"\n></div>"},
      // The wrapper is found as the parser finds it, past Unicode spaces.
      {"<div c-z=\"\xE3\x80\x80<>{{ a }}</>\xC2\xA0\"></div>", "<div c-z=\"\xE3\x80\x80<>{{ a }}</>\xC2\xA0\"></div>"},
      // The parser lists no attribute comments of a void element, and no tag
      // comments of c-raw; the formatter still places them.
      {"<br c-note=\"<>{# n #}<b>x</b></>\">", "<br c-note=\"<>{# n #}<b>x</b></>\">"},
      {"<c-raw  {# x #}>{{ x }}</c-raw {# y #}>", "<c-raw {# x #}>{{ x }}</c-raw {# y #}>"},
      {"<my-card c-body=\"<div><p>x</p></div>\"></my-card>",
       "<my-card\n  c-body=\"<div>\n    <p>x</p>\n  </div>\"\n></my-card>"},
  });
}

TEST(TemplateFormatterRun, Suppression) {
  expect_runs({
      {"<div>\n  {# fmt: off #}\n  <p   class=\"x\"  >  a</p>\n  {# fmt: on #}\n  <p   class=\"y\">b</p>\n</div>",
       "<div>\n  {# fmt: off #}\n  <p   class=\"x\"  >  a</p>\n  {# fmt: on #}\n  <p class=\"y\">b</p>\n</div>"},
      {"<div>{# fmt: off #}<p   a=\"1\">x</p><p>y</p></div ><p   b=\"2\">z</p>",
       "<div>\n  {# fmt: off #}<p   a=\"1\">x</p><p>y</p></div >\n<p b=\"2\">z</p>"},
      {"<div> {# fmt: skip #}<p   a=\"1\">x</p> <p   b=\"2\">y</p></div>",
       "<div>\n  {# fmt: skip #}<p   a=\"1\">x</p>\n  <p b=\"2\">y</p>\n</div>"},
      {"<div {# fmt: skip #} class = \"a   b\"   id = \"c\"></div>",
       "<div {# fmt: skip #} class = \"a   b\" id=\"c\"></div>"},
      {"<div {# fmt: off #} class = \"a\"  {# fmt: on #}  id = \"c\"></div>",
       "<div {# fmt: off #} class = \"a\"  {# fmt: on #} id=\"c\"></div>"},
      // The state flows into the body and end tag, not to the siblings; a
      // start tag's own directive stays in the tag.
      {"<section>{# fmt: off #}<div>  <p>a</p></div></section  ><div>  <p>a</p></div>",
       "<section>\n  {# fmt: off #}<div>  <p>a</p></div></section  >\n<div>\n  <p>a</p>\n</div>"},
      {"<section {# fmt: off #}><div>  <p>a</p></div></section  >",
       "<section {# fmt: off #}>\n  <div>\n    <p>a</p>\n  </div>\n</section  >"},
      {"{#fmt: off#}<p   a=\"1\">x</p>", "{#fmt: off#}<p   a=\"1\">x</p>"},
      {"{#   fmt: off\n#}<p   a=\"1\">x</p>", "{#   fmt: off\n#}<p   a=\"1\">x</p>"},
      {"{# FMT: OFF #}<p   a=\"1\">x</p>", "{# FMT: OFF #}\n<p a=\"1\">x</p>"},
      {"{# fmt:off #}<p   a=\"1\">x</p>", "{# fmt:off #}\n<p a=\"1\">x</p>"},
      {"<!-- fmt: off --><p   a=\"1\">x</p>", "<!-- fmt: off -->\n<p a=\"1\">x</p>"},
  });
}

TEST(TemplateFormatterRun, SuppressionErrors) {
  expect_runs({
      {"<p></p>{# fmt: on #}",
       "error: Suppression zarvo.format.suppression [7, 20) 'fmt: on' has no matching or inherited 'fmt: off' in "
       "this formatter scope"},
      {"{# fmt: off #}<div>{# fmt: off #}</div>",
       "error: Suppression zarvo.format.suppression [19, 33) nested 'fmt: off' directives are not allowed in an "
       "inherited disabled scope"},
      {"<div>{# fmt: skip #}</div>",
       "error: Suppression zarvo.format.suppression [5, 20) 'fmt: skip' must be followed by a node, expression, or "
       "rendered text"},
      {"<div>{# fmt: skip #}  \n </div>",
       "error: Suppression zarvo.format.suppression [5, 20) 'fmt: skip' must be followed by a node, expression, or "
       "rendered text"},
      {"<div class=\"a\" {# fmt: skip #}></div>",
       "error: Suppression zarvo.format.suppression [15, 30) 'fmt: skip' inside a start tag must be followed by an "
       "attribute"},
      {"<div></div {# fmt: skip #}>",
       "error: Suppression zarvo.format.suppression [11, 26) 'fmt: skip' inside an end tag has no formatting "
       "target"},
  });
}

TEST(TemplateFormatterRun, ParseFailureIsASyntaxError) {
  auto result = format_until_stable("<div>");
  ASSERT_FALSE(result.ok());
  const FormatError& error = result.error();
  EXPECT_EQ(error.kind, FormatErrorKind::Syntax);
  EXPECT_EQ(format_error_code(error.kind), "zarvo.format.syntax");
  ASSERT_TRUE(error.diagnostic.has_value());
  EXPECT_EQ(error.diagnostic->code, "zarvo.parse.syntax");
  EXPECT_EQ(error.message, error.diagnostic->message);
  EXPECT_TRUE(error.message.starts_with("Parse error: "));
  ASSERT_TRUE(error.range.has_value());
  EXPECT_EQ(error.range->start, *error.diagnostic->start_index);
  EXPECT_EQ(error.range->end, *error.diagnostic->end_index);
}

TEST(TemplateFormatterRun, CanonicalTextNeedsOnePass) {
  const std::string canonical = "<div>\n  <p class=\"a\">x</p>\n</div>\n";
  int passes = 0;
  RunOptions options;
  options.extra_edits = [&](std::string_view, std::vector<SourceEdit>& edits) {
    ++passes;
    EXPECT_TRUE(edits.empty());
  };
  auto result = format_until_stable(canonical, options);
  ASSERT_TRUE(result.ok());
  EXPECT_EQ(result.value().text, canonical);
  EXPECT_EQ(passes, 1);
}

// Pass-loop failures, reached through a test pass that adds its own edit.
TEST(TemplateFormatterRun, PassLoopFailures) {
  struct Case {
    const char* inserted;
    const char* message_start;
  };
  const Case cases[] = {
      // One tag layout: budget 1 + 2.
      {"x", "formatter did not converge after 3 passes"},
      {"<div>", "an intermediate formatter pass did not reparse: Parse error: "},
      {"{# fmt: on #}",
       "an intermediate formatter pass failed source validation: 'fmt: on' has no matching or inherited 'fmt: off' "
       "in this formatter scope"},
  };
  for (const Case& c : cases) {
    RunOptions options;
    options.extra_edits = [&](std::string_view text, std::vector<SourceEdit>& edits) {
      edits.push_back({c.inserted, text.size(), text.size()});
    };
    auto result = format_until_stable("<p></p>", options);
    ASSERT_FALSE(result.ok()) << c.inserted;
    EXPECT_EQ(result.error().kind, FormatErrorKind::Invariant);
    EXPECT_FALSE(result.error().range.has_value());
    EXPECT_FALSE(result.error().diagnostic.has_value());
    EXPECT_TRUE(result.error().message.starts_with(c.message_start)) << result.error().message;
  }
}

TEST(TemplateFormatterRun, ResultPlanIsTheFirstPassPlan) {
  auto result = format_until_stable("<div><p>a</p></div>");
  ASSERT_TRUE(result.ok());
  EXPECT_EQ(result.value().plan.line_breaks.size(), 2u);
  EXPECT_EQ(result.value().plan.line_breaks[0].start, 5u);
}

}  // namespace
}  // namespace zarvo::template_formatter
