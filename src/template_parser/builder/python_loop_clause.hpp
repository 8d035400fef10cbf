// The Python backend's reading of a `c-for` loop clause: the variables it
// binds and the names its iterables and conditions read from outside.
//
// A clause is the inside of a generator expression without its element
// ("item in items", "k, v in d.items() if k", "x in xs for y in x"). It is
// wrapped as "(None for " + clause + "\n)" (the line break lets the clause
// end in a `#` comment) and parsed once; the root must be a generator. The
// targets of its `for` clauses give the loop variables (a starred target is
// unwrapped, a tuple is walked element by element, a name is a variable,
// anything else is refused). Each iterable and condition is then checked
// where that parse put it, exactly as the expression reader checks its text,
// and its names are kept unless an earlier clause binds them, which is how
// comprehensions scope: the first iterable sees no loop variable, a later
// iterable sees those of the clauses before it, and a condition also sees
// its own clause's. Names compare in NFKC
// form, as every variable name of a template does.
//
// The clause's `#` comments are the comment tokens of that parse.
//
// Positions are in clause coordinates: byte offsets from the clause's first
// byte, line 1 for its first line, and columns counted in characters by the
// token rule (only "\n" ends a line; "\r" is an ordinary character). A loop
// variable's content is the clause text at its range, as written.
//
// Linear in the clause: the tree is walked with explicit stacks and the
// line cursor moves forward over each list.
#pragma once

#include <cstdint>
#include <string_view>
#include <utility>

#include "template_parser/builder/language_backend.hpp"

namespace zarvo::template_parser {

BackendResult<LoopVariables> extract_python_loop_variables(std::string_view clause);

// The token rule's line and column of `offset` in `text` (clamped to its
// length; column 1 inside a character).
std::pair<uint64_t, uint64_t> offset_to_line_col(std::string_view text, uint64_t offset);

}  // namespace zarvo::template_parser
