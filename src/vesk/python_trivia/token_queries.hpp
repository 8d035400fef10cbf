// Queries on the token list of a parse: the tokens inside a range and the
// parentheses around an expression.
//
// The list is sorted and its tokens are disjoint, so both queries bisect it
// and return views into it; nothing is copied. Ranges passed in come from
// the syntax tree of the same parse and therefore start and end on token
// boundaries; an end that falls inside a token is an inconsistency between
// tree and tokens and an internal failure ("Offset {} is inside token
// `{}`").
#pragma once

#include <optional>
#include <span>
#include <string>

#include "python_ast/node_kind.hpp"
#include "python_parser/token.hpp"
#include "text_size/text_size.hpp"

namespace vesk::python_trivia {

using TokenView = std::span<const python_parser::PythonToken>;

// Debug text of a lexer token: "String 4..9 (flags = DOUBLE_QUOTES)"; the
// flag part only when some flag is set.
std::string token_debug_text(const python_parser::PythonToken& token);

// The tokens that lie inside `range`. A token that ends exactly at its start
// or starts exactly at its end is outside.
TokenView tokens_in_range(TokenView tokens, TextRange range);

// The range of the outermost run of matching `(` `)` pairs that encloses
// exactly `expression` (comments and non-logical newlines between them
// ignored), or none. With a parent, only the tokens up to the parent's end
// are looked at; for an argument list the end is taken one byte earlier so
// that the call's own `)` does not count. Pass `PythonNodeRef::none()` for
// no parent.
std::optional<TextRange> parenthesized_range(TextRange expression, python_ast::PythonNodeRef parent, TokenView tokens);
std::optional<TextRange> parenthesized_range(const python_ast::PythonExpr& expression, python_ast::PythonNodeRef parent,
                                             TokenView tokens);

}  // namespace vesk::python_trivia
