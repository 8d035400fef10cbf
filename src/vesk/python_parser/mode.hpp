// The four parse modes. The lexer reads the mode for its initial state
// (inside one pair of brackets for a parenthesized expression) and for the
// IPython escape commands that only `Mode::Ipython` allows.
#pragma once

#include <cstdint>

namespace vesk::python_parser {

enum class Mode : uint8_t {
  // A sequence of statements.
  Module = 0,
  // One expression; a bare comma-separated list is a tuple.
  Expression = 1,
  // One expression, lexed as if inside one pair of parentheses.
  ParenthesizedExpression = 2,
  // Statements in which IPython escape commands and help-end `?` are allowed.
  Ipython = 3,
};

}  // namespace vesk::python_parser
