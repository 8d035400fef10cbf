// Statement nodes, the clause nodes they hold, and the module root.
//
// `PythonStmt` is a tagged union of 25 kinds (statement kind number = the
// variant index, node kind = index + 2). Statement records start with
// `node_index` and `range`; the clause records (`ExceptHandler`,
// `ElifElseClause`, `WithItem`, `MatchCase`, `Decorator`, `Alias`) with
// `range`. Bodies are `NodeList<PythonStmt>` in source order; an empty body
// or `orelse` is an empty list. See nodes.hpp for ownership.
#pragma once

#include <cstdint>
#include <string_view>
#include <variant>

#include "python_ast/expression.hpp"
#include "python_ast/pattern.hpp"

namespace vesk::python_ast {

struct PythonStmt;
struct Decorator;
struct ExceptHandler;
struct ElifElseClause;
struct WithItem;
struct MatchCase;
struct Alias;

using StmtList = NodeList<PythonStmt>;

struct StmtFunctionDef {
  NodeIndex node_index{};
  TextRange range{};
  bool is_async = false;
  NodeList<Decorator> decorator_list{};
  Identifier name{};
  TypeParams* type_params = nullptr;  // null when absent
  Parameters* parameters = nullptr;   // never null (may hold no parameters)
  PythonExpr* returns = nullptr;      // null when absent
  StmtList body{};
};

struct StmtClassDef {
  NodeIndex node_index{};
  TextRange range{};
  NodeList<Decorator> decorator_list{};
  Identifier name{};
  TypeParams* type_params = nullptr;
  Arguments* arguments = nullptr;  // null exactly when no "(" follows the name
  StmtList body{};
};

struct StmtReturn {
  NodeIndex node_index{};
  TextRange range{};
  PythonExpr* value = nullptr;
};

struct StmtDelete {
  NodeIndex node_index{};
  TextRange range{};
  NodeList<PythonExpr> targets{};
};

struct StmtTypeAlias {
  NodeIndex node_index{};
  TextRange range{};
  PythonExpr* name = nullptr;
  TypeParams* type_params = nullptr;
  PythonExpr* value = nullptr;
};

struct StmtAssign {
  NodeIndex node_index{};
  TextRange range{};
  NodeList<PythonExpr> targets{};  // one per "=", at least one
  PythonExpr* value = nullptr;
};

struct StmtAugAssign {
  NodeIndex node_index{};
  TextRange range{};
  PythonExpr* target = nullptr;
  Operator op = Operator::Add;
  PythonExpr* value = nullptr;
};

struct StmtAnnAssign {
  NodeIndex node_index{};
  TextRange range{};
  PythonExpr* target = nullptr;
  PythonExpr* annotation = nullptr;
  PythonExpr* value = nullptr;  // null when absent
  bool simple = false;
};

struct StmtFor {
  NodeIndex node_index{};
  TextRange range{};
  bool is_async = false;
  PythonExpr* target = nullptr;
  PythonExpr* iter = nullptr;
  StmtList body{};
  StmtList orelse{};
};

struct StmtWhile {
  NodeIndex node_index{};
  TextRange range{};
  PythonExpr* test = nullptr;
  StmtList body{};
  StmtList orelse{};
};

struct StmtIf {
  NodeIndex node_index{};
  TextRange range{};
  PythonExpr* test = nullptr;
  StmtList body{};
  NodeList<ElifElseClause> elif_else_clauses{};
};

struct StmtWith {
  NodeIndex node_index{};
  TextRange range{};
  bool is_async = false;
  NodeList<WithItem> items{};
  StmtList body{};
};

struct StmtMatch {
  NodeIndex node_index{};
  TextRange range{};
  PythonExpr* subject = nullptr;
  NodeList<MatchCase> cases{};
};

struct StmtRaise {
  NodeIndex node_index{};
  TextRange range{};
  PythonExpr* exc = nullptr;    // null when absent
  PythonExpr* cause = nullptr;  // null when absent
};

struct StmtTry {
  NodeIndex node_index{};
  TextRange range{};
  StmtList body{};
  NodeList<ExceptHandler> handlers{};
  StmtList orelse{};
  StmtList finalbody{};
  bool is_star = false;
};

struct StmtAssert {
  NodeIndex node_index{};
  TextRange range{};
  PythonExpr* test = nullptr;
  PythonExpr* msg = nullptr;  // null when absent
};

struct StmtImport {
  NodeIndex node_index{};
  TextRange range{};
  NodeList<Alias> names{};
  bool is_lazy = false;
};

struct StmtImportFrom {
  NodeIndex node_index{};
  TextRange range{};
  std::optional<Identifier> module{};  // absent when only dots precede "import"
  NodeList<Alias> names{};
  uint32_t level = 0;
  bool is_lazy = false;
};

struct StmtGlobal {
  NodeIndex node_index{};
  TextRange range{};
  NodeList<Identifier> names{};
};

struct StmtNonlocal {
  NodeIndex node_index{};
  TextRange range{};
  NodeList<Identifier> names{};
};

struct StmtExpr {
  NodeIndex node_index{};
  TextRange range{};
  PythonExpr* value = nullptr;
};

struct StmtPass {
  NodeIndex node_index{};
  TextRange range{};
};

struct StmtBreak {
  NodeIndex node_index{};
  TextRange range{};
};

struct StmtContinue {
  NodeIndex node_index{};
  TextRange range{};
};

struct StmtIpyEscapeCommand {
  NodeIndex node_index{};
  TextRange range{};
  IpyEscapeKind kind = IpyEscapeKind::Shell;
  std::string_view value{};
};

using StmtVariant =
    std::variant<StmtFunctionDef, StmtClassDef, StmtReturn, StmtDelete, StmtTypeAlias, StmtAssign, StmtAugAssign,
                 StmtAnnAssign, StmtFor, StmtWhile, StmtIf, StmtWith, StmtMatch, StmtRaise, StmtTry, StmtAssert,
                 StmtImport, StmtImportFrom, StmtGlobal, StmtNonlocal, StmtExpr, StmtPass, StmtBreak, StmtContinue,
                 StmtIpyEscapeCommand>;
inline constexpr size_t kStmtKindCount = 25;
static_assert(std::variant_size_v<StmtVariant> == kStmtKindCount);

struct PythonStmt {
  StmtVariant node{};

