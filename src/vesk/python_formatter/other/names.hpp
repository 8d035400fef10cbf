// Names written from the source: identifiers, the name lists of `global`,
// `nonlocal` and `from ... import`, and one import alias.
//
// An identifier keeps its source text unless a line continuation or blanks
// stand inside it (a dotted name written `a . b` or across a `\`); then the
// text is rebuilt without them. The name list of a from-import is one
// comma-separated list that always gets a trailing comma when it breaks,
// even for a single name.
#pragma once

#include <initializer_list>

#include "python_ast/nodes.hpp"
#include "python_formatter/builders.hpp"
#include "python_formatter/context.hpp"

namespace vesk::python_formatter {

// Always succeeds.
FormatResult format_identifier(BufferRef& f, TextRange range);

// Each identifier's source text, `separator` before every one but the first.
FormatResult join_identifiers(BufferRef& f, python_ast::NodeList<python_ast::Identifier> names,
                              std::initializer_list<FormatArgument> separator);

// The names of `global`/`nonlocal` joined for backslash continuation: ", "
// then, when the group breaks, a backslash and a line break.
FormatResult format_continued_names(BufferRef& f, python_ast::NodeList<python_ast::Identifier> names);

FormatResult format_import_names(BufferRef& f, const python_ast::StmtImportFrom& statement);

FormatResult format_alias(BufferRef& f, const python_ast::Alias& alias);

}  // namespace vesk::python_formatter
