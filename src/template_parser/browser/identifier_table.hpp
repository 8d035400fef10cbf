// The decoded name of every identifier-like node of a tree: references,
// bindings, labels, property names and private names (without the `#`).
//
// Built once per analysis in one pass over the nodes; a name without
// escapes is a view into the source, an escaped one a view into text the
// table owns. Building fails on the first name whose escapes or characters
// are invalid (identifier_names.hpp).
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "template_parser/browser/syntax_tree.hpp"

namespace zarvo::template_parser::browser {

class IdentifierTable {
 public:
  // The decoded name of `node`; empty for a node that is not identifier-like.
  std::string_view name(uint32_t node) const { return names_[node]; }
  // Whether the node's source spelled its name with an escape.
  bool escaped(uint32_t node) const { return escaped_[node]; }

  static std::optional<IdentifierTable> build(const SyntaxTree& tree);

 private:
  std::vector<std::string_view> names_;
  std::vector<bool> escaped_;
  std::vector<std::unique_ptr<std::string>> owned_;  // decoded names, at stable addresses
};

bool is_identifier_like(NodeKind kind);

}  // namespace zarvo::template_parser::browser
