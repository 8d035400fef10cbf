// The document level: whole trees, element selection among comments,
// directives and processing instructions, and the errors where no element
// can begin.
#include <vector>

#include <gtest/gtest.h>

#include "grammar_test_support.hpp"
#include "support/internal_failure.hpp"

namespace grammar_test {
namespace {

constexpr const char* kTagNames =
    "expected html_raw_tag_name, html_script_tag_name, html_style_tag_name, html_textarea_tag_name, "
    "html_title_tag_name, html_xmp_tag_name, html_iframe_tag_name, html_noembed_tag_name, html_noframes_tag_name, "
    "or html_tag_name";

TEST(TemplateDocument, WholeTrees) {
  const Case cases[] = {
      {"", "template[0,0](EOI[0,0])"},
      {"ab", "template[0,2](template_element[0,2](text[0,2]) EOI[2,2])"},
      {"<p>x</p>",
       "template[0,8](template_element[0,3](html_tag[0,3](html_start_tag[0,3](html_tag_name[1,2]))) "
       "template_element[3,4](text[3,4]) "
       "template_element[4,8](html_tag[4,8](html_end_tag[4,8](html_tag_name[6,7]))) EOI[8,8])"},
  };
  for (const Case& c : cases) EXPECT_EQ(parse_template(c.text), c.outcome) << c.text;
}

TEST(TemplateDocument, CommentsDirectivesAndProcessingInstructions) {
  const Case cases[] = {
      {"<!---->", "html_comment[0,7](html_comment_content[4,4])"},
      // The search for "-->" starts after "<!--": these are directives.
      {"<!-->", "html_directive[0,5]"},
      {"<!--->", "html_directive[0,6]"},
      // ... unless a "-->" follows later; then the comment runs over the ">".
      {"<!--> a -->", "html_comment[0,11](html_comment_content[4,8])"},
      {"<!-- {{ x }} -->", "html_comment[0,16](html_comment_content[4,13])"},
      {"<!-- a --> -->", "html_comment[0,10](html_comment_content[4,7]) text[10,14]"},
      {"<!DOCTYPE html>", "html_directive[0,15]"},
      {"<!>", "html_directive[0,3]"},
      {"<![CDATA[ x > y ]]>", "html_directive[0,13] text[13,19]"},
      {"<?xml version?>", "html_processing_instruction[0,15]"},
      {"<?a b=\">\"?>", "html_processing_instruction[0,8] text[8,11]"},
      // An unclosed comment falls to the directive, which ends at a later tag's ">".
      {"<!-- a <b> c", "html_directive[0,10] text[10,12]"},
      {"<!-- {# -->", "html_comment[0,11](html_comment_content[4,8])"},
  };
  for (const Case& c : cases) EXPECT_EQ(elements(c.text), c.outcome) << c.text;
}

TEST(TemplateDocument, WhereNoElementCanBegin) {
  const Case cases[] = {
      {"{#", "error@0: expected template"},
      {"a{#", "error@1: expected EOI or template_element"},
      {"a {# b", "error@2: expected EOI or template_element"},
      {"{# b", "error@0: expected template"},
      // "<!", "<?" and an unclosed "<!--" without any ">" after them: the
      // tag rules took the "<" and failed on the name one byte later.
      {"a <!--ab", std::string("error@3: ") + kTagNames},
      {"<!", std::string("error@1: ") + kTagNames},
      {"x<? y", std::string("error@2: ") + kTagNames},
      // The furthest attempt wins, far from the cause.
      {"{{ x",
       "error@4: expected python_comment, python_str_triple_double, python_str_triple_single, "
       "python_str_double, python_str_single, or python_other_char"},
  };
  for (const Case& c : cases) EXPECT_EQ(parse_template(c.text), c.outcome) << c.text;
}

TEST(TemplateDocument, ErrorCarriesSortedListsAndPosition) {
  const auto result = zarvo::template_parser::TemplateGrammar::parse(TemplateRule::template_, "a{#");
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error().position, 1u);
  EXPECT_EQ(result.error().expected, (std::vector{TemplateRule::EOI, TemplateRule::template_element}));
  EXPECT_TRUE(result.error().unexpected.empty());
}

TEST(TemplateDocument, OnlyTheTwoStartRules) {
  EXPECT_THROW(zarvo::template_parser::TemplateGrammar::parse(TemplateRule::text, "a"),
               zarvo::support::InternalFailure);
}

TEST(TemplateDocument, MessageForms) {
  using zarvo::template_parser::grammar_error_message;
  using R = TemplateRule;
  const std::vector<R> none;
  const std::vector<R> one{R::EOI};
  const std::vector<R> two{R::EOI, R::text};
  const std::vector<R> three{R::EOI, R::template_, R::text};
  EXPECT_EQ(grammar_error_message(none, none), "unknown parsing error");
  EXPECT_EQ(grammar_error_message(one, none), "expected EOI");
  EXPECT_EQ(grammar_error_message(two, none), "expected EOI or text");
  EXPECT_EQ(grammar_error_message(three, none), "expected EOI, template, or text");
  EXPECT_EQ(grammar_error_message(none, two), "unexpected EOI or text");
  EXPECT_EQ(grammar_error_message(three, one), "unexpected EOI; expected EOI, template, or text");
}

TEST(TemplateDocument, PairsAreViewsIntoTheText) {
  const std::string text = "a{{ b }}<i x='1'>";
  const auto result = zarvo::template_parser::TemplateGrammar::parse(TemplateRule::template_, text);
  ASSERT_TRUE(result.ok());
  const GrammarTree& tree = result.value();
  const GrammarPair root = tree.root();
  EXPECT_EQ(root.text().data(), text.data());
  EXPECT_EQ(root.children().size(), 4u);  // three elements and EOI
  std::string kinds;
  for (GrammarPair element : root.children()) {
    kinds += std::string(zarvo::template_parser::template_rule_name(element.rule())) + ":" +
             std::string(element.text()) + ";";
  }
  EXPECT_EQ(kinds, "template_element:a;template_element:{{ b }};template_element:<i x='1'>;EOI:;");
  EXPECT_FALSE(root.children().front().children().front().has_children());
}

// The element count of each body the builder will fill: root first, then
// each non-void start tag's body in document order. End tags, template
// comments and a stray end tag at the root count nothing; void elements,
// self-closing tags, raw blocks and containers count one in their body.
TEST(TemplateDocument, BodySizes) {
  struct SizesCase {
    const char* text;
    std::vector<uint32_t> sizes;
  };
  const SizesCase cases[] = {
      {"", {0}},
      {"a{# c #}{{ b }}<!-- d -->", {3}},
      {"<p>x<br><img/>{# c #}<i></i></p>y", {2, 4, 0}},
      {"</p><div><ul><li>1</li><li>2</li></ul></div>z", {2, 1, 2, 1, 1}},
      {"<c-raw><p></c-raw><script><p></script><INPUT x><p >", {4, 0}},
      {"<p\n{# c #} a>t", {1, 1}},
  };
  for (const SizesCase& c : cases) {
    const GrammarResult result = zarvo::template_parser::TemplateGrammar::parse(TemplateRule::template_, c.text);
    ASSERT_TRUE(result.ok()) << c.text;
    const auto sizes = result.value().body_sizes();
    EXPECT_EQ(std::vector<uint32_t>(sizes.begin(), sizes.end()), c.sizes) << c.text;
  }
  const GrammarResult pattern =
      zarvo::template_parser::TemplateGrammar::parse(TemplateRule::fill_data_pattern, "{ a }");
  ASSERT_TRUE(pattern.ok());
  EXPECT_TRUE(pattern.value().body_sizes().empty());
}

}  // namespace
}  // namespace grammar_test
