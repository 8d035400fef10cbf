// Source copies: text written as it stands in the source.
//
// Until each kind has its own rule, a node of that kind is written by
// `format_node_as_source`: its source text from its start to the later of
// its end and the end of the last comment attached inside it (in
// `def f():⏎    pass⏎    # c` the comment trails `pass` but lies past the
// definition's end), with CR LF and CR turned into LF. A compound
// statement is followed by a hard line break, as a clause body ends.
//
// Every copied range is recorded in the context. A comment inside a
// recorded range counts as written; the end-of-run check reads the record,
// and any later writer that copies source text (verbatim text, suppressed
// regions) records its ranges the same way through
// `format_verbatim_source`.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "python_ast/node_kind.hpp"
#include "python_formatter/context.hpp"

namespace vesk::python_formatter {

// Function and class definitions, `for`, `while`, `if`, `with`, `match`
// and `try`.
bool is_compound_statement_kind(python_ast::PythonNodeKind kind);

// The text with every CR LF pair and every lone CR turned into LF; none
// when the text holds no CR.
std::optional<std::string> normalize_newlines(std::string_view text);

// Where a copy of `node` ends: its end, or the end of the last trailing
// comment of a node on its chain of last body children, whichever is later.
TextSize copied_source_end(BufferRef& f, python_ast::PythonNodeRef node);

// `range` between Verbatim tags, newlines normalised, and recorded.
FormatResult format_verbatim_source(BufferRef& f, TextRange range);

// The node as its source text (see above).
FormatResult format_node_as_source(BufferRef& f, python_ast::PythonNodeRef node);

}  // namespace vesk::python_formatter
