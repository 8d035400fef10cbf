// Calls, attribute accesses and subscripts: the links of call chains.
//
// A chain such as `a.b(c).d[e].f(g)` is written by one writer, without
// recursion over its length (a 100,000-link chain is valid input). It
// collects the links from the outermost leftwards, each with its resolved
// layout: a Default layout is resolved once, at the outermost link
// (chain_layout.hpp), and handed on leftwards by the transitions of
// ChainLayout; a link left of one that is not fluent is not fluent either.
// The chain ends at a value that is not a link or that has source
// parentheses. The writer then writes from the innermost value outwards:
// each link's leading comments and the group of a fluent chain are opened
// on the way in, and on the way out each link adds its tail (a call's
// arguments, an attribute's dot and name, a subscript's bracketed slice),
// closes its group and writes its trailing comments.
//
// In a fluent chain that breaks, every dot after a call, a subscript or a
// parenthesized value starts a new line (with preview, also the chain's
// first attribute). An end-of-line comment after a value's closing
// parenthesis keeps the dot on the next line.
#pragma once

#include <string_view>

#include "python_ast/expression.hpp"
#include "python_formatter/context.hpp"
#include "python_formatter/expression/chain_layout.hpp"

namespace vesk::python_formatter {

// The node rule of a call, an attribute or a subscript (leading comments,
// the link with the given layout and the links left of it, trailing
// comments) with `own_comments`; the node content alone, without the
// link's leading and trailing comments, otherwise (what the dispatcher
// writes between the comments it places).
FormatResult format_chain_link(BufferRef& f, const python_ast::PythonExpr& link, ChainLayout layout,
                               bool own_comments);

// What stands between a subscript's brackets.
FormatResult format_subscript_slice(BufferRef& f, const python_ast::PythonExpr& slice);

}  // namespace vesk::python_formatter
