// Tests of transform_html: attribute placement, the writer's normalisations,
// raw-text elements, end-name checking, the tracked map, the nine reader
// error texts, argument checks and large inputs.
#include "html_transform/transform_html.hpp"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

namespace zarvo::html_transform {
namespace {

using Names = std::vector<std::string_view>;
using Tracked = std::vector<TrackedEntry>;

// An input and what comes of it: the output, or the name in a refusal.
struct Case {
  std::string_view input;
  std::string_view expected;
};

struct Call {
  Names roots;
  Names all;
  TransformOptions options;
};

TransformOutput transform_ok(std::string_view html, const Call& call = {}) {
  auto result = transform_html(html, call.roots, call.all, call.options);
  if (!result.ok()) {
    ADD_FAILURE() << "unexpected error for «" << html << "»: " << result.error().message();
    return {};
  }
  return std::move(result).value();
}

// The refusal's description, without the place that ends a markup error
// (ReaderErrorTexts checks that).
std::string transform_error(std::string_view html, const Call& call = {}) {
  auto result = transform_html(html, call.roots, call.all, call.options);
  if (result.ok()) {
    ADD_FAILURE() << "no error for «" << html << "»";
    return {};
  }
  std::string message = result.error().message();
  if (!result.error().is_argument_error()) {
    message.erase(message.rfind(" (line "));
  }
  return message;
}

TEST(HtmlTransformTransform, AddsRootAllAndTrackedAttributes) {
  const TransformOutput out = transform_ok("<div data-id='123'><p>Hello</p></div>",
                                           {{"data-root-id"}, {"data-v-123"}, {false, "data-id"}});
  EXPECT_EQ(out.html, "<div data-id='123' data-root-id=\"\" data-v-123=\"\"><p data-v-123=\"\">Hello</p></div>");
  EXPECT_EQ(out.tracked, (Tracked{{"123", {"data-root-id", "data-v-123"}}}));
}

TEST(HtmlTransformTransform, AttributePlacementAndNormalisations) {
  const Case cases[] = {
      // Added attributes go after the tag's trailing blanks, before ">" or "/>".
      {"<div >x</div>", "<div  a=\"\" v=\"\">x</div>"},
      {"<img src=x />", "<img src=x  a=\"\" v=\"\"/>"},
      {"<i/><b/>", "<i a=\"\" v=\"\"/><b a=\"\" v=\"\"/>"},
      // Void start tags are written self-closing; void end tags are dropped,
      // but for `</br>`, which browsers read as a line break.
      {"<br>", "<br a=\"\" v=\"\"/>"},
      {"<img></img><p></p>", "<img a=\"\" v=\"\"/><p a=\"\" v=\"\"></p>"},
      {"<br></br><p></p>", "<br a=\"\" v=\"\"/><br a=\"\" v=\"\"/><p a=\"\" v=\"\"></p>"},
      {"<p><BR></Br x='>'>x</p>", "<p a=\"\" v=\"\"><BR v=\"\"/><Br v=\"\"/>x</p>"},
      // An empty unquoted value is written "" before the added attributes.
      {"<p x=>t</p>", "<p x=\"\" a=\"\" v=\"\">t</p>"},
      {"<p x = >t</p>", "<p x = \"\" a=\"\" v=\"\">t</p>"},
      // Two roots both get the root attributes.
      {"<p>1</p><p>2</p>", "<p a=\"\" v=\"\">1</p><p a=\"\" v=\"\">2</p>"},
      // End tags are written "</" name ">".
      {"<div></div  \n>", "<div a=\"\" v=\"\"></div>"},
      {"<div></div foo=\"x\">", "<div a=\"\" v=\"\"></div>"},
      // A quoted ">" does not end an end tag.
      {"<div></div x=\"><p>\">t", "<div a=\"\" v=\"\"></div>t"},
      // The BOM is dropped; DOCTYPE is rewritten with one blank.
      {"\xEF\xBB\xBF<p></p>", "<p a=\"\" v=\"\"></p>"},
      {"<!doctype   html ><p></p>", "<!DOCTYPE html ><p a=\"\" v=\"\"></p>"},
      // Everything else passes through byte for byte.
      {"a & b &amp; &#x3C; &nope", "a & b &amp; &#x3C; &nope"},
      {"a < b > c, x<1, y <= z, <", "a < b > c, x<1, y <= z, <"},
      {"< div>", "< div>"},
      {"</ p></>", "</ p></>"},
      {"<!-- a -- b --><![CDATA[<i>]]><?xml version=\"1.0\"?><?php x ?>",
       "<!-- a -- b --><![CDATA[<i>]]><?xml version=\"1.0\"?><?php x ?>"},
      {"<a title=\"x>y\" b='/>'>t</a>", "<a title=\"x>y\" b='/>' a=\"\" v=\"\">t</a>"},
      {"<div class=a/>t</div>", "<div class=a/ a=\"\" v=\"\">t</div>"},
      {"  <p>\n text \n</p>  ", "  <p a=\"\" v=\"\">\n text \n</p>  "},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(transform_ok(c.input, {{"a"}, {"v"}, {}}).html, c.expected) << c.input;
  }
}

TEST(HtmlTransformTransform, EachNameIsAddedOnce) {
  struct Case {
    std::string_view input;
    Names roots;
    Names all;
    std::string_view expected;
  };
  const Case cases[] = {
      {"<p></p>", {"x"}, {"x"}, "<p x=\"\"></p>"},
      {"<p></p>", {"x", "X"}, {"y", "x", "y"}, "<p x=\"\" y=\"\"></p>"},
      {"<p X=1><i x></i></p>", {"x", "r"}, {"x", "v"}, "<p X=1 r=\"\" v=\"\"><i x v=\"\"></i></p>"},
      {"<img data-V=''>", {}, {"data-v"}, "<img data-V=''/>"},
      {"<img a=>", {"a"}, {}, "<img a=\"\"/>"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(transform_ok(c.input, {c.roots, c.all, {}}).html, c.expected) << c.input;
  }
}

TEST(HtmlTransformTransform, VoidElementsNeverCountAsOpen) {
  // However a void element is written, an end tag after it finds nothing
  // open.
  for (std::string_view input : {"<br></div>", "<br/></div>", "<img></div>", "<div><br></div></b>", "<svg/></i>",
                                 "<image></div>", "<keygen></div>"}) {
    const auto result = transform_html(input, {}, {}, {});
    ASSERT_FALSE(result.ok()) << input;
    EXPECT_EQ(std::get<ReaderError>(result.error().detail).kind, ReaderErrorKind::kUnmatchedEndTag) << input;
  }
  EXPECT_EQ(transform_ok("<p></p><br><div></div>", {{"a"}, {}, {}}).html,
            "<p a=\"\"></p><br a=\"\"/><div a=\"\"></div>");
}

TEST(HtmlTransformTransform, VoidTagsKeepTheirLastValue) {
  // With nothing added, "/>" follows the content: a blank keeps the "/" out
  // of an unquoted value, and an empty one is written "".
  const Call none{{}, {}, {}};
  const Case cases[] = {
      {"<img src=x.png>", "<img src=x.png />"},
      {"<img src=x/>", "<img src=x/ />"},
      {"<img alt=>", "<img alt=\"\"/>"},
      {"<img alt= >", "<img alt= \"\"/>"},
      {"<img src=x >", "<img src=x />"},
      {"<img src='x'>", "<img src='x'/>"},
      {"<img alt>", "<img alt/>"},
      {"<br/>", "<br/>"},
      {"<p a=b a=>t</p>", "<p a=b a=>t</p>"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(transform_ok(c.input, none).html, c.expected) << c.input;
  }
  EXPECT_EQ(transform_ok("<img src=x>", {{}, {"v"}, {}}).html, "<img src=x v=\"\"/>");
  EXPECT_EQ(transform_ok("<img alt=>", {{}, {"v"}, {}}).html, "<img alt=\"\" v=\"\"/>");
}

TEST(HtmlTransformTransform, StrayEndTagIsNamed) {
  const Call unchecked{{}, {}, {false, {}}};
  const Case cases[] = {
      {"</div>", "div"},
      {"<div></span></div>", "span"},
      {"<div><p></span></p></div>", "span"},
      {"<br></p></div>", "div"},
      {"<DIV></div></x>", "x"},
      {"<div><div></span></div></div>", "span"},
      {"<script></i></script></script>", "script"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(transform_error(c.input, unchecked),
              "ill-formed document: close tag `</" + std::string(c.expected) + ">` does not match any open tag")
        << c.input;
  }
}

TEST(HtmlTransformTransform, CheckEndNames) {
  const Call unchecked{{"a"}, {}, {false, {}}};
  const Call checked{{"a"}, {}, {true, {}}};
  EXPECT_EQ(transform_ok("<div></span>", unchecked).html, "<div a=\"\"></span>");
  EXPECT_EQ(transform_error("<div></span>", checked), "ill-formed document: expected `</div>`, but `</span>` was found");
  // End names compare byte for byte.
  EXPECT_EQ(transform_error("<div></DIV>", checked), "ill-formed document: expected `</div>`, but `</DIV>` was found");
  // Void elements are never open, and their end tags are dropped unchecked.
  for (std::string_view input : {"<div><br></div>", "<div><br></br></div>", "<p>a<br>b</p>", "<p><img/></p>", "</br>"}) {
    EXPECT_TRUE(transform_html(input, {}, {}, checked.options).ok()) << input;
  }
  EXPECT_EQ(transform_ok("<div><br></br></div>", checked).html, "<div a=\"\"><br/><br/></div>");
  EXPECT_EQ(transform_error("<div></div></div>", checked),
            "ill-formed document: close tag `</div>` does not match any open tag");
}

TEST(HtmlTransformTransform, RawTextElementsAreText) {
  const Call call{{"a"}, {"v"}, {}};
  EXPECT_EQ(transform_ok("<script>if (a<b && c>d) s=\"</div>\"</script>", call).html,
            "<script a=\"\" v=\"\">if (a<b && c>d) s=\"</div>\"</script>");
  EXPECT_EQ(transform_ok("<style>a<!--b{}</STYLE ><p></p>", call).html,
            "<style a=\"\" v=\"\">a<!--b{}</STYLE><p a=\"\" v=\"\"></p>");
  EXPECT_EQ(transform_ok("<textarea><p></textarea><title><b></title>", call).html,
            "<textarea a=\"\" v=\"\"><p></textarea><title a=\"\" v=\"\"><b></title>");
  // Without its end tag, the rest of the input is text.
  EXPECT_EQ(transform_ok("<div><script>x<!-- <p", call).html, "<div a=\"\" v=\"\"><script v=\"\">x<!-- <p");
  EXPECT_EQ(transform_ok("<script></script>", call).html, "<script a=\"\" v=\"\"></script>");
  // The end tag is an ordinary end tag: checked names compare byte for byte.
  EXPECT_EQ(transform_error("<script>x</SCRIPT>", {{}, {}, {true, {}}}),
            "ill-formed document: expected `</script>`, but `</SCRIPT>` was found");
  // "</script" at the end is text to a browser; with a blank after the
  // name it is an unclosed tag.
  EXPECT_EQ(transform_ok("<script>x</script", call).html, "<script a=\"\" v=\"\">x</script");
  EXPECT_EQ(transform_error("<script>x</script ", call), "syntax error: tag not closed: `>` not found before end of input");
}

TEST(HtmlTransformTransform, SelfClosedScriptStillStartsRawText) {
  const Call call{{"a"}, {}, {true, {}}};
  EXPECT_EQ(transform_ok("<script/>var s = \"<div>\";</script><p></p>", call).html,
            "<script a=\"\"/>var s = \"<div>\";</script><p a=\"\"></p>");
}

TEST(HtmlTransformTransform, TrackedAttribute) {
  const auto tracked = [](std::string_view html, Names roots, Names all, std::string_view attribute) {
    return transform_ok(html, {std::move(roots), std::move(all), {false, attribute}}).tracked;
  };
  // A later element with the same value replaces the list; the key keeps its place.
  EXPECT_EQ(tracked("<div data-id=\"1\"><p data-id=\"2\"></p><p data-id='1'></p></div>", {"r"}, {"v"}, "data-id"),
            (Tracked{{"1", {"v"}}, {"2", {"v"}}}));
  // Values are read as a browser reads them: unquoted, valueless (""), the
  // first of two with one name, names in any letter case, references decoded.
  EXPECT_EQ(tracked("<p data-id=x></p>", {"r"}, {}, "data-id"), (Tracked{{"x", {"r"}}}));
  EXPECT_EQ(tracked("<p data-id></p>", {"r"}, {}, "data-id"), (Tracked{{"", {"r"}}}));
  EXPECT_EQ(tracked("<p data-id=x data-id=\"y\"></p>", {}, {}, "data-id"), (Tracked{{"x", {}}}));
  EXPECT_EQ(tracked("<p data-id=\"a\" DATA-ID=\"b\"></p>", {}, {}, "data-id"), (Tracked{{"a", {}}}));
  EXPECT_EQ(tracked("<p x=1 data-id = 'a b' ></p>", {}, {}, "data-id"), (Tracked{{"a b", {}}}));
  EXPECT_EQ(tracked("<p DATA-ID=\"a\"></p>", {}, {}, "Data-Id"), (Tracked{{"a", {}}}));
  EXPECT_EQ(tracked("<p data-id=\"a&amp;b&#34;&copy=&notin;\r\n\"></p>", {}, {}, "data-id"),
            (Tracked{{"a&b\"&copy=\xE2\x88\x89\n", {}}}));
  // Self-closing and void tags are tracked too, at their depth.
  EXPECT_EQ(tracked("<p><img data-id=\"i\"><br data-id=\"j\"/></p>", {"r"}, {"v"}, "data-id"),
            (Tracked{{"i", {"v"}}, {"j", {"v"}}}));
  // The added attributes are walked too, and only what was added is listed.
  EXPECT_EQ(tracked("<p></p><i data-k=\"\"></i>", {"data-k"}, {"v"}, "data-k"), (Tracked{{"", {"v"}}}));
  EXPECT_EQ(tracked("<p></p>", {"data-k"}, {"v"}, "data-k"), (Tracked{{"", {"data-k", "v"}}}));
  EXPECT_EQ(tracked("<p data-v='1'></p>", {}, {"data-v"}, "data-v"), (Tracked{{"1", {}}}));
  // Nothing is captured from raw-text content.
  EXPECT_EQ(tracked("<script data-id=\"s\"><p data-id=\"x\"></p></script>", {}, {}, "data-id"), (Tracked{{"s", {}}}));
}

TEST(HtmlTransformTransform, ReaderErrorTexts) {
  struct Case {
    std::string_view input;
    ReaderErrorKind kind;
    std::size_t offset;
    std::string_view message;
  };
  const Case cases[] = {
      {"<!x>", ReaderErrorKind::kUnknownMarkup, 0, "syntax error: unknown or missed symbol in markup"},
      {"a<!-x-->", ReaderErrorKind::kUnknownMarkup, 1, "syntax error: unknown or missed symbol in markup"},
      {"<![cdata[x]]>", ReaderErrorKind::kUnknownMarkup, 0, "syntax error: unknown or missed symbol in markup"},
      {"<!", ReaderErrorKind::kUnknownMarkup, 0, "syntax error: unknown or missed symbol in markup"},
      {"<?xml version=\"1.0\"", ReaderErrorKind::kUnclosedProcessingInstruction, 0,
       "syntax error: processing instruction or xml declaration not closed: `?>` not found before end of input"},
      {"<p></p><!-- x ->", ReaderErrorKind::kUnclosedComment, 7,
       "syntax error: comment not closed: `-->` not found before end of input"},
      {"<!--", ReaderErrorKind::kUnclosedComment, 0,
       "syntax error: comment not closed: `-->` not found before end of input"},
      {"<!DOCTYPE html", ReaderErrorKind::kUnclosedDocType, 0,
       "syntax error: DOCTYPE not closed: `>` not found before end of input"},
      {"<![CDATA[x]]", ReaderErrorKind::kUnclosedCData, 0,
       "syntax error: CDATA not closed: `]]>` not found before end of input"},
      {"<div", ReaderErrorKind::kUnclosedTag, 0, "syntax error: tag not closed: `>` not found before end of input"},
      {"<div title=\">", ReaderErrorKind::kUnclosedTag, 0,
       "syntax error: tag not closed: `>` not found before end of input"},
      {"<p></p", ReaderErrorKind::kUnclosedTag, 3, "syntax error: tag not closed: `>` not found before end of input"},
      {"</div>", ReaderErrorKind::kUnmatchedEndTag, 0,
       "ill-formed document: close tag `</div>` does not match any open tag"},
      {"<!DOCTYPE>", ReaderErrorKind::kDocTypeWithoutName, 0,
       "ill-formed document: `<!DOCTYPE>` declaration does not contain a name of a document type"},
      {"<!doctype \t >", ReaderErrorKind::kDocTypeWithoutName, 0,
       "ill-formed document: `<!DOCTYPE>` declaration does not contain a name of a document type"},
  };
  for (const Case& c : cases) {
    auto result = transform_html(c.input, {}, {}, {});
    ASSERT_FALSE(result.ok()) << c.input;
    const auto& reader_error = std::get<ReaderError>(result.error().detail);
    EXPECT_EQ(reader_error.kind, c.kind) << c.input;
    EXPECT_EQ(reader_error.begin.offset, c.offset) << c.input;
    EXPECT_EQ(result.error().message(),
              std::string(c.message) + " (line 1, column " + std::to_string(c.offset + 1) + ", byte offset " +
                  std::to_string(c.offset) + ")")
        << c.input;
  }
  // Lines end at LF, CRLF and CR; columns count characters.
  auto located = transform_html("<p>\r\nx\n \xC3\xA9\r<!x>", {}, {}, {});
  ASSERT_FALSE(located.ok());
  const auto& place = std::get<ReaderError>(located.error().detail);
  EXPECT_EQ(located.error().message(), "syntax error: unknown or missed symbol in markup (line 4, column 1, byte offset 11)");
  EXPECT_EQ((std::array<std::size_t, 3>{place.end.offset, place.end.line, place.end.column}),
            (std::array<std::size_t, 3>{15, 4, 5}));
  // The stray end tag is named where it stands, and a long name is cut.
  const std::string long_name(1000, 'x');
  auto stray = transform_html("<div>\n</" + long_name + "></div>", {}, {}, {});
  ASSERT_FALSE(stray.ok());
  EXPECT_EQ(stray.error().message(), "ill-formed document: close tag `</" + long_name.substr(0, 160) +
                                         "\u2026" + long_name.substr(0, 40) +
                                         ">` does not match any open tag (line 2, column 1, byte offset 6)");
  // The mismatched end tag needs checked names.
  EXPECT_EQ(transform_error("<a><b></a>", {{}, {}, {true, {}}}),
            "ill-formed document: expected `</b>`, but `</a>` was found");
}

TEST(HtmlTransformTransform, RefusesBadAttributeNamesRootFirst) {
  EXPECT_EQ(transform_error("<p>", {{"a", "b c"}, {"="}, {}}),
            "argument 'root_attributes': item 1 is not a valid attribute name: it contains a blank");
  EXPECT_EQ(transform_error("<p>", {{"a"}, {"ok", "x>"}, {}}),
            "argument 'all_attributes': item 1 is not a valid attribute name: it contains '>'");
  // The tracked name is checked after both lists, as a name of its own.
  EXPECT_EQ(transform_error("<p>", {{}, {"x>"}, {false, "a b"}}),
            "argument 'all_attributes': item 0 is not a valid attribute name: it contains '>'");
  EXPECT_EQ(transform_error("<p>", {{}, {}, {false, ""}}),
            "argument 'track_added_attributes_for_tags_with_this_attribute': not a valid attribute name: it is empty");
  auto result = transform_html("</p>", Names{""}, {}, {});
  ASSERT_FALSE(result.ok());
  EXPECT_TRUE(result.error().is_argument_error());
}

TEST(HtmlTransformTransform, LargeInputs) {
  // 100,000 attributes on one tag, tracked value last.
  std::string wide = "<div";
  for (int i = 0; i < 100000; ++i) wide += " a" + std::to_string(i);
  wide += " a5 data-id=\"x\">";
  TransformOutput out = transform_ok(wide, {{"r"}, {}, {false, "data-id"}});
  EXPECT_EQ(out.html, wide.substr(0, wide.size() - 1) + " r=\"\">");
  EXPECT_EQ(out.tracked, (Tracked{{"x", {"r"}}}));

  // 200,000 nested divs with checked end names.
  std::string nested;
  for (int i = 0; i < 200000; ++i) nested += "<div>";
  for (int i = 0; i < 200000; ++i) nested += "</div>";
  out = transform_ok(nested + "<p></p>", {{"r"}, {}, {true, {}}});
  EXPECT_EQ(out.html, "<div r=\"\">" + nested.substr(5) + "<p r=\"\"></p>");

  // An unclosed script before 1 MB of markup.
  std::string script = "<script>";
  while (script.size() < (1u << 20)) script += "<div><template c-render-id=a></template></div>";
  out = transform_ok(script, {{"r"}, {"v"}, {}});
  EXPECT_EQ(out.html, "<script r=\"\" v=\"\">" + script.substr(8));

  // 100,000 tracked elements.
  std::string many;
  for (int i = 0; i < 100000; ++i) many += "<template data-id=\"" + std::to_string(i % 50000) + "\"></template>";
  out = transform_ok(many, {{"r"}, {}, {false, "data-id"}});
  ASSERT_EQ(out.tracked.size(), 50000u);
  EXPECT_EQ(out.tracked[7], (TrackedEntry{"7", {"r"}}));
}

}  // namespace
}  // namespace zarvo::html_transform

namespace zarvo::html_transform {
namespace {

TEST(HtmlTransformTransform, WhatABrowserBuildsAroundTheWrittenTags) {
  const Call call{{"r"}, {"v"}, {}};
  const Case cases[] = {
      // A block closes the paragraph around it; the `</p>` after it is a
      // paragraph of its own, and still ends the written `<p>`.
      {"<p><h2>t</h2></p><i></i>", "<p r=\"\" v=\"\"><h2 v=\"\">t</h2><p r=\"\" v=\"\"></p><i r=\"\" v=\"\"></i>"},
      {"<p><span></p>", "<p r=\"\" v=\"\"><span v=\"\"></p>"},
      {"<p><p/></p>", "<p r=\"\" v=\"\"><p v=\"\"/></p>"},
      {"<p><span><p/></span></p>", "<p r=\"\" v=\"\"><span v=\"\"><p v=\"\"/></span></p>"},
      {"<i></i></p>", "<i r=\"\" v=\"\"></i><p r=\"\" v=\"\"></p>"},
      {"<title>t</title></p>", "<title r=\"\" v=\"\">t</title><p r=\"\" v=\"\"></p>"},
      {"<!DOCTYPE html><title>t</title></p>", "<!DOCTYPE html><title r=\"\" v=\"\">t</title></p>"},
      // In SVG an end tag closes the innermost element of its name with
      // what it left open; an SVG name that matches nothing is ignored.
      {"<svg><g><rect></g><p></p>", "<svg r=\"\" v=\"\"><g v=\"\"><rect v=\"\"></g><p v=\"\"></p>"},
      {"<svg><g></path></svg><i></i>", "<svg r=\"\" v=\"\"><g v=\"\"></path></svg><i r=\"\" v=\"\"></i>"},
      {"<b><svg><g></b><i></i>", "<b r=\"\" v=\"\"><svg v=\"\"><g v=\"\"></b><i r=\"\" v=\"\"></i>"},
      // Obsolete void names, void in HTML only.
      {"<bgsound src=a><i></i>", "<bgsound src=a r=\"\" v=\"\"/><i r=\"\" v=\"\"></i>"},
      // A void end tag between text that would join stays.
      {"<i><</wbr></wbr>a</i>", "<i r=\"\" v=\"\"><</wbr>a</i>"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(transform_ok(c.input, call).html, c.expected) << c.input;
  }
  EXPECT_EQ(transform_ok("a<</wbr>b &x</img>1 &x</img> 1", {}).html, "a<</wbr>b &x</img>1 &x 1");
  // Deep SVG, where the innermost element of a name is found in a table.
  std::string groups;
  for (int i = 0; i < 40; ++i) groups += "<g>";
  const std::string deep = "<svg>" + groups + "<rect></path></g></rect></svg><style>a<b</style>";
  std::string expected = "<svg r=\"\">" + groups + "<rect></path></g></rect></svg><style r=\"\">a<b</style>";
  EXPECT_EQ(transform_ok(deep, {{"r"}, {}, {}}).html, expected);
}

}  // namespace
}  // namespace zarvo::html_transform
