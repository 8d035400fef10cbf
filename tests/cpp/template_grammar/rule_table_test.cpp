// The rule table: ids, names and markers, and the definitions printed back
// in the grammar's notation (compared with the notation they were written
// from).
#include <algorithm>
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "template_parser/grammar/grammar_table.hpp"
#include "template_parser/grammar/template_rule.hpp"

namespace zarvo::template_parser {
namespace {

using R = TemplateRule;

// Pins the rule table to literal expectations. The first test samples ids, names and markers, then
// walks every id below `kTemplateRuleCount` to compare totals, so a marker change in a rule
// without a row can still show. The second prints definitions back as text and compares them
// character for character, then looks at the whole printed grammar. Nothing is parsed here; what
// the rules match is left to the tests that parse.
TEST(TemplateRuleTable, IdsNamesAndMarkers) {
  struct Row {
    R rule;
    size_t id;
    // Can differ from the enumerator: `template_` prints as "template", a C++ keyword that cannot
    // name an enumerator.
    const char* name;
    RuleMarker marker;
  };
  // Ids are written out as numbers, and 38 and 39, 87 and 88, 97 and 98 are neighbours, so a rule
  // inserted between two of them has to shift a row here.
  const Row rows[] = {
      {R::EOI, 0, "EOI", RuleMarker::None},
      {R::template_, 1, "template", RuleMarker::CompoundAtomic},
      {R::html_raw_content, 12, "html_raw_content", RuleMarker::Atomic},
      {R::html_title_tag_name, 38, "html_title_tag_name", RuleMarker::Atomic},
      {R::html_xmp, 39, "html_xmp", RuleMarker::None},
      {R::html_noframes_tag_name, 62, "html_noframes_tag_name", RuleMarker::Atomic},
      {R::html_start_tag, 64, "html_start_tag", RuleMarker::CompoundAtomic},
      {R::python_esc, 85, "python_esc", RuleMarker::Silent},
      {R::python_other_char, 87, "python_other_char", RuleMarker::None},
      {R::fill_data_pattern, 88, "fill_data_pattern", RuleMarker::CompoundAtomic},
      {R::spacing_with_whitespace, 97, "spacing_with_whitespace", RuleMarker::CompoundAtomic},
      {R::WHITESPACE, 98, "WHITESPACE", RuleMarker::Silent},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(rule_index(row.rule), row.id);
    EXPECT_EQ(template_rule_name(row.rule), row.name);
    EXPECT_EQ(template_rule_marker(row.rule), row.marker) << row.name;
  }
  // The set drops duplicates, so its size equals the rule count only when no two rules share a
  // name.
  std::set<std::string_view> names;
  // Indexed by marker value, so a new marker needs another slot.
  size_t counts[4] = {};
  for (size_t i = 0; i < kTemplateRuleCount; ++i) {
    names.insert(template_rule_name(static_cast<R>(i)));
    ++counts[static_cast<size_t>(template_rule_marker(static_cast<R>(i)))];
  }
  EXPECT_EQ(names.size(), kTemplateRuleCount);
  // The tally for `None` is not compared; it is the remainder, the rule count less 5 + 9 + 38 =
  // 52.
  EXPECT_EQ(counts[static_cast<size_t>(RuleMarker::Silent)], 5u);
  EXPECT_EQ(counts[static_cast<size_t>(RuleMarker::CompoundAtomic)], 9u);
  EXPECT_EQ(counts[static_cast<size_t>(RuleMarker::Atomic)], 38u);
}

TEST(TemplateRuleTable, DefinitionsInNotation) {
  struct Row {
    R rule;
    const char* definition;
  };
  // Order inside a definition matters: `python_esc` comes first in the string rule so that a
  // backslash takes the following quote with it; tried second, that quote would end the string.
  // `unquoted_value` has two branches because the first needs a character before its "{{", and the
  // second covers a value that begins with "{{".
  const Row rows[] = {
      {R::template_, "template_element* EOI"},
      {R::html_comment_content, "( ! \"-->\" ANY )*"},
      {R::html_raw_start_tag, "\"<\" html_raw_tag_name ( spacing_with_whitespace html_attribute )* spacing* \">\""},
      {R::html_raw_content, "( ! html_raw_end_tag ANY )*"},
      {R::html_style_content, "( template_expression | template_comment | html_style_text )*"},
      {R::html_textarea_text, "( ! ( html_textarea_end_tag | \"{{\" | \"{#\" ) ANY )+"},
      {R::html_title_tag_name, "^\"title\""},
      {R::html_iframe_text, "( ! ( html_iframe_end_tag | \"{{\" | \"{#\" ) ANY )+"},
      {R::html_noembed_tag_name, "^\"noembed\""},
      {R::html_self_closing_tag,
       "\"<\" html_tag_name ( spacing_with_whitespace html_attribute )* spacing* \"/\" \">\""},
      {R::html_tag_name, "ASCII_ALPHA ( ! ( WHITESPACE | \"/\" | \">\" | \"{#\" ) ANY )*"},
      {R::html_attribute_value,
       "WHITESPACE* \"=\" WHITESPACE* ( double_quoted_value | single_quoted_value | unquoted_value )"},
      {R::unquoted_value,
       "( ! \"{{\" ! ( WHITESPACE | \"\\\"\" | \"'\" | \"=\" | \"<\" | \">\" | \"{#\" ) ANY )+ ( \"{{\" ( ! ( WHITESPACE | "
       "\"<\" | \">\" | \"{#\" ) ANY )* )? | \"{{\" ( ! ( WHITESPACE | \"<\" | \">\" | \"{#\" ) ANY )*"},
      {R::spacing_with_whitespace, "( template_comment* WHITESPACE template_comment* )+"},
      {R::text, "( ! ( \"<\" ( ASCII_ALPHA | \"/\" | \"!\" | \"?\" ) ) ! \"{{\" ! \"{#\" ANY )+"},
      {R::python_comment, "\"#\" ( ! ( \"\\r\" | \"\\n\" | \"}}\" ) ANY )*"},
      {R::python_str_double, "\"\\\"\" ( python_esc | ! \"\\\"\" ANY )* \"\\\"\""},
      {R::python_esc, "\"\\\\\" ANY"},
      {R::fill_data_pattern, "SOI fill_data_ws ( fill_data_destructure | fill_data_identifier ) fill_data_ws EOI"},
      {R::fill_data_destructure,
       "\"{\" fill_data_ws fill_data_item ( fill_data_ws \",\" fill_data_ws fill_data_item )* fill_data_ws \",\"? "
       "fill_data_ws \"}\""},
      {R::fill_data_identifier, "( \"_\" | XID_START ) ( \"_\" | XID_CONTINUE )*"},
      {R::WHITESPACE, "\" \" | \"\\t\" | \"\\n\" | \"\\f\" | \"\\r\""},
  };
  for (const Row& row : rows) EXPECT_EQ(rule_definition_text(row.rule), row.definition);
  const std::string all = grammar_text();
  // The line feeds at both ends make this match one whole line, marker included, and not a
  // fragment of a longer one.
  EXPECT_NE(all.find("\ntemplate_comment (atomic): \"{#\" template_comment_content \"#}\"\n"), std::string::npos);
  EXPECT_EQ(std::count(all.begin(), all.end(), '\n'), 99);
}

}  // namespace
}  // namespace zarvo::template_parser
