// Clauses: a keyword header ending in a colon, then an indented body.
//
// Every compound statement hands its clauses to `format_clause`: the
// comments that lead into a clause after the previous body, the header the
// statement builds, the colon, the comments after the colon and the body.
// A body of one `...` stays on the header line in stubs and in class and
// function definitions. A clause written on one line with its body and an
// end-of-line `fmt: skip` (or `fmt: off`) comment is copied as it stands;
// so is a header whose colon carries such a comment.
//
// The header's place in the source (keyword to colon) is looked up only
// when needed: for those copies and for source positions.
#pragma once

#include <cstdint>
#include <optional>

#include "python_ast/statement.hpp"
#include "python_formatter/builders.hpp"
#include "python_formatter/context.hpp"
#include "python_formatter/statement/suite.hpp"

namespace vesk::python_formatter {

enum class ClauseKind : uint8_t {
  ElseOfTry = 0,
  ElseOfFor = 1,
  ElseOfWhile = 2,
  ClassHeader = 3,
  FunctionHeader = 4,
  If = 5,
  ElifOrElse = 6,
  Try = 7,
  Except = 8,
  Finally = 9,
  Match = 10,
  Case = 11,
  For = 12,
  While = 13,
  With = 14,
};

struct ClauseSpec {
  ClauseKind kind;
  python_ast::PythonNodeRef node;  // the statement, or the elif/else clause, handler or case
  CommentList leading_comments;
  // None: no handling (the statement's own leading comments, written by
  // the dispatcher); a none node: no preceding node; else the node that
  // ends just before the clause.
  std::optional<python_ast::PythonNodeRef> preceding;
  FormatArgument header;  // keyword to colon, colon excluded
  CommentList trailing_colon_comments;
  python_ast::StmtList body;
  SuiteKind body_kind;
};

FormatResult format_clause(BufferRef& f, const ClauseSpec& clause);

// The leading comments, the header, the colon and the colon comments (the
// body of `clause` is not read).
FormatResult format_clause_header(BufferRef& f, const ClauseSpec& clause);

FormatResult format_clause_leading_comments(BufferRef& f, CommentList leading,
                                            python_ast::PythonNodeRef preceding);

// Keyword start to colon end; a SyntaxError when either is not found.
formatter::Result<TextRange, formatter::DocumentFormatError> clause_header_range(const PythonFormatContext& context,
                                                                                ClauseKind kind,
                                                                                python_ast::PythonNodeRef node);

formatter::Result<TextRange, formatter::DocumentFormatError> find_clause_keyword(const PythonFormatContext& context,
                                                                                ClauseKind kind,
                                                                                python_ast::PythonNodeRef node);

// The range of a `;` that follows `end` past blanks, continuations and
// line breaks; none when anything else comes first.
std::optional<TextRange> trailing_semicolon_range(const PythonFormatContext& context, TextSize end);

// `SuiteKind::Other` or `OtherLast`.
inline SuiteKind other_suite(bool last) { return last ? SuiteKind::OtherLast : SuiteKind::Other; }

// The first statement of a body that is never empty.
const python_ast::PythonStmt& first_statement(python_ast::StmtList body);
const python_ast::PythonStmt& last_statement(python_ast::StmtList body);

// Whether an end-of-line comment of the list switches formatting off
// (`fmt: skip` or `fmt: off`).
bool has_skip_comment(CommentList comments, std::string_view source);

}  // namespace vesk::python_formatter
