// Raw blocks and the four text containers: content taken whole, end tags in
// any letter case, what ends the content, and the fall back to ordinary
// start tags when the end tag is missing.
#include <gtest/gtest.h>

#include "grammar_test_support.hpp"

namespace grammar_test {
namespace {


// Pairs print as rule[start,end) with byte offsets into the input and children in parentheses. The
// content pair has no children, which shows that nothing inside was parsed: in the second case "{{
// x }}" fills bytes 7 to 14 without a template_expression pair.
TEST(TemplateRaw, ContentIsTakenVerbatim) {
  // Empty content still records a zero-width pair, [7,7] in the first case, so a closed raw block
  // has the same three children whatever it holds. The closing name must match whole: "</c-rawx>"
  // is nine bytes of content, moving the real end tag to 16. Whitespace before the end tag's ">"
  // is accepted.
  const Case cases[] = {
      {"<c-raw></c-raw>",
       "html_raw[0,15](html_raw_start_tag[0,7](html_raw_tag_name[1,6]) html_raw_content[7,7] "
       "html_raw_end_tag[7,15](html_raw_tag_name[9,14]))"},
      {"<c-raw>{{ x }}</c-raw>",
       "html_raw[0,22](html_raw_start_tag[0,7](html_raw_tag_name[1,6]) html_raw_content[7,14] "
       "html_raw_end_tag[14,22](html_raw_tag_name[16,21]))"},
      // Raw blocks do not nest: the first end tag closes.
      {"<c-raw><c-raw>a</c-raw></c-raw>",
       "html_raw[0,23](html_raw_start_tag[0,7](html_raw_tag_name[1,6]) html_raw_content[7,15] "
       "html_raw_end_tag[15,23](html_raw_tag_name[17,22])) html_tag[23,31](html_end_tag[23,31](html_tag_name[25,30]))"},
      {"<c-raw></c-rawx></c-raw>",
       "html_raw[0,24](html_raw_start_tag[0,7](html_raw_tag_name[1,6]) html_raw_content[7,16] "
       "html_raw_end_tag[16,24](html_raw_tag_name[18,23]))"},
      {"<c-raw a=\"1\" {#c#}></c-raw >",
       "html_raw[0,28](html_raw_start_tag[0,19](html_raw_tag_name[1,6] "
       "html_attribute[7,12](html_attribute_name[7,8] html_attribute_value[8,12](double_quoted_value[9,12])) "
       "spacing[13,18](template_comment[13,18])) html_raw_content[19,19] "
       "html_raw_end_tag[19,28](html_raw_tag_name[21,26]))"},
      // "c-raw" is case-sensitive; without an end tag the start tag is ordinary.
      {"<C-RAW>a</C-RAW>",
       "html_tag[0,7](html_start_tag[0,7](html_tag_name[1,6])) text[7,8] "
       "html_tag[8,16](html_end_tag[8,16](html_tag_name[10,15]))"},
      {"<c-raw>a", "html_tag[0,7](html_start_tag[0,7](html_tag_name[1,6])) text[7,8]"},
  };
  // EXPECT rather than ASSERT lets the remaining cases run after a mismatch, and the streamed
  // input tells which one failed.
  for (const Case& c : cases) EXPECT_EQ(elements(c.text), c.outcome) << c.text;
}

// Unlike a raw block, a container splits its content into text runs, template expressions and
// template comments, while markup stays text. In the style case "a{{ b }}c{# d #}" gives pairs at
// 7, 8, 15 and 16, but "<b>x</b>" in the textarea is one run, [10,18].
TEST(TemplateContainer, Content) {
  // Only the container's own name ends it, so "</style>" within a script stays in the run [8,18].
  // Letter case may differ between the two tags, as in "<STYLE>" closed by "</style>". Empty
  // content keeps its pair but has no text child.
  const Case cases[] = {
      {"<script></script>",
       "html_text_container[0,17](html_script[0,17](html_script_start_tag[0,8](html_script_tag_name[1,7]) "
       "html_script_content[8,8] html_script_end_tag[8,17](html_script_tag_name[10,16])))"},
      {"<script>x</SCRIPT>",
       "html_text_container[0,18](html_script[0,18](html_script_start_tag[0,8](html_script_tag_name[1,7]) "
       "html_script_content[8,9](html_script_text[8,9]) html_script_end_tag[9,18](html_script_tag_name[11,17])))"},
      {"<script>x</script >",
       "html_text_container[0,19](html_script[0,19](html_script_start_tag[0,8](html_script_tag_name[1,7]) "
       "html_script_content[8,9](html_script_text[8,9]) "
       "html_script_end_tag[9,19](html_script_tag_name[11,17])))"},
      {"<textarea><b>x</b></textarea>",
       "html_text_container[0,29](html_textarea[0,29](html_textarea_start_tag[0,10](html_textarea_tag_name[1,9]) "
       "html_textarea_content[10,18](html_textarea_text[10,18]) "
       "html_textarea_end_tag[18,29](html_textarea_tag_name[20,28])))"},
      {"<script>a</style>b</script>",
       "html_text_container[0,27](html_script[0,27](html_script_start_tag[0,8](html_script_tag_name[1,7]) "
       "html_script_content[8,18](html_script_text[8,18]) html_script_end_tag[18,27](html_script_tag_name[20,26])))"},
      {"<title>{{ t }}</title>",
       "html_text_container[0,22](html_title[0,22](html_title_start_tag[0,7](html_title_tag_name[1,6]) "
       "html_title_content[7,14](template_expression[7,14](python_expr[10,12])) "
       "html_title_end_tag[14,22](html_title_tag_name[16,21])))"},
      {"<STYLE>a{{ b }}c{# d #}</style>",
       "html_text_container[0,31](html_style[0,31](html_style_start_tag[0,7](html_style_tag_name[1,6]) "
       "html_style_content[7,23](html_style_text[7,8] template_expression[8,15](python_expr[11,13]) "
       "html_style_text[15,16] template_comment[16,23]) "
       "html_style_end_tag[23,31](html_style_tag_name[25,30])))"},
      // An incomplete end tag is content.
      {"<title>a</title b</title>",
       "html_text_container[0,25](html_title[0,25](html_title_start_tag[0,7](html_title_tag_name[1,6]) "
       "html_title_content[7,17](html_title_text[7,17]) html_title_end_tag[17,25](html_title_tag_name[19,24])))"},
      // Longer names and the self-closing form are ordinary tags.
      {"<script/>", "html_tag[0,9](html_self_closing_tag[0,9](html_tag_name[1,7]))"},
  };
  // The expected strings start at the element itself: elements() leaves out the template root, the
  // template_element wrappers and the EOI pair that parse_template() prints.
  for (const Case& c : cases) EXPECT_EQ(elements(c.text), c.outcome) << c.text;
}

// The offset is the furthest point reached, not where the container starts. In the first case the
// incomplete "</style" is read as text, so the error lies at the end of the input, 7 + 1 + 7 = 15.
TEST(TemplateContainer, Failures) {
  // In the second case the container and the fall back to an ordinary start tag both stop at the
  // unclosed "{#" at byte 9, so one list names what either could have taken: container rules
  // beside EOI and template_element.
  const Case cases[] = {
      {"<style>a</style",
       "error@15: expected html_style_end_tag, html_style_text, template_expression, or template_comment"},
      {"<script>a{# b",
       "error@9: expected EOI, template_element, html_script_end_tag, html_script_text, template_expression, or "
       "template_comment"},
      // The end-tag lookahead matched whitespace beyond anything tried later:
      // its successes are what the error names, as unexpected.
      {"<script><p</script {{} ", "error@22: unexpected spacing or spacing_with_whitespace"},
      {"<script>{{ a",
       "error@12: expected python_comment, python_str_triple_double, python_str_triple_single, "
       "python_str_double, python_str_single, or python_other_char"},
  };
  // The whole message is compared, so the order of the rule names and the wording of the list are
  // fixed here along with the position.
  for (const Case& c : cases) EXPECT_EQ(parse_template(c.text), c.outcome) << c.text;
}

}  // namespace
}  // namespace grammar_test
