// The names a lambda's body binds with `:=`: Python makes each a local of
// the lambda, read as such everywhere in the body, before the `:=` too.
#pragma once

#include <string_view>
#include <vector>

#include "python_ast/nodes.hpp"

namespace zarvo::python_safe_eval {

// Appends the plain-name targets of every `:=` in `body` that binds in the
// lambda's own scope: those inside comprehensions of the body and inside
// defaults of nested lambdas count, those inside nested lambda bodies do not
// (they bind in those lambdas). Runs on an explicit stack.
void collect_lambda_locals(vesk::python_ast::PythonExpr& body, std::vector<std::string_view>& names);

}  // namespace zarvo::python_safe_eval