  // The statement kind number, 0..24.
  uint8_t kind_number() const { return static_cast<uint8_t>(node.index()); }
  template <class T>
  bool is() const { return std::holds_alternative<T>(node); }
  template <class T>
  T* as() { return std::get_if<T>(&node); }
  template <class T>
  const T* as() const { return std::get_if<T>(&node); }
  TextRange range() const { return std::visit([](const auto& n) { return n.range; }, node); }
};

// Node kind 86.
struct Decorator {
  TextRange range{};
  NodeIndex node_index{};
  PythonExpr expression{};
};

// Node kind 60.
struct ExceptHandler {
  TextRange range{};
  NodeIndex node_index{};
  PythonExpr* type = nullptr;      // null when absent
  std::optional<Identifier> name{};  // the name after "as"
  StmtList body{};
};

// Node kind 87: `elif` (test present) or `else` (test absent).
struct ElifElseClause {
  TextRange range{};
  NodeIndex node_index{};
  std::optional<PythonExpr> test{};
  StmtList body{};
};

// Node kind 84.
struct WithItem {
  TextRange range{};
  NodeIndex node_index{};
  PythonExpr context_expr{};
  PythonExpr* optional_vars = nullptr;  // null when absent
};

// Node kind 85.
struct MatchCase {
  TextRange range{};
  NodeIndex node_index{};
  PythonPattern pattern{};
  PythonExpr* guard = nullptr;  // null when absent
  StmtList body{};
};

// Node kind 83.
struct Alias {
  TextRange range{};
  NodeIndex node_index{};
  Identifier name{};
  std::optional<Identifier> asname{};
};

// The root of a parse: a statement list (node kind 0) or one expression
// (node kind 1).
struct ModModule {
  NodeIndex node_index{};
  TextRange range{};
  StmtList body{};
};

struct ModExpression {
  NodeIndex node_index{};
  TextRange range{};
  PythonExpr* body = nullptr;
};

struct PythonModule {
  std::variant<ModModule, ModExpression> node{};

  TextRange range() const { return std::visit([](const auto& n) { return n.range; }, node); }
};

}  // namespace vesk::python_ast
