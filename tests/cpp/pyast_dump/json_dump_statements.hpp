// The JSON of statements, patterns and type parameters for the dump tool.
// Statement objects are named like our records without the "Stmt" prefix
// ("FunctionDef", "If", "Expr"); clauses and patterns by their record
// names. Expressions, parameter lists and argument lists are written by the
// expression writer through the hooks.
#pragma once

#include <functional>
#include <string>

#include "python_ast/nodes.hpp"

namespace pyast_dump {

struct StatementHooks {
  std::function<void(const vesk::python_ast::PythonExpr&)> expr;
  std::function<void(const vesk::python_ast::Parameters*)> parameters;
  std::function<void(const vesk::python_ast::Arguments&)> arguments;
};

void write_statement(std::string& out, const vesk::python_ast::PythonStmt& s, const StatementHooks& hooks);

}  // namespace pyast_dump
