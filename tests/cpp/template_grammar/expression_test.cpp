// Template expressions, template comments and text: what the expression
// scanner steps over to find its "}}", the pairs it leaves, and where an
// unclosed expression fails.
#include <gtest/gtest.h>

#include "grammar_test_support.hpp"

namespace grammar_test {
namespace {

constexpr const char* kScannerRules =
    "expected python_comment, python_str_triple_double, python_str_triple_single, python_str_double, "
    "python_str_single, or python_other_char";


// An expression records its own pair and nothing inside it: the builder
// reads the expression's text, never its parts, so the pair's range is what
// the scanner's behaviour comes to.
TEST(TemplateExpression, Pairs) {
  const Case cases[] = {
      {"a {{ b }} c {# d #} e",
       "text[0,2] template_expression[2,9](python_expr[5,7]) text[9,12] template_comment[12,19] text[19,21]"},
      {"{{}}", "template_expression[0,4](python_expr[2,2])"},
      {"{{ }}", "template_expression[0,5](python_expr[3,3])"},
      {"{{ x\n}}", "template_expression[0,7](python_expr[3,5])"},
      // "}}" inside strings and nested braces does not end the expression.
      {"{{ \"}}\" }}", "template_expression[0,10](python_expr[3,8])"},
      {"{{ '''}}''' }}", "template_expression[0,14](python_expr[3,12])"},
      {"{{ {\"a\": {\"b\": 1}} }}", "template_expression[0,21](python_expr[3,19])"},
      {"{{{ a }}}", "template_expression[0,9](python_expr[2,7])"},
      {"{{ {} }}", "template_expression[0,8](python_expr[3,6])"},
      {"{{ a }}{{ b }}", "template_expression[0,7](python_expr[3,5]) template_expression[7,14](python_expr[10,12])"},
      {"{{ x }} }}", "template_expression[0,7](python_expr[3,5]) text[7,10]"},
      {"{{ a }}}", "template_expression[0,7](python_expr[3,5]) text[7,8]"},
      // A Python comment ends before "}}" (or a line break) and lies inside the expression.
      {"{{ x # note }}", "template_expression[0,14](python_expr[3,12])"},
      {"{{ #a\n}}", "template_expression[0,8](python_expr[3,6])"},
      {"{{ # a } b\n}}", "template_expression[0,13](python_expr[3,11])"},
      // An unclosed quote is an ordinary character.
      {"{{ \"a }}", "template_expression[0,8](python_expr[3,6])"},
      {"{{ \"\"\" }}", "template_expression[0,9](python_expr[3,7])"},
      // Escapes: a backslash takes the next character, a line break included.
      {"{{ 'a\\'}}' }}", "template_expression[0,13](python_expr[3,11])"},
      {"{{ \"\\\n\" }}", "template_expression[0,10](python_expr[3,8])"},
      // Triple quotes take no escapes; an f-string's braces belong to its string.
      {"{{ '''\\''' }}", "template_expression[0,13](python_expr[3,11])"},
      {"{{ f\"{x}}\" }}", "template_expression[0,13](python_expr[3,11])"},
      {"{{ \xc3\xa9 }}", "template_expression[0,8](python_expr[3,6])"},
      // Nothing inside an expression records, however it nests.
      {"{{ [{\"k\": (a, {b})}] }}", "template_expression[0,23](python_expr[3,21])"},
  };
  for (const Case& c : cases) EXPECT_EQ(elements(c.text), c.outcome) << c.text;
}

TEST(TemplateExpression, UnclosedOrUnbalanced) {
  const Case cases[] = {
      {"{{ x", std::string("error@4: ") + kScannerRules},
      {"{{ x }", std::string("error@5: ") + kScannerRules},
      {"{{ a } }}", std::string("error@5: ") + kScannerRules},
      {"{{ { }}", std::string("error@6: ") + kScannerRules},
      {"a {{ \"", std::string("error@6: ") + kScannerRules},
      {"{{ '''", std::string("error@6: ") + kScannerRules},
  };
  for (const Case& c : cases) EXPECT_EQ(parse_template(c.text), c.outcome) << c.text;
}

TEST(TemplateText, RunsAndTheirStops) {
  const Case cases[] = {
      {"< div>", "text[0,6]"},
      {"a < b", "text[0,5]"},
      {"<1", "text[0,2]"},
      {"<\xc3\xa9", "text[0,3]"},
      {"a <", "text[0,3]"},
      {"<<", "text[0,2]"},
      {"a<=b { } }} #} {%", "text[0,17]"},
      {"{", "text[0,1]"},
      {"a{{b}}c", "text[0,1] template_expression[1,6](python_expr[3,4]) text[6,7]"},
      {"a<b>", "text[0,1] html_tag[1,4](html_start_tag[1,4](html_tag_name[2,3]))"},
      {"x\xff\x80y", "text[0,4]"},
  };
  for (const Case& c : cases) EXPECT_EQ(elements(c.text), c.outcome) << c.text;
}

TEST(TemplateComment, FirstCloseWins) {
  const Case cases[] = {
      {"{# a {# b #} c #}", "template_comment[0,12] text[12,17]"},
      {"{##}", "template_comment[0,4]"},
      {"{#}#}", "template_comment[0,5]"},
      {"{# <p> {{ x \n #}", "template_comment[0,16]"},
  };
  for (const Case& c : cases) EXPECT_EQ(elements(c.text), c.outcome) << c.text;
}

}  // namespace
}  // namespace grammar_test
