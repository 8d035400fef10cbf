// The 75 rules of the template grammar: ids, names and markers.
//
// Ids are the declaration order of the grammar and never change; a rule's
// name is what error messages and debugging output print. The enumerators
// carry the rule names themselves, except that `template`, a C++ keyword,
// is spelled `template_` (its printed name is "template").
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace zarvo::template_parser {

enum class TemplateRule : uint8_t {
  EOI = 0,
  template_ = 1,
  template_element = 2,
  html_comment = 3,
  html_comment_content = 4,
  html_directive = 5,
  directive_content = 6,
  html_processing_instruction = 7,
  processing_instruction_content = 8,
  html_raw = 9,
  html_raw_start_tag = 10,
  html_raw_end_tag = 11,
  html_raw_content = 12,
  html_raw_tag_name = 13,
  html_text_container = 14,
  html_script = 15,
  html_script_start_tag = 16,
  html_script_end_tag = 17,
  html_script_content = 18,
  html_script_text = 19,
  html_script_tag_name = 20,
  html_style = 21,
  html_style_start_tag = 22,
  html_style_end_tag = 23,
  html_style_content = 24,
  html_style_text = 25,
  html_style_tag_name = 26,
  html_textarea = 27,
  html_textarea_start_tag = 28,
  html_textarea_end_tag = 29,
  html_textarea_content = 30,
  html_textarea_text = 31,
  html_textarea_tag_name = 32,
  html_title = 33,
  html_title_start_tag = 34,
  html_title_end_tag = 35,
  html_title_content = 36,
  html_title_text = 37,
  html_title_tag_name = 38,
  html_tag = 39,
  html_start_tag = 40,
  html_end_tag = 41,
  html_self_closing_tag = 42,
  html_tag_name = 43,
  html_attribute = 44,
  html_meta_attribute_name = 45,
  html_attribute_name = 46,
  html_attribute_value = 47,
  double_quoted_value = 48,
  single_quoted_value = 49,
  unquoted_value = 50,
  template_expression = 51,
  template_comment = 52,
  template_comment_content = 53,
  text = 54,
  python_expr = 55,
  python_comment = 56,
  python_str_triple_double = 57,
  python_str_triple_single = 58,
  python_str_double = 59,
  python_str_single = 60,
  python_esc = 61,
  python_nested_curly = 62,
  python_other_char = 63,
  fill_data_pattern = 64,
  fill_data_destructure = 65,
  fill_data_item = 66,
  fill_data_rest = 67,
  fill_data_field = 68,
  fill_data_identifier = 69,
  fill_data_ws = 70,
  fill_data_ws_required = 71,
  spacing = 72,
  spacing_with_whitespace = 73,
  WHITESPACE = 74,
};

inline constexpr size_t kTemplateRuleCount = 75;

// How a rule takes part in recording and expectation tracking.
//   None: inherits the caller's atomicity mode.
//   Atomic: recorded and tracked in the caller's mode; its definition
//     matches in atomic mode (nothing inside records or is tracked).
//   CompoundAtomic: switches to compound mode for its whole invocation.
//   Silent: records no pair and is never tracked.
enum class RuleMarker : uint8_t { None, Atomic, CompoundAtomic, Silent };

// The rule's name as messages print it ("EOI", "template", "html_tag", ...).
std::string_view template_rule_name(TemplateRule rule);

RuleMarker template_rule_marker(TemplateRule rule);

// "atomic", "compound-atomic", "silent" or "none".
std::string_view rule_marker_name(RuleMarker marker);

inline constexpr size_t rule_index(TemplateRule rule) { return static_cast<size_t>(rule); }

// The bytes `WHITESPACE` matches: those HTML reads as white space in a tag
// (space, tab, line feed, form feed, carriage return).
inline constexpr bool is_template_space(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r';
}

}  // namespace zarvo::template_parser
