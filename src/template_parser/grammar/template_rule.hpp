// The 99 rules of the template grammar: ids, names and markers.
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
  html_xmp = 39,
  html_xmp_start_tag = 40,
  html_xmp_end_tag = 41,
  html_xmp_content = 42,
  html_xmp_text = 43,
  html_xmp_tag_name = 44,
  html_iframe = 45,
  html_iframe_start_tag = 46,
  html_iframe_end_tag = 47,
  html_iframe_content = 48,
  html_iframe_text = 49,
  html_iframe_tag_name = 50,
  html_noembed = 51,
  html_noembed_start_tag = 52,
  html_noembed_end_tag = 53,
  html_noembed_content = 54,
  html_noembed_text = 55,
  html_noembed_tag_name = 56,
  html_noframes = 57,
  html_noframes_start_tag = 58,
  html_noframes_end_tag = 59,
  html_noframes_content = 60,
  html_noframes_text = 61,
  html_noframes_tag_name = 62,
  html_tag = 63,
  html_start_tag = 64,
  html_end_tag = 65,
  html_self_closing_tag = 66,
  html_tag_name = 67,
  html_attribute = 68,
  html_meta_attribute_name = 69,
  html_attribute_name = 70,
  html_attribute_value = 71,
  double_quoted_value = 72,
  single_quoted_value = 73,
  unquoted_value = 74,
  template_expression = 75,
  template_comment = 76,
  template_comment_content = 77,
  text = 78,
  python_expr = 79,
  python_comment = 80,
  python_str_triple_double = 81,
  python_str_triple_single = 82,
  python_str_double = 83,
  python_str_single = 84,
  python_esc = 85,
  python_nested_curly = 86,
  python_other_char = 87,
  fill_data_pattern = 88,
  fill_data_destructure = 89,
  fill_data_item = 90,
  fill_data_rest = 91,
  fill_data_field = 92,
  fill_data_identifier = 93,
  fill_data_ws = 94,
  fill_data_ws_required = 95,
  spacing = 96,
  spacing_with_whitespace = 97,
  WHITESPACE = 98,
};

inline constexpr size_t kTemplateRuleCount = 99;

// The text containers (script, style, textarea, title, xmp, iframe, noembed,
// noframes): six rules each, with consecutive ids from `html_script`, in the
// order container, start tag, end tag, content, text, tag name.
inline constexpr size_t kTextContainerCount = 8;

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
