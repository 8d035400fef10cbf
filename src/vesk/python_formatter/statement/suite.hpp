// A statement suite and the empty lines between its statements.
//
// `format_suite` writes the statements of a module, class, function or
// clause body one after another and chooses, between each two, a line
// break, one empty line or two: the first of rules A (definitions), B
// (after imports), C (after a compound statement), D (after a docstring)
// and E (everything else) that applies, with separate rules for stub
// files. It recognises the docstring at the start of a module, class or
// function, and sets the node level (top level, or a compound statement's
// body) and the indent level for its duration.
//
// Suppression comments (`fmt: off`, `fmt: skip`) are handed to the
// region writers (suppression.hpp) at the steps where the suite checks for
// them.
#pragma once

#include <cstdint>
#include <optional>

#include "python_ast/statement.hpp"
#include "python_formatter/context.hpp"

namespace vesk::python_formatter {

enum class SuiteKind : uint8_t {
  Other = 0,      // not the last suite of its statement (an `if` body before `else`)
  OtherLast = 1,  // the last suite of its statement
  TopLevel = 2,   // the module body
  Function = 3,
  Class = 4,
};

FormatResult format_suite(BufferRef& f, python_ast::StmtList statements, SuiteKind kind);

// The body content of an indented block.
struct FormatSuiteEntry {
  python_ast::StmtList statements;
  SuiteKind kind;
  FormatResult fmt(BufferRef& f) const { return format_suite(f, statements, kind); }
};

// `kind` when `statement` is a docstring of a suite of that kind: an
// expression statement holding one string literal, or a concatenation none
// of whose parts has comments of its own; never in a notebook's top level.
std::optional<SuiteKind> docstring_stmt_kind(const python_ast::PythonStmt& statement, SuiteKind kind,
                                             PythonSourceType source_type, const CommentsMap& comments);

// A suite's first statement written as its docstring.
FormatResult format_docstring_stmt(BufferRef& f, const python_ast::PythonStmt& statement, SuiteKind kind);

// One `...` expression statement without leading or own-line trailing
// comments.
bool is_ellipsis_only_body(python_ast::StmtList body, const CommentsMap& comments);

// Whether walking from `statement` down its last body children reaches a
// function or class definition before a node with an own-line trailing
// comment and before the chain ends. The definition reached, or none.
python_ast::PythonNodeRef ending_class_or_function(python_ast::PythonNodeRef statement, const CommentsMap& comments);

}  // namespace vesk::python_formatter
