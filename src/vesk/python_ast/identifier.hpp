// Identifier texts and the `Identifier` node.
//
// `Name` is the text of an identifier, held as a view: the parser points it
// at text the arena owns (`Arena::copy_text`), or at any other text that
// outlives the tree. Equality and debug text look only at the characters.
// Where a statement holds a dotted module path (`import a.b.c`), the path is
// one Identifier whose text joins the parts with ".".
#pragma once

#include <string_view>

#include "python_ast/node_index.hpp"
#include "text_size/text_size.hpp"

namespace vesk::python_ast {

struct Name {
  std::string_view text{};

  std::string_view as_str() const { return text; }
  friend bool operator==(const Name& a, const Name& b) { return a.text == b.text; }
};

// Fields in the order the debug text prints them: id, range, node_index.
struct Identifier {
  Name id{};
  TextRange range{};
  NodeIndex node_index{};
};

}  // namespace vesk::python_ast
