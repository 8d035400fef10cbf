// Rule names and markers, one row per rule in id order.
#include "template_parser/grammar/template_rule.hpp"

#include <array>

namespace zarvo::template_parser {
namespace {

// Holds the printed name and the marker of each grammar rule in one constant table, and answers
// lookups by using the rule's id as the index. Both lookups read the same row, so a name and its
// marker cannot drift apart. The table is built at compile time and never changes, which lets
// concurrent parses read it without locking and leaves no initialization order to respect.
struct RuleRow {
  std::string_view name;
  RuleMarker marker;
};

constexpr RuleMarker kNone = RuleMarker::None;
constexpr RuleMarker kAtomic = RuleMarker::Atomic;
constexpr RuleMarker kCompound = RuleMarker::CompoundAtomic;
constexpr RuleMarker kSilent = RuleMarker::Silent;

// A row's position is its rule's id, so a row and its enumerator must be added or moved together;
// otherwise the rules in between take a neighbour's name and marker. A surplus row does not
// compile, but with one row too few the last element is filled with an empty name and None. The
// text containers help when checking positions: container k, counted from 0, starts at row 15 + 6
// * k, which puts html_style at 21 and html_noframes at 57. In each of them the text and tag name
// rows are atomic and the other four are unmarked.
constexpr std::array<RuleRow, kTemplateRuleCount> kRows{{
    {"EOI", kNone},
    {"template", kCompound},
    {"template_element", kNone},
    {"html_comment", kNone},
    {"html_comment_content", kAtomic},
    {"html_directive", kAtomic},
    {"directive_content", kAtomic},
    {"html_processing_instruction", kAtomic},
    {"processing_instruction_content", kAtomic},
    {"html_raw", kNone},
    {"html_raw_start_tag", kNone},
    {"html_raw_end_tag", kNone},
    {"html_raw_content", kAtomic},
    {"html_raw_tag_name", kAtomic},
    {"html_text_container", kNone},
    {"html_script", kNone},
    {"html_script_start_tag", kNone},
    {"html_script_end_tag", kNone},
    {"html_script_content", kNone},
    {"html_script_text", kAtomic},
    {"html_script_tag_name", kAtomic},
    {"html_style", kNone},
    {"html_style_start_tag", kNone},
    {"html_style_end_tag", kNone},
    {"html_style_content", kNone},
    {"html_style_text", kAtomic},
    {"html_style_tag_name", kAtomic},
    {"html_textarea", kNone},
    {"html_textarea_start_tag", kNone},
    {"html_textarea_end_tag", kNone},
    {"html_textarea_content", kNone},
    {"html_textarea_text", kAtomic},
    {"html_textarea_tag_name", kAtomic},
    {"html_title", kNone},
    {"html_title_start_tag", kNone},
    {"html_title_end_tag", kNone},
    {"html_title_content", kNone},
    {"html_title_text", kAtomic},
    {"html_title_tag_name", kAtomic},
    {"html_xmp", kNone},
    {"html_xmp_start_tag", kNone},
    {"html_xmp_end_tag", kNone},
    {"html_xmp_content", kNone},
    {"html_xmp_text", kAtomic},
    {"html_xmp_tag_name", kAtomic},
    {"html_iframe", kNone},
    {"html_iframe_start_tag", kNone},
    {"html_iframe_end_tag", kNone},
    {"html_iframe_content", kNone},
    {"html_iframe_text", kAtomic},
    {"html_iframe_tag_name", kAtomic},
    {"html_noembed", kNone},
    {"html_noembed_start_tag", kNone},
    {"html_noembed_end_tag", kNone},
    {"html_noembed_content", kNone},
    {"html_noembed_text", kAtomic},
    {"html_noembed_tag_name", kAtomic},
    {"html_noframes", kNone},
    {"html_noframes_start_tag", kNone},
    {"html_noframes_end_tag", kNone},
    {"html_noframes_content", kNone},
    {"html_noframes_text", kAtomic},
    {"html_noframes_tag_name", kAtomic},
    {"html_tag", kNone},
    {"html_start_tag", kCompound},
    {"html_end_tag", kCompound},
    {"html_self_closing_tag", kCompound},
    {"html_tag_name", kAtomic},
    {"html_attribute", kNone},
    {"html_meta_attribute_name", kAtomic},
    {"html_attribute_name", kAtomic},
    {"html_attribute_value", kNone},
    {"double_quoted_value", kAtomic},
    {"single_quoted_value", kAtomic},
    {"unquoted_value", kAtomic},
    {"template_expression", kCompound},
    {"template_comment", kAtomic},
    {"template_comment_content", kAtomic},
    {"text", kAtomic},
    {"python_expr", kCompound},
    {"python_comment", kAtomic},
    {"python_str_triple_double", kAtomic},
    {"python_str_triple_single", kAtomic},
    {"python_str_double", kAtomic},
    {"python_str_single", kAtomic},
    {"python_esc", kSilent},
    {"python_nested_curly", kSilent},
    {"python_other_char", kNone},
    {"fill_data_pattern", kCompound},
    {"fill_data_destructure", kNone},
    {"fill_data_item", kNone},
    {"fill_data_rest", kNone},
    {"fill_data_field", kNone},
    {"fill_data_identifier", kAtomic},
    {"fill_data_ws", kSilent},
    {"fill_data_ws_required", kSilent},
    {"spacing", kCompound},
    {"spacing_with_whitespace", kCompound},
    {"WHITESPACE", kSilent},
}};

}  // namespace

// The index is not range-checked, so rule must be a declared enumerator, 0 to 98; a larger number
// cast to TemplateRule would read past the table. The view refers to a string literal and stays
// valid for the whole run.
std::string_view template_rule_name(TemplateRule rule) { return kRows[rule_index(rule)].name; }

// Has the same precondition as template_rule_name. Silent rules have rows too, since each id needs
// its place.
RuleMarker template_rule_marker(TemplateRule rule) { return kRows[rule_index(rule)].marker; }

// Unlike the two lookups above, this accepts any value: one that matches no case falls through to
// "none".
std::string_view rule_marker_name(RuleMarker marker) {
  switch (marker) {
    case RuleMarker::Atomic:
      return "atomic";
    case RuleMarker::CompoundAtomic:
      return "compound-atomic";
    case RuleMarker::Silent:
      return "silent";
    case RuleMarker::None:
      // None is listed, with no default label, so that a compiler can warn when a new marker has
      // no case here.
      break;
  }
  return "none";
}

}  // namespace zarvo::template_parser
