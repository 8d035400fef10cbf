// The statements whose last expression goes through the assignment value
// layout: `=` with one or more targets, augmented and annotated
// assignments, `return` and `type`; and `del`, whose targets break as one
// bracketed list.
//
// The first of several targets keeps its parentheses as written; middle
// targets get parentheses only when they break; the last target and the
// value are laid out together. In a notebook, the last top-level statement
// keeps a trailing `;` when its target is a plain name.
#pragma once

#include "python_ast/statement.hpp"
#include "python_formatter/context.hpp"

namespace vesk::python_formatter {

FormatResult format_assign_stmt(BufferRef& f, const python_ast::StmtAssign& statement);
FormatResult format_aug_assign_stmt(BufferRef& f, const python_ast::StmtAugAssign& statement);
FormatResult format_ann_assign_stmt(BufferRef& f, const python_ast::StmtAnnAssign& statement);
FormatResult format_return_stmt(BufferRef& f, const python_ast::StmtReturn& statement);
FormatResult format_delete_stmt(BufferRef& f, const python_ast::StmtDelete& statement);
FormatResult format_type_alias_stmt(BufferRef& f, const python_ast::StmtTypeAlias& statement);

}  // namespace vesk::python_formatter
