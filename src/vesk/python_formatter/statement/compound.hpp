// The compound statements: `if`, `while`, `for`, `with`, `try` and
// `match`, plus `raise` and `assert`.
//
// Each rule cuts its statement into clauses and hands every dangling
// comment of the statement to the clause it belongs to: all of an `if`'s
// go after its colon; a loop's split at the body's first statement (the
// rest belong to `else`); a `with`'s at the first item (before it: after
// the opening bracket); a `try`'s per clause, by the end of each clause's
// last statement; a `match`'s all after its header. An `elif`, `else`,
// handler or case keeps its own dangling comments after its colon.
#pragma once

#include "python_ast/statement.hpp"
#include "python_formatter/context.hpp"

namespace vesk::python_formatter {

FormatResult format_if_stmt(BufferRef& f, const python_ast::StmtIf& statement);
FormatResult format_while_stmt(BufferRef& f, const python_ast::StmtWhile& statement);
FormatResult format_for_stmt(BufferRef& f, const python_ast::StmtFor& statement);
FormatResult format_with_stmt(BufferRef& f, const python_ast::StmtWith& statement);
FormatResult format_try_stmt(BufferRef& f, const python_ast::StmtTry& statement);
FormatResult format_match_stmt(BufferRef& f, const python_ast::StmtMatch& statement);
FormatResult format_raise_stmt(BufferRef& f, const python_ast::StmtRaise& statement);
FormatResult format_assert_stmt(BufferRef& f, const python_ast::StmtAssert& statement);

// The number of leading comments for which `test` holds (comments in
// source order, `test` true for a prefix).
template <class Test>
size_t partition_point(CommentList comments, Test test) {
  size_t low = 0;
  size_t high = comments.size();
  while (low < high) {
    const size_t middle = low + (high - low) / 2;
    if (test(comments[middle])) {
      low = middle + 1;
    } else {
      high = middle;
    }
  }
  return low;
}

}  // namespace vesk::python_formatter
