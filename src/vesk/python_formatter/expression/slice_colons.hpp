// The colons of a slice `lower:upper:step`.
//
// The first colon follows the lower bound (or opens the slice); the second,
// when there is a step, follows the upper bound (or the first colon). The
// scans pass trivia and the closing parentheses of a parenthesized bound.
// A token that is not where the syntax puts it is an error value with a
// fixed text; the placement rule turns it into an internal failure.
#pragma once

#include <optional>
#include <string_view>

#include "formatter/result.hpp"
#include "python_ast/expression.hpp"
#include "python_formatter/comments/trivia_scan.hpp"

namespace vesk::python_formatter {

struct SliceColons {
  SimpleToken first;
  std::optional<SimpleToken> second;
};

formatter::Result<SliceColons, std::string_view> find_slice_colons(TriviaIndex& trivia, TextRange slice,
                                                                   const python_ast::PythonExpr* lower,
                                                                   const python_ast::PythonExpr* upper);

}  // namespace vesk::python_formatter
