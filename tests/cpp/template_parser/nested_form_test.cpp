// The nested form of every record, text beside expected text.
#include <gtest/gtest.h>

#include <string>

#include "template_parser/tree_nested_form.hpp"
#include "tree_fixtures.hpp"

namespace zarvo::template_parser {
namespace {

using namespace testing;

// Gives the text of one value for comparison. The argument's static type picks the `append_nested`
// overload, which is why the tests below spell out types such as `std::optional<char32_t>`.
// `append_nested` adds to the end of a string, so `out` has to start empty for the result to be
// this value's form alone.
template <class Value>
std::string nested(const Value& value) {
  std::string out;
  append_nested(out, value);
  return out;
}

// Must stay in step with `tok("Hi", 0)`: two bytes from offset 0 end at 2, and the column is the
// offset plus one, so (1, 1). Several expected texts below splice this in, so a change to the
// token form shows up in all of them.
constexpr const char* kHiToken = R"(Token { content: "Hi", start_index: 0, end_index: 2, line_col: (1, 1) })";
// The text of `start_tag("br", 0, true)`. The tag text `<br/>` covers 0 to 5, while the name skips
// the `<` and so runs from 1 to 3 at column 2.
constexpr const char* kBrTag =
    R"(HtmlStartTag { token: Token { content: "<br/>", start_index: 0, end_index: 5, line_col: (1, 1) }, )"
    R"(name: Token { content: "br", start_index: 1, end_index: 3, line_col: (1, 2) }, attrs: [], )"
    R"(is_self_closing: true, comments: [] })";

// The quote is written as a character literal: an apostrophe would end that literal and is
// escaped, a double quote is not. The non-breaking space 0xA0 comes out as a lower-case hex escape
// instead of the raw character, and an absent quote is a bare `None`.
TEST(NestedForm, QuoteCharacter) {
  EXPECT_EQ(nested(std::optional<char32_t>('\'')), R"(Some('\''))");
  EXPECT_EQ(nested(std::optional<char32_t>('"')), R"(Some('"'))");
  EXPECT_EQ(nested(std::optional<char32_t>(0xA0)), R"(Some('\u{a0}'))");
  EXPECT_EQ(nested(std::optional<char32_t>()), "None");
}

TEST(NestedForm, LeafRecords) {
  EXPECT_EQ(nested(tok("{{ x }}", 0)), R"(Token { content: "{{ x }}", start_index: 0, end_index: 7, line_col: (1, 1) })");
  EXPECT_EQ(nested(Token{"a\nb", 3, 6, {2, 4}}),
            R"(Token { content: "a\nb", start_index: 3, end_index: 6, line_col: (2, 4) })");
  // The value token starts two bytes in, after `{#`, and keeps its surrounding spaces: six bytes
  // from 2 end at 8.
  EXPECT_EQ(nested(Comment{tok("{# note #}", 0), tok(" note ", 2)}),
            R"(Comment { token: Token { content: "{# note #}", start_index: 0, end_index: 10, line_col: (1, 1) }, )"
            R"(value: Token { content: " note ", start_index: 2, end_index: 8, line_col: (1, 3) } })");
  EXPECT_EQ(nested(Text{tok("Hi", 0)}), std::string("Text { token: ") + kHiToken + " }");
  EXPECT_EQ(nested(Expr{tok("Hi", 0), tok("Hi", 0), {}, {}}),
            std::string("Expr { token: ") + kHiToken + ", value: " + kHiToken + ", used_variables: [], comments: [] }");
  // `required` has three states, and the unset one must read `None`, distinct from `Some(false)`.
  EXPECT_EQ(nested(StaticNamedSlot{tok("x", 5), std::nullopt}),
            R"(StaticNamedSlot { token: Token { content: "x", start_index: 5, end_index: 6, line_col: (1, 6) }, required: None })");
  EXPECT_EQ(nested(std::optional<bool>(true)), "Some(true)");
  EXPECT_EQ(nested(std::optional<bool>(false)), "Some(false)");
  EXPECT_EQ(nested(HtmlAttrKind::Meta), "Meta");
  EXPECT_EQ(nested(start_tag("br", 0, true)), kBrTag);
  EXPECT_EQ(nested(HtmlEndTag{tok("Hi", 0), tok("Hi", 0), {}}),
            std::string("HtmlEndTag { token: ") + kHiToken + ", name: " + kHiToken + ", comments: [] }");
}

// The pattern is checked against literal text first. Its own output is then reused inside the
// expected attribute text, so if both checks fail, look at the pattern first. Setting `value` but
// not `inner_value`, and `rest` but not `whole`, shows that an optional field is written either as
// `Some(...)` or as `None` and never dropped.
TEST(NestedForm, AttributeAndFillDataPattern) {
  const Token hi = tok("Hi", 0);
  const std::string t = kHiToken;
  FillDataPattern pattern{hi, std::nullopt, {FillDataField{hi, hi}}, hi};
  EXPECT_EQ(nested(pattern), "FillDataPattern { token: " + t + ", whole: None, fields: [FillDataField { source: " + t +
                                 ", target: " + t + " }], rest: Some(" + t + ") }");
  HtmlAttr attr{hi, hi, hi, std::nullopt, U'\'', HtmlAttrKind::Template, {}, {hi}, pattern};
  EXPECT_EQ(nested(attr), "HtmlAttr { token: " + t + ", key: " + t + ", value: Some(" + t +
                              "), inner_value: None, quote_char: Some('\\''), kind: Template, comments: [], "
                              "used_variables: [" + t + "], fill_data_pattern: Some(" + nested(pattern) + ") }");
}

TEST(NestedForm, ElementsNodesAndTemplates) {
  const std::string br_node = std::string("SelfClosing { start_tag: ") + kBrTag +
                              ", used_variables: [], introduced_variables: [], comments: [], contains_fills: false }";
  // An element adds a wrapper naming its kind around the record, while the bare node on the next
  // line prints without it.
  EXPECT_EQ(nested(self_closing_element("br", 0)), "Node(" + br_node + ")");
  EXPECT_EQ(nested(as_node(self_closing_element("br", 0))), br_node);
  EXPECT_EQ(nested(text_element("Hi", 0)), std::string("Text(Text { token: ") + kHiToken + " })");
  EXPECT_EQ(nested(Template()), "Template { elements: [], comments: [], used_variables: [], slots: [] }");

  // <p>Hi</p>: the body lists all four fields; the node ends with contains_fills.
  Template body = template_of({});
  // Offset 3 is where the text falls after the three bytes of `<p>`. The text ends at 5, which is
  // the end-tag offset passed below, so `</p>` covers 5 to 9 and its name starts at 7.
  body.elements.push_back(text_element("Hi", 3));
  TemplateElement p = with_body_element("p", 0, std::move(body), 5);
  // `with_body_element` sets this flag to false, so it is flipped here to make the last field of
  // the form differ from the default.
  std::get<NodeWithBody>(as_node(p).value).contains_fills = true;
  const std::string p_form =
      R"(Node(WithBody { start_tag: HtmlStartTag { token: Token { content: "<p>", start_index: 0, end_index: 3, line_col: (1, 1) }, )"
      R"(name: Token { content: "p", start_index: 1, end_index: 2, line_col: (1, 2) }, attrs: [], is_self_closing: false, comments: [] }, )"
      R"(end_tag: HtmlEndTag { token: Token { content: "</p>", start_index: 5, end_index: 9, line_col: (1, 6) }, )"
      R"(name: Token { content: "p", start_index: 7, end_index: 8, line_col: (1, 8) }, comments: [] }, )"
      R"(body: Template { elements: [Text(Text { token: Token { content: "Hi", start_index: 3, end_index: 5, line_col: (1, 4) } })], )"
      R"(comments: [], used_variables: [], slots: [] }, )"
      R"(used_variables: [], introduced_variables: [], comments: [], contains_fills: true }))";
  EXPECT_EQ(nested(p), p_form);

  std::vector<TemplateElement> elements;
  elements.push_back(clone_template_element(p));
  elements.push_back(expr_element("v", 9));
  // The second element's text is taken from the code under test, so this line checks only the
  // brackets and the `, ` separator. The next line pins how that element's text begins.
  EXPECT_EQ(nested(elements), "[" + p_form + ", " + nested(elements[1]) + "]");
  EXPECT_TRUE(nested(elements[1]).starts_with("Expr(Expr { token: "));
  EXPECT_EQ(nested(std::vector<TemplateElement>()), "[]");
}

TEST(NestedForm, TagRulesFields) {
  EXPECT_EQ(nested(std::optional<std::vector<std::vector<std::string>>>({{"cond"}})), R"(Some([["cond"]]))");
  EXPECT_EQ(nested(std::vector<std::vector<std::string>>{{"a", "b"}, {}}), R"([["a", "b"], []])");
  EXPECT_EQ(nested(std::optional<std::vector<std::string>>()), "None");
  EXPECT_EQ(nested(std::optional<std::vector<std::string>>(std::vector<std::string>{"default"})), R"(Some(["default"]))");
  // The keys go in as `b`, `a` and come out as `a`, `b`, because `std::map` iterates in key order.
  // The output therefore does not depend on insertion order.
  EXPECT_EQ(nested(std::map<std::string, std::vector<std::string>>{{"b", {}}, {"a", {"x"}}}), R"({"a": ["x"], "b": []})");
  EXPECT_EQ(nested(std::map<std::string, std::vector<std::string>>()), "{}");
}

}  // namespace
}  // namespace zarvo::template_parser
