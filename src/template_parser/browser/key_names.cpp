// Key literal names (see the header): a switch over the key's node kind,
// looking inside computed-key brackets once.
#include "template_parser/browser/key_names.hpp"

#include "template_parser/browser/literal_values.hpp"

namespace zarvo::template_parser::browser {

std::string string_literal_value(const SyntaxTree& tree, uint32_t string) {
  const std::string_view text = tree.text(string);
  std::string value;
  if (text.size() >= 2) {
    cook_string_body(text.substr(1, text.size() - 2), value);
  }
  return value;
}

std::optional<std::string> plain_template_text(const SyntaxTree& tree, uint32_t template_string) {
  // One substitution among the direct children is enough: the text then depends on a value known
  // only at run time.
  for (uint32_t child = tree[template_string].first_child; child != kNoNode; child = tree[child].next_sibling) {
    if (tree.kind(child) == NodeKind::TemplateSubstitution) {
      return std::nullopt;
    }
  }
  const std::string_view text = tree.text(template_string);
  std::string value;
  // The first and last bytes are the backticks. A chunk with an escape that cannot be cooked, such
  // as `\x` without two hex digits, has no text either.
  if (text.size() < 2 || !cook_template_chunk(text.substr(1, text.size() - 2), value)) {
    return std::nullopt;
  }
  return value;
}

std::optional<std::string> key_literal_name(const SyntaxTree& tree, const IdentifierTable& names, uint32_t key) {
  bool bracketed = false;
  // The key is replaced by the expression inside the brackets, and `bracketed` remembers it,
  // because a name or a template is treated differently there.
  if (tree.kind(key) == NodeKind::ComputedPropertyName) {
    key = tree.first_named_child(key);
    bracketed = true;
    if (key == kNoNode) {
      return std::nullopt;
    }
  }
  switch (tree.kind(key)) {
    case NodeKind::PropertyIdentifier:
    case NodeKind::ShorthandPropertyIdentifier:
    case NodeKind::ShorthandPropertyIdentifierPattern:
      // In `{a: 1}` the name is the key itself, but in `{[a]: 1}` it is an expression to evaluate,
      // so no name is known.
      if (bracketed) {
        return std::nullopt;
      }
      return std::string(names.name(key));
    case NodeKind::String:
      return string_literal_value(tree, key);
    case NodeKind::Number:
      // Different spellings of one number meet in one name: `1_000` and `1e3` both give "1000".
      return numeric_literal_name(tree.text(key));
    case NodeKind::Null:
      return std::string("null");
    case NodeKind::Regex:
      return std::string(tree.text(key));
    case NodeKind::TemplateString:
      return bracketed ? plain_template_text(tree, key) : std::nullopt;
    default:
      return std::nullopt;
  }
}

}  // namespace zarvo::template_parser::browser
