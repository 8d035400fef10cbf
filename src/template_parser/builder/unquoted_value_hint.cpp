#include "template_parser/builder/unquoted_value_hint.hpp"

#include <optional>

#include <fmt/format.h>

#include "template_parser/grammar/template_grammar.hpp"
#include "template_parser/grammar/template_rule.hpp"

namespace zarvo::template_parser {
namespace {

// The last child of `pair` of rule `rule`, if any (siblings stepped over
// whole).
std::optional<GrammarPair> last_child(const GrammarPair& pair, TemplateRule rule) {
  std::optional<GrammarPair> last;
  for (const GrammarPair child : pair.children()) {
    if (child.rule() == rule) last = child;
  }
  return last;
}

std::optional<GrammarPair> only_child(const GrammarPair& pair, TemplateRule rule) {
  if (!pair.has_children()) return std::nullopt;
  const GrammarPair child = pair.children().front();
  return child.rule() == rule ? std::optional(child) : std::nullopt;
}

// The attribute of the start tag that ends `tree`'s text, when its last
// attribute is an unquoted value ending right before the tag's ">".
std::optional<GrammarPair> attribute_ending_tag(const GrammarTree& tree) {
  const GrammarPair root = tree.root();
  const std::optional<GrammarPair> element = last_child(root, TemplateRule::template_element);
  if (!element) return std::nullopt;
  const std::optional<GrammarPair> tag = only_child(*element, TemplateRule::html_tag);
  if (!tag) return std::nullopt;
  const std::optional<GrammarPair> start_tag = only_child(*tag, TemplateRule::html_start_tag);
  if (!start_tag || start_tag->end() != tree.text().size()) return std::nullopt;
  const std::optional<GrammarPair> attribute = last_child(*start_tag, TemplateRule::html_attribute);
  if (!attribute || attribute->end() + 1 != start_tag->end()) return std::nullopt;
  return attribute;
}

}  // namespace

std::string unquoted_value_stop_hint(std::string_view text, uint32_t position, uint64_t* steps) {
  if (position >= text.size()) return {};
  const std::string_view rest = text.substr(position);
  const bool comment = rest.starts_with("{#");
  const char stop = rest.front();
  if (!comment && stop != '"' && stop != '\'' && stop != '=' && stop != '<') return {};
  // The text up to the failure with one value character and a ">" after it
  // ends in the tag that failed, when an unquoted value stopped there.
  std::string probe(text.substr(0, position));
  probe += "x>";
  const GrammarResult parsed = TemplateGrammar::parse(TemplateRule::template_, probe, steps);
  if (!parsed.ok()) return {};
  const std::optional<GrammarPair> attribute = attribute_ending_tag(parsed.value());
  if (!attribute) return {};
  const GrammarPair name = attribute->children().front();
  const std::optional<GrammarPair> value_pair = last_child(*attribute, TemplateRule::html_attribute_value);
  if (!value_pair) return {};
  const std::optional<GrammarPair> value = only_child(*value_pair, TemplateRule::unquoted_value);
  if (!value) return {};
  const bool value_starts_here = value->start() == position;
  if (comment) {
    // "{#" after a value's first character is an unclosed comment.
    if (!value_starts_here) return {};
    return fmt::format(". An unquoted value cannot start with '{{#': quote the value of '{}', or write the comment "
                       "apart from it, after white space",
                       name.text());
  }
  // A quote where the value starts opens a quoted value left unclosed.
  if (value_starts_here && (stop == '"' || stop == '\'')) return {};
  // The character named in the quotes that do not hold it.
  const char quote = stop == '\'' ? '"' : '\'';
  return fmt::format(". An unquoted value cannot hold {1}{0}{1}: quote the value of '{2}'", stop, quote, name.text());
}

bool quoted_value_ends_tag_at(std::string_view text, uint32_t position, uint64_t* steps) {
  std::string probe(text.substr(0, position));
  probe += '>';
  const GrammarResult parsed = TemplateGrammar::parse(TemplateRule::template_, probe, steps);
  if (!parsed.ok()) return false;
  const std::optional<GrammarPair> attribute = attribute_ending_tag(parsed.value());
  if (!attribute) return false;
  const std::optional<GrammarPair> value_pair = last_child(*attribute, TemplateRule::html_attribute_value);
  if (!value_pair || !value_pair->has_children()) return false;
  const TemplateRule kind = value_pair->children().front().rule();
  return kind == TemplateRule::double_quoted_value || kind == TemplateRule::single_quoted_value;
}

}  // namespace zarvo::template_parser
