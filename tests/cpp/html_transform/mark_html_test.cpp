// Tests of mark_html: the splice at depth 0, the placeholder split, raw-text
// elements, argument checks and large inputs.
#include "html_transform/mark_html.hpp"

#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

namespace zarvo::html_transform {
namespace {

using PlaceholderTuple = std::tuple<std::string, std::string, bool>;

// Owned copies of what mark_html returned, because that result is destroyed when mark() returns. A
// placeholder tuple holds the id, the placeholder's HTML as written out, and whether root
// attributes were added to it.
struct Marked {
  std::vector<std::string> segments;
  std::vector<PlaceholderTuple> placeholders;
  std::string joined;
};

Marked mark(std::string_view html, std::vector<std::string_view> roots, std::string_view placeholder_attr = "c-render-id") {
  auto result = mark_html(html, roots, placeholder_attr);
  EXPECT_TRUE(result.ok());
  const MarkResult& marked = result.value();
  Marked out;
  // Segments and placeholders alternate, beginning and ending with a segment. Where two
  // placeholders touch, or one stands at either end of the input, the segment there is empty
  // rather than left out.
  EXPECT_EQ(marked.segments.size(), marked.placeholders.size() + 1);
  for (std::size_t i = 0; i < marked.segments.size(); ++i) {
    out.segments.emplace_back(marked.segment(i));
    out.joined += marked.segment(i);
    // The last segment has no placeholder after it, so this index must be checked before use.
    if (i < marked.placeholders.size()) {
      out.placeholders.emplace_back(marked.placeholders[i].id, std::string(marked.placeholder_html(i)),
                                    !marked.placeholders[i].added_attributes.empty());
      out.joined += marked.placeholder_html(i);
    }
  }
  // The spans tile the buffer in order.
  EXPECT_EQ(out.joined, marked.text);
  return out;
}

TEST(HtmlTransformMark, EmptyInputGivesOneEmptySegment) {
  // With no placeholders the rule of one more segment than placeholders still asks for one
  // segment, even for empty input.
  const Marked m = mark("", {"a"});
  EXPECT_EQ(m.segments, std::vector<std::string>{""});
  EXPECT_TRUE(m.placeholders.empty());
}

TEST(HtmlTransformMark, PlaceholderInsideRootElement) {
  // The template sits inside the div, at depth 1, so it is copied byte for byte and its flag is
  // false. The div itself is at depth 0 and gets the attribute.
  const Marked m = mark("<div><template c-render-id='c2'></template></div>", {"data-cid-c1"});
  EXPECT_EQ(m.segments, (std::vector<std::string>{"<div data-cid-c1=\"\">", "</div>"}));
  EXPECT_EQ(m.placeholders, (std::vector<PlaceholderTuple>{{"c2", "<template c-render-id='c2'></template>", false}}));
}

TEST(HtmlTransformMark, PlaceholderAtRootGetsSpliceAndRootAttributes) {
  // Both templates stand at depth 0, so each gets "a" and "b" after its last attribute, in the
  // order given. The blank and line feed inside the second do not stop it from being a
  // placeholder.
  const Marked m = mark("<template c-render-id=\"x\"></template><p>a</p><template c-render-id=y> \n</template >",
                        {"a", "b"});
  EXPECT_EQ(m.segments, (std::vector<std::string>{"", "<p a=\"\" b=\"\">a</p>", ""}));
  EXPECT_EQ(m.placeholders,
            (std::vector<PlaceholderTuple>{{"x", "<template c-render-id=\"x\" a=\"\" b=\"\"></template>", true},
                                           {"y", "<template c-render-id=y a=\"\" b=\"\"> \n</template >", true}}));
}

TEST(HtmlTransformMark, SpliceLandsAfterNameOrLastAttribute) {
  struct Case {
    std::string_view input;
    std::string_view expected;
  };
  // A start tag is spliced when the depth is 0 and then raises the depth unless it is void or
  // self-closed; an end tag lowers it. In "<DIV><span></span></DIV><i></i>" the DIV is spliced at
  // 0, the span at 1 is not, and the i is again at 0. The splice goes directly after the name or
  // last attribute, before blanks and "/": "<div >" becomes "<div a=\"\" >", whereas
  // transform_html adds after the blanks.
  const Case cases[] = {
      {"<br><p>x</p>", "<br a=\"\"><p a=\"\">x</p>"},
      {"<img src='x'/><p></p>", "<img src='x' a=\"\"/><p a=\"\"></p>"},
      {"<div >", "<div a=\"\" >"},
      {"<a x = \"1\" >", "<a x = \"1\" a=\"\" >"},
      {"<input disabled><P></P>", "<input disabled a=\"\"><P a=\"\"></P>"},
      {"<br/ ><p></p>", "<br a=\"\"/ ><p a=\"\"></p>"},
      // The "/" belongs to the unquoted value, so the div stays open.
      {"<div class=a/><p></p>", "<div class=a/ a=\"\"><p></p>"},
      // A ">" inside a quoted value does not end the tag.
      {"<a title=\"x>y\">t</a><b></b>", "<a title=\"x>y\" a=\"\">t</a><b a=\"\"></b>"},
      {"<DIV><span></span></DIV><i></i>", "<DIV a=\"\"><span></span></DIV><i a=\"\"></i>"},
      {"a < b", "a < b"},
      {"<<div>", "<<div a=\"\">"},
      {"x<", "x<"},
      {"<!-- <div> --><div></div>", "<!-- <div> --><div a=\"\"></div>"},
      {"<!DOCTYPE html><html></html>", "<!DOCTYPE html><html a=\"\"></html>"},
      {"<?xml version=\"1.0\"?><r/>", "<?xml version=\"1.0\"?><r a=\"\"/>"},
      {"<![CDATA[<div>]]><b></b>", "<![CDATA[<div>]]><b a=\"\"></b>"},
      // Unclosed constructs run to the end of the input; nothing fails.
      {"<!-- open <div>", "<!-- open <div>"},
      {"<![CDATA[ <div>", "<![CDATA[ <div>"},
      {"<div class=\"x", "<div class=\"x a=\"\""},
      {"<div", "<div a=\"\""},
      {"</div", "</div"},
      // A stray end tag never takes the depth below zero.
      {"</span><div></div>", "</span><div a=\"\"></div>"},
      {"<b></b></b></b><div></div>", "<b a=\"\"></b></b></b><div a=\"\"></div>"},
      // A `</p>` with no paragraph in scope is one to a browser.
      {"<i></i></p><div></div>", "<i a=\"\"></i><p a=\"\"></p><div a=\"\"></div>"},
      // Before the page's body a browser drops it.
      {"</p><div></div>", "<p a=\"\"></p><div a=\"\"></div>"},
      {"<p></p></p></P><div></div>", "<p a=\"\"></p><p a=\"\"></p><P a=\"\"></P><div a=\"\"></div>"},
      // Void end tags do not change the depth.
      {"<p><br></br></p><i></i>", "<p a=\"\"><br></br></p><i a=\"\"></i>"},
      // An empty unquoted value would take the splice as its value: it is
      // written "" first.
      {"<p x=><b></b></p><i x = ></i>", "<p x=\"\" a=\"\"><b></b></p><i x = \"\" a=\"\"></i>"},
      {"<img src=x.png>", "<img src=x.png a=\"\">"},
      // An end tag ends at the ">" a start tag would end at; "</" without a
      // letter is a comment up to the first ">", and leaves the depth alone.
      {"<p></p x=\"><b>\"><i></i>", "<p a=\"\"></p x=\"><b>\"><i a=\"\"></i>"},
      {"<p></p x='>", "<p a=\"\"></p x='>"},
      {"<p></ p x='>'><i></i>", "<p a=\"\"></ p x='>'><i></i>"},
  };
  for (const Case& c : cases) {
    const Marked m = mark(c.input, {"a"});
    // Comparing the joined text checks the splice alone, apart from how the output is cut into
    // segments.
    EXPECT_EQ(m.joined, c.expected) << c.input;
    EXPECT_TRUE(m.placeholders.empty()) << c.input;
  }
}

TEST(HtmlTransformMark, NoRootAttributesLeavesInputUnchanged) {
  const std::string_view input = "<div><p class=x>a<br/></p></div><template c-render-id=q></template>";
  // Without root attributes the bytes come back unchanged even though the template at the end is
  // still cut out as a placeholder: joining puts it back in place.
  EXPECT_EQ(mark(input, {}).joined, input);
}

TEST(HtmlTransformMark, RawTextElementsAreCopiedUnscanned) {
  // The template in the script's string is text, so it is no placeholder, and the "<p>" in the
  // textarea does not raise the depth. "<STYLE>" is ended by "</style >", so names match in any
  // letter case. Each element returns to depth 0, which is why the next one gets the attribute.
  const Marked m = mark(
      "<script>if (a < b) x = \"<template c-render-id='z'></template>\";</script><div></div>"
      "<STYLE>p > a { }</style ><textarea><p></textarea><title>a<b</title x><i></i>",
      {"a"});
  EXPECT_EQ(m.joined,
            "<script a=\"\">if (a < b) x = \"<template c-render-id='z'></template>\";</script><div a=\"\"></div>"
            "<STYLE a=\"\">p > a { }</style ><textarea a=\"\"><p></textarea><title a=\"\">a<b</title x><i a=\"\"></i>");
  EXPECT_TRUE(m.placeholders.empty());
}

TEST(HtmlTransformMark, RawTextWithoutEndTagRunsToTheEnd) {
  // "</scripts>" is a longer name and does not end the script, so the b and the div are text and
  // stay without the attribute.
  EXPECT_EQ(mark("<script>a<b><div></scripts>", {"a"}).joined, "<script a=\"\">a<b><div></scripts>");
  EXPECT_EQ(mark("<script>x</script", {"a"}).joined, "<script a=\"\">x</script");
}

TEST(HtmlTransformMark, SelfClosedScriptStillStartsRawText) {
  // HTML ignores the "/" on a script tag, so the content up to "</script>" is text and its "<div>"
  // is not a tag. If the "/" closed the element, that div would be spliced.
  EXPECT_EQ(mark("<script/>var s = \"<div>\";</script><p></p>", {"a"}).joined,
            "<script a=\"\"/>var s = \"<div>\";</script><p a=\"\"></p>");
}

TEST(HtmlTransformMark, PlaceholderEndTagIsReadAsAnyEndTag) {
  // The end tag may carry a stray attribute, a "/" or a quoted ">". In the last input the tag ends
  // at the second ">", not at the one between the quotes.
  for (std::string_view input : {"<template c-render-id=c></template x>", "<template c-render-id=c></template/>",
                                 "<template c-render-id=c> </TEMPLATE\ta='>'>"}) {
    const Marked m = mark(input, {"a"});
    // ASSERT rather than EXPECT, since the next check reads element 0.
    ASSERT_EQ(m.placeholders.size(), 1u) << input;
    // The splice ' a=""' is 5 bytes long. A placeholder of the input's size plus 5 therefore
    // covers the whole input, including everything in its end tag.
    EXPECT_EQ(std::get<1>(m.placeholders[0]).size(), input.size() + 5) << input;
    EXPECT_EQ(m.segments, (std::vector<std::string>{"", ""})) << input;
  }
}

TEST(HtmlTransformMark, CommentHidesPlaceholder) {
  const Marked m = mark("<!-- <template c-render-id=c></template> -->", {"a"});
  EXPECT_TRUE(m.placeholders.empty());
  EXPECT_EQ(m.joined, "<!-- <template c-render-id=c></template> -->");
}

TEST(HtmlTransformMark, WhatIsNotAPlaceholder) {
  // Each input misses one condition: the template must not be self-closed, may hold nothing but
  // blanks, must be ended by its own full name, and must carry the attribute. Even an empty
  // comment inside counts as content.
  const std::string_view inputs[] = {
      "<template c-render-id='c2'/>",
      "<template c-render-id='c2'>x</template>",
      "<template c-render-id='c2'><!----></template>",
      "<template c-render-id='c2'></template-x>",
      "<template c-render-id='c2'></templates>",
      "<template data-x='c2'></template>",
      "<templates c-render-id='c2'></templates>",
      "<template c-render-id='c2'>",
  };
  for (std::string_view input : inputs) {
    EXPECT_TRUE(mark(input, {}).placeholders.empty()) << input;
  }
}

TEST(HtmlTransformMark, PlaceholderAttributeNameIgnoresCaseAndFirstOccurrenceWins) {
  // The attribute name passed in is lower case, so this match shows that letter case is ignored
  // for both the tag and the attribute.
  Marked m = mark("<TEMPLATE C-Render-Id=\"q\"></TEMPLATE>", {});
  ASSERT_EQ(m.placeholders.size(), 1u);
  EXPECT_EQ(std::get<0>(m.placeholders[0]), "q");

  // Of two attributes with one name a browser keeps the first, so the id is "a".
  m = mark("<template c-render-id=\"a\" c-render-id='b'></template>", {});
  ASSERT_EQ(m.placeholders.size(), 1u);
  EXPECT_EQ(std::get<0>(m.placeholders[0]), "a");

  // The id is the value a browser decodes.
  m = mark("<template C-RENDER-ID='b&amp;&lt&#x41;&ampx'></template>", {});
  ASSERT_EQ(m.placeholders.size(), 1u);
  // "&amp;" gives "&", "&lt" is decoded without its semicolon because "&" follows it, and "&#x41;"
  // gives "A". "&ampx" stays as written, since a letter runs on from the name.
  EXPECT_EQ(std::get<0>(m.placeholders[0]), "b&<A&ampx");

  // An attribute without a value still marks a placeholder; its id is the empty string.
  m = mark("<template c-render-id></template>", {});
  ASSERT_EQ(m.placeholders.size(), 1u);
  EXPECT_EQ(std::get<0>(m.placeholders[0]), "");
}

TEST(HtmlTransformMark, PlaceholderDoesNotChangeDepth) {
  // A placeholder is taken whole, start tag and end tag together. The div after the first one is
  // therefore still at depth 0, and the i after "</div>" is back at 0; both get "r", while the
  // second template, inside the div, does not.
  const Marked m = mark("<template c-render-id=1></template><div><template c-render-id=2></template></div><i></i>", {"r"});
  EXPECT_EQ(m.segments, (std::vector<std::string>{"", "<div r=\"\">", "</div><i r=\"\"></i>"}));
  EXPECT_EQ(m.placeholders, (std::vector<PlaceholderTuple>{{"1", "<template c-render-id=1 r=\"\"></template>", true},
                                                           {"2", "<template c-render-id=2></template>", false}}));
}

TEST(HtmlTransformMark, RefusesBadAttributeNames) {
  struct Case {
    std::string_view name;
    std::string_view reason;
  };
  // Names are written into tags as they are, so a byte that could end the name or the tag is
  // refused. The second row holds both a blank and a "="; the blank comes first and is the reason
  // given.
  const Case cases[] = {
      {"", "it is empty"},
      {"x onload=alert(1) y", "it contains a blank"},
      {"a\tb", "it contains a blank"},
      {"a\"", "it contains a quotation mark"},
      {"a'", "it contains an apostrophe"},
      {"<a", "it contains '<'"},
      {"a>", "it contains '>'"},
      {"a/b", "it contains '/'"},
      {"a=b", "it contains '='"},
      {"a\x0b", "it contains a control character"},
      {"a\x7f", "it contains a control character"},
      {"a\xc2\x85", "it contains a control character"},
  };
  for (const Case& c : cases) {
    // The valid name in front puts the bad one at index 1, so the message's "item 1" shows that
    // items are counted from 0.
    const std::vector<std::string_view> names = {"ok", c.name};
    auto result = mark_html("<div>", names, "c-render-id");
    ASSERT_FALSE(result.ok()) << c.name;
    EXPECT_EQ(result.error().message(),
              "argument 'root_attributes': item 1 is not a valid attribute name: " + std::string(c.reason));
  }
  // The placeholder name is a single argument, so its message has no item number. The reasons are
  // the same as for the list.
  for (const Case& c : cases) {
    auto result = mark_html("<div>", {}, c.name);
    ASSERT_FALSE(result.ok()) << c.name;
    EXPECT_EQ(result.error().message(),
              "argument 'placeholder_attr': not a valid attribute name: " + std::string(c.reason));
  }
  // Bytes beyond ASCII are allowed. U+00A0 at the end of the last name counts as neither a blank
  // nor a control character, while U+0085 is refused above.
  const std::vector<std::string_view> fine = {"data-ä", "x:y", "@click.prevent", "a-\xc2\xa0"};
  EXPECT_TRUE(mark_html("<div>", fine, "c").ok());
  EXPECT_TRUE(mark_html("<div>", {}, "data-ä").ok());
}

TEST(HtmlTransformMark, LargeInputs) {
  // 100,000 placeholders at depth 0.
  std::string many;
  // The "<b>" after each template keeps the segments from being empty. Every template and every b
  // is at depth 0, so each of them is spliced.
  for (int i = 0; i < 100000; ++i) {
    many += "<template c-render-id=\"" + std::to_string(i) + "\"></template><b>t</b>";
  }
  auto result = mark_html(many, std::vector<std::string_view>{"r"}, "c-render-id");
  ASSERT_TRUE(result.ok());
  const MarkResult& marked = result.value();
  ASSERT_EQ(marked.placeholders.size(), 100000u);
  EXPECT_EQ(marked.placeholders[99999].id, "99999");
  EXPECT_EQ(marked.placeholder_html(5), "<template c-render-id=\"5\" r=\"\"></template>");
  // With 100,000 placeholders, index 100000 is the last segment: the "<b>" after the final
  // template.
  EXPECT_EQ(marked.segment(100000), "<b r=\"\">t</b>");

  // 200,000 nested divs: only the outermost is spliced.
  std::string nested;
  for (int i = 0; i < 200000; ++i) nested += "<div>";
  for (int i = 0; i < 200000; ++i) nested += "</div>";
  nested += "<p></p>";
  const Marked m = mark(nested, {"r"});
  // Two splices of 5 bytes each, one on the outermost div and one on the p. The p gets its splice
  // only if 200,000 end tags bring the depth back to exactly 0.
  EXPECT_EQ(m.joined.size(), nested.size() + 10);
  EXPECT_TRUE(m.joined.starts_with("<div r=\"\"><div><div>"));
  EXPECT_TRUE(m.joined.ends_with("</div><p r=\"\"></p>"));

  // 100,000 attributes on one tag: the splice goes after the last one.
  std::string wide = "<div";
  for (int i = 0; i < 100000; ++i) wide += " a" + std::to_string(i);
  wide += " c-render-id=\"z\">";
  // The expected text drops the final ">" and puts the splice there. The tag is a div, so its
  // c-render-id attribute does not make it a placeholder.
  EXPECT_EQ(mark(wide, {"r"}).joined, wide.substr(0, wide.size() - 1) + " r=\"\">");

  // An unclosed script before 1 MB of markup copies everything unscanned.
  std::string script = "<script>";
  while (script.size() < (1u << 20)) script += "<div><template c-render-id=a></template></div>";
  // The script is never closed, so the templates in it are text: no placeholders are found, and
  // the one splice is on the script tag itself.
  const Marked s = mark(script, {"r"});
  EXPECT_TRUE(s.placeholders.empty());
  // substr(8) skips the 8 bytes of "<script>", which the expected text writes again with the
  // attribute added.
  EXPECT_EQ(s.joined, "<script r=\"\">" + script.substr(8));
}

}  // namespace
}  // namespace zarvo::html_transform
