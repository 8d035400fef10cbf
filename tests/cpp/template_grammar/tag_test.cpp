// Tags and attributes: the three tag forms, names, the three value
// quotings, meta attributes, whitespace and comments inside tags, and where
// a broken tag fails.
#include <gtest/gtest.h>

#include "grammar_test_support.hpp"

namespace grammar_test {
namespace {


// Parses whole templates built around one or two tags and compares what the tag rules record. The
// first three tests use `elements`, which strips the template and `template_element` wrappers and
// the EOI pair, so a row lists just the elements, separated by spaces, with offsets still counted
// from the start of the text. The failure test uses `parse_template`, whose error line carries the
// offset and the expected rules. Both helpers run fast and plain mode through `parse_checked`, so
// each row also checks that the modes agree.
TEST(TemplateTag, Forms) {
  // The characters after the name choose the form: "/" ends a name, so "<div/>" is self-closing
  // with the name [1,4], while "<" does not, so "<b<c>" is one tag named "b<c". "<scripts>" is no
  // script container, because its name runs on past "script"; its content and end tag are
  // therefore separate elements. End tags accept attributes like start tags do.
  const Case cases[] = {
      {"<div>", "html_tag[0,5](html_start_tag[0,5](html_tag_name[1,4]))"},
      {"</div >", "html_tag[0,7](html_end_tag[0,7](html_tag_name[2,5]))"},
      {"<div/>", "html_tag[0,6](html_self_closing_tag[0,6](html_tag_name[1,4]))"},
      // White space in a tag is matched but not recorded: spacing pairs are
      // kept only for the template comments they hold.
      {"<br />", "html_tag[0,6](html_self_closing_tag[0,6](html_tag_name[1,3]))"},
      {"<p a=\"x\"\n\t >", "html_tag[0,12](html_start_tag[0,12](html_tag_name[1,2] "
       "html_attribute[3,8](html_attribute_name[3,4] html_attribute_value[4,8](double_quoted_value[5,8]))))"},
      // A tag name runs to whitespace, "/", ">" or "{#".
      {"<b<c>", "html_tag[0,5](html_start_tag[0,5](html_tag_name[1,4]))"},
      {"<x-y:z.w>", "html_tag[0,9](html_start_tag[0,9](html_tag_name[1,8]))"},
      {"</div foo=\"x\">",
       "html_tag[0,14](html_end_tag[0,14](html_tag_name[2,5] "
       "html_attribute[6,13](html_attribute_name[6,9] html_attribute_value[9,13](double_quoted_value[10,13]))))"},
      {"<scripts>a</scripts>",
       "html_tag[0,9](html_start_tag[0,9](html_tag_name[1,8])) text[9,10] "
       "html_tag[10,20](html_end_tag[10,20](html_tag_name[12,19]))"},
      // Unclosed containers and raw blocks fall back to ordinary start tags.
      {"<script>x", "html_tag[0,8](html_start_tag[0,8](html_tag_name[1,7])) text[8,9]"},
      {"<c-raw>{{ x }}",
       "html_tag[0,7](html_start_tag[0,7](html_tag_name[1,6])) "
       "template_expression[7,14](python_expr[10,12])"},
  };
  for (const Case& c : cases) EXPECT_EQ(elements(c.text), c.outcome) << c.text;
}

TEST(TemplateTag, Attributes) {
  // An unquoted value may hold "/", so "<a href=foo/>" has the value "foo/" at [8,12] and is a
  // start tag, not a self-closing one. Spans of quoted values include their quotes. Braces do not
  // protect white space: "{{ a }}" breaks at each space into a value and two names. Nor does "}}"
  // end a value: in the row with "a{{" it runs from 7 up to the ">" at 19, taking the "/" along.
  const Case cases[] = {
      {"<a href=foo/>",
       "html_tag[0,13](html_start_tag[0,13](html_tag_name[1,2] "
       "html_attribute[3,12](html_attribute_name[3,7] html_attribute_value[7,12](unquoted_value[8,12]))))"},
      // The value's span begins with the whitespace before "=".
      {"<div a = \"x\" b>",
       "html_tag[0,15](html_start_tag[0,15](html_tag_name[1,4] "
       "html_attribute[5,12](html_attribute_name[5,6] html_attribute_value[6,12](double_quoted_value[9,12])) "
       "html_attribute[13,14](html_attribute_name[13,14])))"},
      {"<div\ta\n=\n\"x\">",
       "html_tag[0,13](html_start_tag[0,13](html_tag_name[1,4] "
       "html_attribute[5,12](html_attribute_name[5,6] html_attribute_value[6,12](double_quoted_value[9,12]))))"},
      {"<div #c-if=\"x\" #c->",
       "html_tag[0,19](html_start_tag[0,19](html_tag_name[1,4] "
       "html_attribute[5,14](html_meta_attribute_name[5,10] html_attribute_value[10,14](double_quoted_value[11,14])) "
       "html_attribute[15,18](html_meta_attribute_name[15,18])))"},
      // "{{" is an unquoted value, "a" and "}}" attribute names.
      {"<div x={{ a }}>",
       "html_tag[0,15](html_start_tag[0,15](html_tag_name[1,4] "
       "html_attribute[5,9](html_attribute_name[5,6] html_attribute_value[6,9](unquoted_value[7,9])) "
       "html_attribute[10,11](html_attribute_name[10,11]) "
       "html_attribute[12,14](html_attribute_name[12,14])))"},
      // After its first "{{" an unquoted value takes quotes and "=" too.
      {"<div x={{'a b'}}>",
       "html_tag[0,17](html_start_tag[0,17](html_tag_name[1,4] "
       "html_attribute[5,11](html_attribute_name[5,6] html_attribute_value[6,11](unquoted_value[7,11])) "
       "html_attribute[12,16](html_attribute_name[12,16])))"},
      {"<div x=a{{\"}}\"=1}}/>",
       "html_tag[0,20](html_start_tag[0,20](html_tag_name[1,4] "
       "html_attribute[5,19](html_attribute_name[5,6] html_attribute_value[6,19](unquoted_value[7,19]))))"},
      {"<div a='b\"c'>",
       "html_tag[0,13](html_start_tag[0,13](html_tag_name[1,4] "
       "html_attribute[5,12](html_attribute_name[5,6] html_attribute_value[6,12](single_quoted_value[7,12]))))"},
      {"<div a=\"b'c\">",
       "html_tag[0,13](html_start_tag[0,13](html_tag_name[1,4] "
       "html_attribute[5,12](html_attribute_name[5,6] html_attribute_value[6,12](double_quoted_value[7,12]))))"},
      {"<div \"a\">",
       "html_tag[0,9](html_start_tag[0,9](html_tag_name[1,4] "
       "html_attribute[5,8](html_attribute_name[5,8])))"},
  };
  for (const Case& c : cases) EXPECT_EQ(elements(c.text), c.outcome) << c.text;
}

TEST(TemplateTag, CommentsInsideTags) {
  // Comments are recorded under different rules depending on what follows. Before an attribute,
  // the whole run is one `spacing_with_whitespace`, which must contain white space: [10,17] is a
  // space, the comment and a space. Before the closing ">" no attribute follows, so each comment
  // gets its own `spacing` pair and the space at 4 leaves none. A comment also ends the tag name,
  // as "<div{#x#} a>" shows.
  const Case cases[] = {
      {"<div a=\"x\" {#c#} b>",
       "html_tag[0,19](html_start_tag[0,19](html_tag_name[1,4] "
       "html_attribute[5,10](html_attribute_name[5,6] html_attribute_value[6,10](double_quoted_value[7,10])) "
       "spacing_with_whitespace[10,17](template_comment[11,16]) html_attribute[17,18](html_attribute_name[17,18])))"},
      {"<div{#x#} a>",
       "html_tag[0,12](html_start_tag[0,12](html_tag_name[1,4] spacing_with_whitespace[4,10](template_comment[4,9]) "
       "html_attribute[10,11](html_attribute_name[10,11])))"},
      {"<div {#x#}{#y#}>",
       "html_tag[0,16](html_start_tag[0,16](html_tag_name[1,4] spacing[5,10](template_comment[5,10]) "
       "spacing[10,15](template_comment[10,15])))"},
  };
  for (const Case& c : cases) EXPECT_EQ(elements(c.text), c.outcome) << c.text;
}

// Text cannot begin with "<" before a letter or "/", so a broken tag has no fallback and ends the
// whole parse.
TEST(TemplateTag, Failures) {
  // Messages name rules, not literals, so a missing ">" shows up only through the rules that could
  // also have stood there. For the same reason "<br / >" reports 4, the "/", although the ">" is
  // missing at 5. Quotes do not nest: in the row with "{{" inside a quoted value, the value closes
  // at the quote at 15 and the error is at 16. An unclosed quote is reported where it opens, at 7,
  // and not at the end of the text.
  const Case cases[] = {
      // The next attribute or the closing literal is missing.
      {"<div a=\"x\"b=\"y\">", "error@10: expected template_comment"},
      {"<div", "error@4: expected template_comment"},
      {"<div class=\"x\"", "error@14: expected template_comment"},
      {"</div", "error@5: expected template_comment"},
      {"<br / >", "error@4: expected html_attribute or template_comment"},
      {"<div/", "error@4: expected template_comment"},
      {"<div ", "error@5: expected html_attribute or template_comment"},
      {"<div a", "error@6: expected html_attribute_value or template_comment"},
      {"<div a{#c#}=\"x\">", "error@11: expected template_comment"},
      {"<div class=\"{{ \"a\" }}\">", "error@16: expected template_comment"},
      // "=" without a usable value.
      {"<div a=>", "error@7: expected double_quoted_value, single_quoted_value, or unquoted_value"},
      {"<div a==b>", "error@7: expected double_quoted_value, single_quoted_value, or unquoted_value"},
      {"<div a= {#c#} \"x\">", "error@8: expected double_quoted_value, single_quoted_value, or unquoted_value"},
      {"<div a=\"x", "error@7: expected double_quoted_value, single_quoted_value, or unquoted_value"},
      // "</" without a letter.
      {"</ div>", "error@2: expected html_tag_name"},
      {"</>", "error@2: expected html_tag_name"},
  };
  // A text that parsed after all would show its full tree here, from the template root, in place
  // of the error line.
  for (const Case& c : cases) EXPECT_EQ(parse_template(c.text), c.outcome) << c.text;
}

}  // namespace
}  // namespace grammar_test
