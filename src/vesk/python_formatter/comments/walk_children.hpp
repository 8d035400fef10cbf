// The children of every node kind, in the order the collection walk visits
// them.
//
// A child is a node to enter (`Visit`) or a statement list (`Body`), which
// the walk treats specially. Identifiers are never children. Lists whose
// elements come from two fields (arguments and keywords, parameters,
// pattern arguments) are merged by start offset.
#pragma once

#include <cstdint>
#include <vector>

#include "python_ast/node_kind.hpp"
#include "python_ast/statement.hpp"

namespace vesk::python_formatter {

struct WalkItem {
  enum class Op : uint8_t { Visit, Leave, Body, SetPreceding };
  Op op = Op::Visit;
  python_ast::PythonNodeRef node;
  python_ast::StmtList body;
};

// Appends the children of `node` in walk order.
void append_walk_children(python_ast::PythonNodeRef node, std::vector<WalkItem>& out);

}  // namespace vesk::python_formatter
