// The Python syntax tree: every node type, and how a tree is owned.
//
// Ownership, for whoever builds trees (the parser, the safe-evaluation
// rewriter):
// - A tree lives in one `Arena` (arena.hpp), normally owned by the parse
//   result. Nodes, lists and texts are allocated there and are never freed
//   one by one: dropping the arena frees the tree. Node types are therefore
//   trivially destructible, and no destructor walks the tree.
// - A single child node is a plain pointer to a node made with
//   `arena.make(...)`; it is never null unless the field is commented as
//   optional, where null means absent. Lists are `NodeList<T>` (pointer and
//   length into the arena), built with `ListBuilder<T>` or
//   `arena.make_list(...)`; elements are held by value.
// - Texts (`Name`, string values, commands) and bytes are views. Point them
//   at `arena.copy_text(...)` / `arena.copy_bytes(...)`, or at text known to
//   outlive the arena.
// - The tree is strictly hierarchical: no node is shared by two parents.
//   Nodes never move once built, so a node's address identifies it
//   (`PythonNodeRef`, node_kind.hpp).
// - A concatenated plain string is made with
//   `ConcatenatedStringLiteral::make(arena, parts)`, which ties its
//   compute-once joined-text cell to the arena (the cell is made there, so
//   every expression record stays trivially copyable).
// - Every node gets the none `NodeIndex` (the default member value).
// - To copy an expression (into the same or another arena) use
//   `copy_expr` (copy.hpp); a plain struct copy shares the children.
//
// Readers: node_kind.hpp (kinds, references, last_body_child),
// parameters_iter.hpp, debug_text.hpp, equality.hpp, copy.hpp. All walks are
// iterative, so trees of any depth are safe.
#pragma once

#include <type_traits>

#include "python_ast/arena.hpp"
#include "python_ast/expression.hpp"
#include "python_ast/identifier.hpp"
#include "python_ast/node_index.hpp"
#include "python_ast/number.hpp"
#include "python_ast/operators.hpp"
#include "python_ast/pattern.hpp"
#include "python_ast/statement.hpp"
#include "python_ast/string_flags.hpp"
#include "python_ast/string_literal.hpp"

namespace vesk::python_ast {

static_assert(std::is_trivially_destructible_v<PythonExpr>);
static_assert(std::is_trivially_destructible_v<PythonStmt>);
static_assert(std::is_trivially_destructible_v<PythonPattern>);
static_assert(std::is_trivially_destructible_v<PythonModule>);
static_assert(std::is_trivially_destructible_v<Comprehension>);
static_assert(std::is_trivially_destructible_v<DictItem>);
static_assert(std::is_trivially_destructible_v<Keyword>);
static_assert(std::is_trivially_destructible_v<Parameters>);
static_assert(std::is_trivially_destructible_v<MatchCase>);
static_assert(std::is_trivially_destructible_v<ElifElseClause>);
static_assert(std::is_trivially_destructible_v<TypeParams>);

}  // namespace vesk::python_ast
