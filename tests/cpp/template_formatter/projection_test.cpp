// The contract projection: what it keeps, what it lets formatting change,
// its renderings and its errors.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "formatter_test_support.hpp"
#include "template_formatter/projection/project_source.hpp"
#include "template_parser/builder/parse_template.hpp"
#include "template_formatter/projection/projection_render.hpp"
#include "template_generator.hpp"

namespace zarvo::template_formatter {
namespace {

DocumentProjection project(std::string_view text) {
  auto result = project_source(text);
  EXPECT_TRUE(result.ok()) << text << ": " << (result.ok() ? "" : projection_error_display(result.error()));
  return result.ok() ? std::move(result).value() : DocumentProjection{};
}

std::string failure(std::string_view text) {
  auto result = project_source(text);
  return result.ok() ? "ok" : projection_error_display(result.error());
}

TEST(TemplateFormatterProjection, Renderings) {
  EXPECT_EQ(render_one_line(project("")),
            "DocumentProjection { body: BodyProjection { items: [], gaps: [Exact(\"\")] }, comments: [] }");
  EXPECT_EQ(render_pretty(project(" \n")),
            "DocumentProjection {\n    body: BodyProjection {\n        items: [],\n        gaps: [\n            Structural,\n"
            "        ],\n    },\n    comments: [],\n}");
  // Whitespace that counts shows escaped.
  EXPECT_NE(render_pretty(project("<b> \n</b>")).find("Exact(\n"), std::string::npos);
  EXPECT_NE(render_pretty(project("<b> \n</b>")).find("\" \\n\","), std::string::npos);
  EXPECT_EQ(render_one_line(project("<p class='a' hidden>{{ x }}</p>{# c #}")),
            "DocumentProjection { body: BodyProjection { items: [Node { start_tag: StartTagProjection { name: \"p\", "
            "attrs: [AttrProjection { key: \"class\", kind: Static, quote_char: Some('\\''), value: Exact(\"a\") }, "
            "AttrProjection { key: \"hidden\", kind: Static, quote_char: None, value: None }], is_self_closing: "
            "false, item_order: [Attr(\"class\"), Attr(\"hidden\")] }, end_tag: Some(EndTagProjection { name: "
            "\"p\", source: \"</p>\", comments: [] }), body: Some(BodyProjection { items: [Expr(\"Python { syntax: "
            "\\\"Name(ExprName { id: \\\\\\\"x\\\\\\\" })\\\", comments: [] }\")], gaps: [Exact(\"\"), Exact(\"\")] "
            "}) }, TemplateComment(\"{# c #}\")], gaps: [Structural, Structural, Exact(\"\")] }, comments: "
            "[CommentProjection { kind: Template, content: \"{# c #}\" }] }");
}

// A Python value renders alone as it does inside a whole projection.
TEST(TemplateFormatterProjection, PythonValueRendersAsInsideADocument) {
  for (const char* text : {"x", "f(a,  # one\n b)  # two\n", "'\\n' + \"\\\"\""}) {
    auto value = project_python(text, "attribute expression");
    ASSERT_TRUE(value.ok()) << text;
    DocumentProjection document;
    document.documents.push_back({0, {}});
    document.bodies.push_back({0, 1, 0, 2});
    document.body_items.push_back(NodeProjection{"", 0, std::nullopt, NodeProjection::Kind::Node});
    document.body_gaps.resize(2);
    document.tags.push_back({StartTagProjection{"p", {AttrProjection{"k", {}, std::nullopt, value.value()}}, false, {}},
                             std::nullopt});
    const std::string alone = render_one_line(value.value());
    EXPECT_NE(render_one_line(document).find("value: " + alone + " }"), std::string::npos) << alone;
    if (std::string_view(text).find('#') != std::string_view::npos) {
      EXPECT_NE(alone.find("comments: [\""), std::string::npos) << alone;
    }
  }
}

// Pairs of texts whose projections are equal (true) or differ (false).
TEST(TemplateFormatterProjection, WhatFormattingMayChange) {
  struct Case {
    const char* a;
    const char* b;
    bool equal;
  };
  const Case cases[] = {
      // The edges of a document: whether it ends a line is kept, not how;
      // what stands before its first item is layout.
      {"<div></div>", "<div></div>\n", false},
      {"<div></div>\n", "<div></div>\n\n", true},
      {"<div></div>", "<div></div>  ", true},
      {"<div></div>", "  <div></div>", true},
      {" <div></div>", "\n  <div></div>", true},
      {"", " ", true},
      {"", "\n", false},
      {"x ", "x", false},
      {"<i c-x=\"<><b>x</b>\n</>\"></i>", "<i c-x=\"<><b>x</b></>\"></i>", false},
      // A block body of whitespace: whether it holds a line break is kept.
      {"<div></div>", "<div>\n</div>", false},
      {"<div> </div>", "<div>\n</div>", false},
      {"<div>\n</div>", "<div>\n\n  </div>", true},
      {"<b>\n</b>", "<b>\n  </b>", false},
      {"<pre>\n</pre>", "<pre>\n  </pre>", false},
      {"<div><p>a</p><p>b</p></div>", "<div>\n  <p>a</p>\n  <p>b</p>\n</div>", true},
      {"<pre><p>a</p><p>b</p></pre>", "<pre>\n  <p>a</p>\n  <p>b</p>\n</pre>", false},
      {"<div><p>a</p><b>b</b></div>", "<div>\n  <p>a</p>\n  <b>b</b>\n</div>", false},
      {"<p> a </p>", "<p>a</p>", false},
      {"<p   class = \"a\"\n  id=\"b\">x</p>", "<p class=\"a\" id=\"b\">x</p>", true},
      {"<p class=\"a\" id=\"b\">x</p>", "<p id=\"b\" class=\"a\">x</p>", false},
      {"<p class=\"a\">x</p>", "<p class='a'>x</p>", false},
      {"<p {# c #} a=\"1\" b=\"2\"></p>", "<p a=\"1\" {# c #} b=\"2\"></p>", false},
      {"{{ a+b }}", "{{ (a + b) }}", true},
      {"{{ 'x' }}", "{{ \"x\" }}", true},
      {"{{ f(a,  # c\n b) }}", "{{ f(a,\n # c\n b) }}", false},
      // Commas and respelled literals beside a comment do not move it.
      {"{{ f(\n  a,\n  b  # note\n) }}", "{{ f(\n    a,\n    b,  # note\n) }}", true},
      {"{{ [0XFF  # c\n] }}", "{{ [\n    0xFF,  # c\n] }}", true},
      {"{{ [.5  # c\n, U'x'] }}", "{{ [0.5,  # c\n 'x'] }}", true},
      {"{{ f(a  # c\n, b) }}", "{{ f(a, b  # c\n) }}", false},
      // So do parentheses around the whole expression.
      {"{{ a + b  # end\n }}", "{{ (\n  a\n  + b  # end\n) }}", true},
      {"{{ (a  # c\n) + b }}", "{{ (a + b  # c\n) }}", false},
      // And those of a broken lambda body, with the comment before or after
      // their `)`; a comment that leaves its own line has moved.
      {"{{ lambda x: a + b  # end\n }}", "{{ lambda x: (\n  a\n  + b  # end\n) }}", true},
      {"{{ lambda x: a + b  # end\n }}", "{{ lambda x: (\n  a\n  + b\n)  # end\n }}", true},
      {"{{ f(lambda: a  # c\n, b) }}", "{{ f(lambda: (a  # c\n), b) }}", true},
      {"{{ lambda x: (a  # c\n) + b }}", "{{ lambda x: (\n  a + b  # c\n) }}", false},
      {"{{ lambda: (a\n  # c\n) }}", "{{ lambda: (a\n)  # c\n }}", false},
      {"<ul><li c-for=\"i in items\">x</li></ul>", "<ul><li c-for=\"i  in  items\">x</li></ul>", true},
      {"<i c-x=\"  <><b>x</b></>\"></i>", "<i c-x=\"<><b>x</b></>\"></i>", false},
      {"<i c-x=\"<><div><p>x</p></div></>\"></i>", "<i c-x=\"<><div>\n  <p>x</p>\n</div></>\"></i>", true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(projection_equal(project(c.a), project(c.b)), c.equal) << c.a << "  vs  " << c.b;
  }
}

TEST(TemplateFormatterProjection, Values) {
  EXPECT_EQ(split_fragment_value("  <>x</> ").prefix, "  <>");
  EXPECT_EQ(split_fragment_value("  <>x</> ").body, "x");
  EXPECT_EQ(split_fragment_value("  <>x</> ").suffix, "</> ");
  EXPECT_EQ(split_fragment_value("<></>").body, "");
  EXPECT_EQ(split_fragment_value("<>x").body, "<>x");
  EXPECT_EQ(split_fragment_value(" \n").body, " \n");
  // A no-break space around the wrapper, as the parser reads it.
  EXPECT_EQ(split_fragment_value("\n<>x</>\xC2\xA0").suffix, "</>\xC2\xA0");

  const DocumentProjection fill =
      project("<c-card><c-fill name=\"x\" data=\"{ a as b, **rest }\">y</c-fill></c-card>");
  const BodyProjection& card = fill.bodies[*fill.items(fill.bodies[fill.documents[0].body])[0].body];
  const AttrValueProjection& data = fill.tags[fill.items(card)[0].tags].start_tag.attrs[1].value;
  EXPECT_EQ(data.kind, AttrValueProjection::Kind::FillData);
  EXPECT_EQ(data.whole, std::nullopt);
  EXPECT_EQ(data.fields, (std::vector<std::pair<std::string, std::string>>{{"a", "b"}}));
  EXPECT_EQ(data.rest, "rest");

  const DocumentProjection each = project("<c-for each=\"i in items\">x</c-for><p c-for=\"i in items\">x</p>");
  const BodyProjection& root = each.bodies[each.documents[0].body];
  EXPECT_EQ(each.tags[each.items(root)[0].tags].start_tag.attrs[0].value,
            each.tags[each.items(root)[1].tags].start_tag.attrs[0].value);

  // A start tag's items in order: its attributes and the comments between
  // them ("{# #}" inside a quoted value is part of the value).
  const auto item_order = [](const DocumentProjection& document) {
    std::vector<std::string> order;
    const auto nodes = document.items(document.bodies[document.documents[0].body]);
    const NodeProjection& node = nodes[0];
    for (const StartTagItemProjection& item : document.tags[node.tags].start_tag.item_order) {
      order.push_back((item.is_comment ? "comment " : "attr ") + std::string(item.text));
    }
    return order;
  };
  EXPECT_EQ(item_order(project("<p {# zero #} a=\"x\" {# one #} title=\"t {# inside #} u\" b {# two #}>y</p>")),
            (std::vector<std::string>{"comment {# zero #}", "attr a", "comment {# one #}", "attr title", "attr b",
                                      "comment {# two #}"}));

  // Comments: once per place, sorted by kind then text; Python comments by
  // their trimmed text.
  const DocumentProjection comments = project("<p>{# b #}{{ x  #  py  }}<!-- h -->{# a #}{# b #}</p>");
  std::vector<std::string> listed;
  for (const CommentProjection& comment : comments.documents[0].comments) listed.emplace_back(comment.content);
  EXPECT_EQ(listed, (std::vector<std::string>{"{# a #}", "{# b #}", "{# b #}", "<!-- h -->", "py"}));
}

TEST(TemplateFormatterProjection, Errors) {
  EXPECT_TRUE(failure("<div>").starts_with(
      "Zarvo parse failed while building the formatter contract projection: Parse error: "));
  EXPECT_TRUE(failure("<i c-x=\"<><b></>\"></i>").starts_with(
      "Zarvo parse failed while building the formatter contract projection: Parse error: "))
      << failure("<i c-x=\"<><b></>\"></i>");

  auto python = project_python("a b", "c-for clause");
  ASSERT_FALSE(python.ok());
  EXPECT_TRUE(projection_error_display(python.error()).starts_with("Python projection failed for c-for clause: "));
  EXPECT_NE(projection_error_display(python.error()).find(" at byte range "), std::string::npos);

  ProjectionError changed;
  changed.kind = ProjectionError::Kind::Changed;
  changed.before = "A";
  changed.after = "B";
  EXPECT_EQ(projection_error_display(changed), "formatter contract projection changed\nbefore: A\nafter: B");
  ProjectionError span;
  span.kind = ProjectionError::Kind::InvalidSpan;
  span.label = "body gap";
  span.start = 3;
  span.end = 4;
  span.source_len = 9;
  EXPECT_EQ(projection_error_display(span), "invalid body gap span 3..4 for a 9-byte source");
}

// Of several faults the first met depth-first is reported: an element's
// body before the next element, an attribute before the next one. A fault
// is a value whose source bytes (a "1" or a "2" made a "9") no longer match
// the parse it is read through; with both faults present, the report is
// that of `first` alone.
TEST(TemplateFormatterProjection, FirstFaultDepthFirst) {
  struct Case {
    const char* text;
    char first;
  };
  const Case cases[] = {
      {"<div>{{ a1 }}</div>{{ b2 }}", '1'},
      {"<div><p>{{ a1 }}</p></div><p c-if=\"b2\"></p>", '1'},
      {"<i c-x=\"<>{{ a1 }}</>\" c-if=\"b2\"></i>", '1'},
      {"<i c-if=\"b2\" c-x=\"<>{{ a1 }}</>\"></i>", '2'},
  };
  const auto failure_through = [](std::string_view text, const std::string& faulty) {
    auto parsed = template_parser::parse_template(text);
    EXPECT_TRUE(parsed.ok()) << text;
    if (!parsed.ok()) return std::string();
    auto result = project_source(faulty, &parsed.value());
    return result.ok() ? std::string("ok") : projection_error_display(result.error());
  };
  for (const Case& c : cases) {
    std::string both(c.text);
    std::string first_only(c.text);
    std::replace(both.begin(), both.end(), '1', '9');
    std::replace(both.begin(), both.end(), '2', '9');
    std::replace(first_only.begin(), first_only.end(), c.first, '9');
    const std::string reported = failure_through(c.text, both);
    EXPECT_NE(reported, "ok") << c.text;
    EXPECT_EQ(reported, failure_through(c.text, first_only)) << c.text;
  }
}

// Deep templates project, compare and render without recursion (the
// pretty text itself grows with depth times size, so it is shown on a
// shallower template).
TEST(TemplateFormatterProjection, DeepNesting) {
  std::string text;
  for (int i = 0; i < 20000; ++i) text += "<div>";
  for (int i = 0; i < 20000; ++i) text += "</div>";
  const DocumentProjection a = project(text);
  const DocumentProjection b = project(text);
  EXPECT_TRUE(projection_equal(a, b));
  EXPECT_EQ(a.bodies.size(), 20001u);
  EXPECT_GT(render_one_line(a).size(), text.size());
  EXPECT_TRUE(render_pretty(project("<div><div></div></div>")).starts_with("DocumentProjection {\n    body: "));
}

// A formatting run keeps the projection of every corpus template.
TEST(TemplateFormatterProjection, RunsKeepTheProjection) {
  for (uint32_t seed = 1; seed <= 150; ++seed) {
    testing::TemplateGenerator generator(seed);
    const std::string input = generator.document();
    auto run = format_until_stable(input);
    if (!run.ok()) continue;
    auto before = project_source(input);
    auto after = project_source(run.value().text);
    ASSERT_TRUE(before.ok() && after.ok()) << input;
    EXPECT_TRUE(projection_equal(before.value(), after.value()))
        << input << "\n---\n" << run.value().text << "\n---\n" << render_pretty(before.value()) << "\n---\n"
        << render_pretty(after.value());
  }
}

}  // namespace
}  // namespace zarvo::template_formatter
