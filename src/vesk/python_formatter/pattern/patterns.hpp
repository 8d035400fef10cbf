// Match patterns: the pattern of a `case` header and every pattern inside
// it.
//
// A case pattern gets optional parentheses by its kind: never for
// sequences, mappings and stars, when it runs over several lines for or-
// and named as-patterns, by best fit for singletons, wildcards and simple
// values. Nested patterns keep the parentheses they have in the source;
// `Point((x))` keeps one pair around its lone argument, `Point(x)` none.
// Sequences keep their kind of brackets (`[a]`, `(a, b)`, bare `a, b`); a
// one-element tuple pattern keeps its parentheses and comma.
#pragma once

#include "python_ast/pattern.hpp"
#include "python_ast/statement.hpp"
#include "python_formatter/context.hpp"
#include "python_formatter/expression/dispatch.hpp"

namespace vesk::python_formatter {

FormatResult format_case_pattern(BufferRef& f, const python_ast::PythonPattern& pattern,
                                 const python_ast::MatchCase& match_case);

FormatResult format_pattern_maybe_parenthesized(BufferRef& f, const python_ast::PythonPattern& pattern,
                                                ParenthesesMode mode);

// Leading comments, the pattern, trailing comments.
FormatResult format_pattern(BufferRef& f, const python_ast::PythonPattern& pattern);

// Whether a `(` stands right before the pattern and a `)` right after it
// (trivia passed).
bool is_pattern_parenthesized(const python_ast::PythonPattern& pattern, const PythonFormatContext& context);

bool can_omit_pattern_parentheses(const python_ast::PythonPattern& pattern, const PythonFormatContext& context);

}  // namespace vesk::python_formatter
