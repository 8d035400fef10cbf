// `if` with its `elif`/`else` clauses, `while` and `for` with their
// `else` clauses; see compound.hpp.
#include "formatter/builders.hpp"
#include "python_ast/nodes.hpp"
#include "python_formatter/expression/dispatch.hpp"
#include "python_formatter/expression/maybe_parenthesize.hpp"
#include "python_formatter/expression/tuple.hpp"
#include "python_formatter/statement/clause.hpp"
#include "python_formatter/statement/compound.hpp"

namespace vesk::python_formatter {

using namespace formatter;  // NOLINT: builder vocabulary
using namespace python_ast;  // NOLINT: node records

namespace {

// Writes `if`, `while` and `for` by describing one clause at a time as a ClauseSpec and handing it
// to `format_clause`. The public functions supply a header lambda that prints the keyword and its
// expression. `while` and `for` share `format_loop`, which writes the body clause, then an
// optional `else`, and divides the loop's single list of dangling comments between the two. `if`
// instead walks its `elif`/`else` nodes, which own their comments, and tells each of them which
// statement ended the body before it. A clause that fails ends the statement at once.
FormatResult format_elif_else_clause(BufferRef& f, const ElifElseClause& clause, PythonNodeRef preceding, bool last) {
  const PythonNodeRef node = PythonNodeRef::of(clause);
  const LeadingDanglingTrailing own = comments_of(f).leading_dangling_trailing(node);
  const bool positions = context_of(f).options.source_map_generation;
  const auto header = [&clause, node, positions](BufferRef& g) -> FormatResult {
    // Written from inside the header so that the position stands directly at the keyword. Written
    // ahead of `format_clause`, it would come before the leading comments that the spec carries.
    if (positions) (void)g.write({source_position(clause.range.start())});
    // A clause without a test is the `else`; it shares this node type with `elif`.
    if (!clause.test) return g.write({static_text("else")});
    (void)g.write({static_text("elif"), space()});
    return maybe_parenthesize_expression(g, *clause.test, node, ParenthesizePolicy::IfBreaks);
  };
  const ClauseSpec spec{ClauseKind::ElifOrElse, node, own.leading, preceding, header, own.dangling, clause.body,
                        other_suite(last)};
  if (FormatResult result = format_clause(f, spec); !result) return result;
  if (positions) (void)f.write({source_position(clause.range.end())});
  return {};
}

// The loop's dangling comments: those before the body's first statement
// follow the loop's colon; the rest belong to `else`.
template <class Loop>
FormatResult format_loop(BufferRef& f, const Loop& loop, ClauseKind kind, ClauseKind else_kind,
                         FormatArgument header) {
  const PythonNodeRef node = PythonNodeRef::of(loop);
  const CommentList dangling = comments_of(f).dangling(node);
  // The body must hold at least one statement, as its start is the border between header comments
  // and `else` comments.
  const TextSize body_start = first_statement(loop.body).range().start();
  // The search needs the comments in source order. With `# a` after the loop's colon, `# b` on its
  // own line above `else:` and `# c` after that colon, the list is [a, b, c]; only `a` ends before
  // the body starts, so the split is 1.
  const size_t split =
      partition_point(dangling, [body_start](const SourceComment& c) { return c.slice.end() < body_start; });
  // The body is the statement's last suite when no `else` follows, which decides whether the suite
  // writer may add an empty line at its end.
  const ClauseSpec spec{kind, node, {}, std::nullopt, header, dangling.subspan(0, split), loop.body,
                        other_suite(loop.orelse.empty())};
  if (FormatResult result = format_clause(f, spec); !result) return result;
  if (loop.orelse.empty()) return {};
  const CommentList rest = dangling.subspan(split);
  // Continuing the example, the rest is [b, c] and `own_line` is 1: `b` becomes a leading comment
  // of the `else` clause and `c` a dangling one, kept with its colon. This relies on own-line
  // comments coming first.
  const size_t own_line = partition_point(rest, [](const SourceComment& c) { return c.is_own_line(); });
  const auto else_header = [](BufferRef& g) { return g.write({static_text("else")}); };
  // The `else` has no node of its own here, so its spec names the loop's node; the differing
  // clause kind tells the two clauses apart.
  const ClauseSpec else_spec{else_kind,
                             node,
                             rest.subspan(0, own_line),
                             PythonNodeRef::from_stmt(last_statement(loop.body)),
                             else_header,
                             rest.subspan(own_line),
                             loop.orelse,
                             SuiteKind::OtherLast};
  return format_clause(f, else_spec);
}

FormatResult format_for_target(BufferRef& f, const PythonExpr& target) {
  // A tuple target goes straight to the tuple writer with a mode of its own, so the general
  // parenthesizing below does not apply to it.
  if (const auto* tuple = target.as<ExprTuple>()) return format_tuple_node(f, *tuple, TupleMode::TupleOptionalStripped);
  return maybe_parenthesize_expression(f, target, PythonNodeRef::from_expr(target), ParenthesizePolicy::IfBreaks);
}

}  // namespace

FormatResult format_if_stmt(BufferRef& f, const StmtIf& statement) {
  const PythonNodeRef node = PythonNodeRef::of(statement);
  const auto header = [&statement, node](BufferRef& g) -> FormatResult {
    (void)g.write({static_text("if"), space()});
    return maybe_parenthesize_expression(g, *statement.test, node, ParenthesizePolicy::IfBreaks);
  };
  // Dangling comments of the `if` node go to this first clause as a whole; the later clauses look
  // up their own.
  const ClauseSpec spec{ClauseKind::If, node, {}, std::nullopt, header, comments_of(f).dangling(node), statement.body,
                        other_suite(statement.elif_else_clauses.empty())};
  if (FormatResult result = format_clause(f, spec); !result) return result;
  // Holds the last statement of the most recently written body. For `if`/`elif`/`else`, the `elif`
  // gets the end of the `if` body and the `else` gets the end of the `elif` body.
  PythonNodeRef preceding = PythonNodeRef::from_stmt(last_statement(statement.body));
  const size_t count = statement.elif_else_clauses.size();
  for (size_t i = 0; i < count; ++i) {
    const ElifElseClause& clause = statement.elif_else_clauses[i];
    // With two clauses, i = 0 passes false and i = 1 passes true, so the final body alone counts
    // as the statement's last suite.
    if (FormatResult result = format_elif_else_clause(f, clause, preceding, i + 1 == count); !result) return result;
    preceding = PythonNodeRef::from_stmt(last_statement(clause.body));
  }
  return {};
}

FormatResult format_while_stmt(BufferRef& f, const StmtWhile& statement) {
  const auto header = [&statement](BufferRef& g) -> FormatResult {
    (void)g.write({static_text("while"), space()});
    return maybe_parenthesize_expression(g, *statement.test, PythonNodeRef::of(statement),
                                         ParenthesizePolicy::IfBreaks);
  };
  return format_loop(f, statement, ClauseKind::While, ClauseKind::ElseOfWhile, header);
}

FormatResult format_for_stmt(BufferRef& f, const StmtFor& statement) {
  const auto header = [&statement](BufferRef& g) -> FormatResult {
    if (statement.is_async) (void)g.write({static_text("async"), space()});
    (void)g.write({static_text("for"), space()});
    // The target is written by hand between the keywords and can fail, so its result is checked
    // before `in` is added.
    if (FormatResult result = format_for_target(g, *statement.target); !result) return result;
    (void)g.write({space(), static_text("in"), space()});
    return maybe_parenthesize_expression(g, *statement.iter, PythonNodeRef::of(statement),
                                         ParenthesizePolicy::IfBreaks);
  };
  return format_loop(f, statement, ClauseKind::For, ClauseKind::ElseOfFor, header);
}

}  // namespace vesk::python_formatter
