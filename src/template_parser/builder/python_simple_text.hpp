// The Python backend's shortcut for the short expressions and loop clauses
// most templates hold, answered without the Python reader.
//
// A simple expression is one line of ASCII: operands joined by binary
// operators, comparisons and `and` / `or`, with spaces or tabs around them
// and at its ends:
//
//   expression := prefixed (joint prefixed)*
//   prefixed   := ("not" blank)* sign* operand  ("not" first or after a
//                                                boolean joint only)
//   sign       := "-" | "+" | "~"
//   operand    := chain | integer | string | "None" | "True" | "False"
//   chain      := name ("." name | "[" index "]")*
//   index      := "-"? integer | string | name ("." name)*
//   joint      := + - * / // % ** @ << >> & | ^ == != < > <= >=
//               | and | or | in | not in | is | is not  (words between
//                                                        blanks)
//   integer    := "0" | [1-9][0-9]*   (at most 18 digits)
//   string     := a quoted run of printable ASCII without its quote or "\"
//
// where a name is a plain ASCII name that is no keyword. Read as Python,
// such a text is one valid expression that the safe-expression check
// refuses nothing of (it refuses no attribute, subscript, operator,
// comparison or literal) as long as it is not nested past the check's
// limit; it assigns nothing, holds no comment, and reads exactly the first
// name of each chain and of each index, in text order. A text that does
// not fit (anything else, longer than `kSimpleTextLimit` bytes, with more
// than 32 prefixes and `**`, which nest, or with more operators, prefixes,
// attributes and subscripts than the check's nesting limit leaves room
// for) gets `std::nullopt` and goes to the reader, which answers every
// text.
//
// A simple loop clause is `name in chain` (a chain as above): it binds the
// name and reads what the chain reads (the first iterable of a
// comprehension sees none of its loop variables).
//
// Positions are those the reader gives: offsets from the text's first byte,
// line 1, and on one line of ASCII a column is the offset plus 1.
#pragma once

#include <optional>
#include <string_view>

#include "template_parser/builder/language_backend.hpp"

namespace zarvo::template_parser {

inline constexpr size_t kSimpleTextLimit = 512;

std::optional<ParsedExpression> read_simple_python_expression(std::string_view text);

std::optional<LoopVariables> read_simple_python_loop_clause(std::string_view clause);

}  // namespace zarvo::template_parser
