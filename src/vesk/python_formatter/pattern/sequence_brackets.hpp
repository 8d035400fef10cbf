// The brackets a sequence pattern has in the source: `[a, b]`, `(a, b)` or
// none (`a, b`). A sequence that starts with "(" may still be unbracketed:
// in `(a), b` the parenthesis belongs to the first element, which the
// bracket counts around it tell apart from `((a), b)`.
#pragma once

#include <cstdint>

#include "python_ast/pattern.hpp"
#include "python_formatter/comments/trivia_scan.hpp"

namespace vesk::python_formatter {

enum class SequenceBrackets : uint8_t { SquareBrackets = 0, ParenthesesPair = 1, Unbracketed = 2 };

SequenceBrackets sequence_pattern_parentheses(TriviaIndex& trivia, const python_ast::PatternMatchSequence& sequence);

}  // namespace vesk::python_formatter
