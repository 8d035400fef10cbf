// Building the identifier table (see the header): one loop over the node
// array; only names that hold a backslash are decoded into owned text, the
// rest are checked in place.
#include "template_parser/browser/identifier_table.hpp"

#include "template_parser/browser/identifier_names.hpp"

namespace zarvo::template_parser::browser {

bool is_identifier_like(NodeKind kind) {
  switch (kind) {
    case NodeKind::Identifier:
    case NodeKind::ShorthandPropertyIdentifier:
    case NodeKind::ShorthandPropertyIdentifierPattern:
    case NodeKind::StatementIdentifier:
    case NodeKind::PropertyIdentifier:
    case NodeKind::PrivatePropertyIdentifier:
      return true;
    default:
      return false;
  }
}

namespace {

// The common case, checked without decoding: ASCII letters, digits, `$` and
// `_`, not starting with a digit.
bool is_plain_ascii_name(std::string_view raw) {
  if (raw.empty() || (raw[0] >= '0' && raw[0] <= '9')) {
    return false;
  }
  for (const char c : raw) {
    const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '$' ||
                       c == '_';
    if (!plain) {
      return false;
    }
  }
  return true;
}

}  // namespace

std::optional<IdentifierTable> IdentifierTable::build(const SyntaxTree& tree) {
  IdentifierTable table;
  table.names_.resize(tree.size());
  table.escaped_.resize(tree.size());
  std::string decoded;
  tree.count(tree.size());
  for (uint32_t node = 0; node < tree.size(); ++node) {
    if (!is_identifier_like(tree.kind(node))) {
      continue;
    }
    std::string_view raw = tree.text(node);
    if (tree.kind(node) == NodeKind::PrivatePropertyIdentifier) {
      if (raw.empty() || raw[0] != '#') {
        return std::nullopt;
      }
      raw.remove_prefix(1);
    }
    if (is_plain_ascii_name(raw)) {
      table.names_[node] = raw;
      continue;
    }
    const IdentifierText checked = decode_identifier(raw, decoded);
    if (!checked.valid) {
      return std::nullopt;
    }
    if (checked.escaped) {
      table.owned_.push_back(std::make_unique<std::string>(decoded));
      table.names_[node] = *table.owned_.back();
      table.escaped_[node] = true;
    } else {
      table.names_[node] = raw;
    }
  }
  return table;
}

}  // namespace zarvo::template_parser::browser
