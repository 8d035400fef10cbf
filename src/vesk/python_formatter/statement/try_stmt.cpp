// `try`, `raise` and `assert`; see compound.hpp.
//
// The comments around a `try`'s clause keywords are dangling comments of
// the statement. Each clause takes the run that ends by the end of its
// last statement: own-line ones lead into its keyword, the rest follow its
// colon. What is left after `finally` is written at the end. A handler's
// body is the statement's last suite only without `else` and `finally`.
#include "formatter/builders.hpp"
#include "python_ast/nodes.hpp"
#include "python_formatter/comments/format_comments.hpp"
#include "python_formatter/expression/maybe_parenthesize.hpp"
#include "python_formatter/expression/tuple.hpp"
#include "python_formatter/statement/clause.hpp"
#include "python_formatter/statement/compound.hpp"

namespace vesk::python_formatter {

using namespace formatter;  // NOLINT: builder vocabulary
using namespace python_ast;  // NOLINT: node records

namespace {

// Writes the clauses of a `try` in source order, and `raise` and `assert` with their optional
// operands. `format_try_stmt` passes one `TryPartState` through the body, the handlers, `else` and
// `finally`; each part that is present takes its comments from the front of the list and leaves
// its last statement for the next clause to refer to. Handlers have comments of their own and
// leave that list alone, but they do update the preceding statement. The parts must therefore be
// written in this order.
enum class TryPart : uint8_t { Try = 0, Else = 1, Finally = 2 };

struct TryPartState {
  // The last statement of the clause body written most recently, whether that was a part or a
  // handler.
  PythonNodeRef preceding;  // none at the start
  CommentList remaining;
};

// Must be called in source order, since it takes comments from the front of `state.remaining`.
// `last` tells whether the body is the final suite of the whole statement.
FormatResult format_try_part(BufferRef& f, const StmtTry& statement, TryPart part, TryPartState& state, bool last) {
  StmtList body;
  ClauseKind kind = ClauseKind::Try;
  std::string_view keyword = "try";
  switch (part) {
    case TryPart::Try: body = statement.body; break;
    case TryPart::Else:
      body = statement.orelse;
      kind = ClauseKind::ElseOfTry;
      keyword = "else";
      break;
    case TryPart::Finally:
      body = statement.finalbody;
      kind = ClauseKind::Finally;
      keyword = "finally";
      break;
  }
  // A missing clause leaves the state untouched, so comments not yet taken stay available to the
  // next part.
  if (body.empty()) return {};
  const PythonStmt& last_stmt = last_statement(body);
  const TextSize end = last_stmt.range().end();
  // The search relies on the comments being in source order. With comments ending at 40, 90 and
  // 120 and a body ending at 100, `count` is 2 and the third is left for a later part.
  const size_t count = partition_point(state.remaining, [end](const SourceComment& c) { return c.slice.end() <= end; });
  const CommentList own = state.remaining.subspan(0, count);
  // Splits at the first comment that is not on its own line. This counts on the own-line comments
  // above the keyword coming before those after the colon.
  const size_t own_line = partition_point(own, [](const SourceComment& c) { return c.is_own_line(); });
  const auto header = [keyword](BufferRef& g) { return g.write({static_text(keyword)}); };
  // Nothing precedes the `try` keyword, so the spec gets an empty optional rather than a none
  // node.
  const std::optional<PythonNodeRef> preceding =
      part == TryPart::Try ? std::nullopt : std::optional<PythonNodeRef>(state.preceding);
  const ClauseSpec spec{kind, PythonNodeRef::of(statement), own.subspan(0, own_line), preceding, header,
                        own.subspan(own_line), body, other_suite(last)};
  if (FormatResult result = format_clause(f, spec); !result) return result;
  state.preceding = PythonNodeRef::from_stmt(last_stmt);
  state.remaining = state.remaining.subspan(count);
  return {};
}

// True for a tuple that may lose its parentheses, which Python accepts from 3.14 on and only
// without an `as` name. With target 3.14, `except (A, B):` qualifies, while `except (A, B) as e:`
// and a tuple with a starred element do not. `handler.type` must not be null.
bool is_bare_tuple_candidate(const ExceptHandler& handler, const PythonFormatOptions& options) {
  if (!(options.target_major > 3 || (options.target_major == 3 && options.target_minor > 13))) return false;
  const auto* tuple = handler.type->as<ExprTuple>();
  if (tuple == nullptr || handler.name) return false;
  for (const PythonExpr& element : tuple->elts) {
    if (element.is<ExprStarred>()) return false;
  }
  return true;
}

FormatResult format_except_header(BufferRef& f, bool star, const ExceptHandler& handler) {
  (void)f.write({static_text("except")});
  if (star) (void)f.write({static_text("*")});
  // A bare `except` ends here, which also keeps the null type away from the tuple check below.
  if (handler.type == nullptr) return {};
  (void)f.write({space()});
  FormatResult written;
  if (is_bare_tuple_candidate(handler, context_of(f).options)) {
    written = format_tuple_node(f, *handler.type->as<ExprTuple>(), TupleMode::TupleOptionalStripped);
  } else {
    written = maybe_parenthesize_expression(f, *handler.type, PythonNodeRef::of(handler), ParenthesizePolicy::IfBreaks);
  }
  if (!written) return written;
  // The name is taken from the source by its range, since it is a plain identifier and needs no
  // formatting.
  if (handler.name) return f.write({space(), static_text("as"), space(), source_text_slice(handler.name->range)});
  return {};
}

FormatResult format_handler(BufferRef& f, const StmtTry& statement, const ExceptHandler& handler, bool last) {
  const PythonNodeRef node = PythonNodeRef::of(handler);
  const LeadingDanglingTrailing own = comments_of(f).leading_dangling_trailing(node);
  const bool positions = context_of(f).options.source_map_generation;
  if (FormatResult result = format_leading_comments(f, own.leading); !result) return result;
  if (positions) (void)f.write({source_position(handler.range.start())});
  const auto header = [&statement, &handler](BufferRef& g) {
    return format_except_header(g, statement.is_star, handler);
  };
  // The spec has no leading comments and no preceding node, because `format_try_stmt` deals with
  // both before it calls this. The dangling comments of the handler go after the colon.
  const ClauseSpec spec{ClauseKind::Except, node, {}, std::nullopt, header, own.dangling, handler.body,
                        other_suite(last)};
  if (FormatResult result = format_clause(f, spec); !result) return result;
  if (positions) (void)f.write({source_position(handler.range.end())});
  return format_trailing_comments(f, own.trailing);
}

}  // namespace

FormatResult format_try_stmt(BufferRef& f, const StmtTry& statement) {
  TryPartState state{PythonNodeRef::none(), comments_of(f).dangling(PythonNodeRef::of(statement))};
  // The `try` body is never the last suite, as Python requires a handler or a `finally` after it.
  if (FormatResult result = format_try_part(f, statement, TryPart::Try, state, false); !result) return result;
  const size_t handlers = statement.handlers.size();
  for (size_t i = 0; i < handlers; ++i) {
    const ExceptHandler& handler = statement.handlers[i];
    // With two handlers and an `else`, neither handler is last; without `else` and `finally`, the
    // second one is.
    const bool last = i + 1 == handlers && statement.orelse.empty() && statement.finalbody.empty();
    if (FormatResult result =
            format_clause_leading_comments(f, comments_of(f).leading(PythonNodeRef::of(handler)), state.preceding);
        !result) {
      return result;
    }
    if (FormatResult result = format_handler(f, statement, handler, last); !result) return result;
    // Lets the next handler, or `else` or `finally`, refer to the statement directly above it. The
    // body must hold at least one statement, which Python's grammar guarantees.
    state.preceding = PythonNodeRef::from_stmt(last_statement(handler.body));
  }
  if (FormatResult result = format_try_part(f, statement, TryPart::Else, state, statement.finalbody.empty()); !result) {
    return result;
  }
  if (FormatResult result = format_try_part(f, statement, TryPart::Finally, state, true); !result) return result;
  return format_dangling_comments(f, state.remaining);
}

FormatResult format_raise_stmt(BufferRef& f, const StmtRaise& statement) {
  const PythonNodeRef node = PythonNodeRef::of(statement);
  (void)f.write({static_text("raise")});
  if (statement.exc != nullptr) {
    (void)f.write({space()});
    // The statement is passed as the parent of the expression. `KeepSource` is used here and for
    // the cause, unlike the policies in `assert`.
    if (FormatResult result = maybe_parenthesize_expression(f, *statement.exc, node, ParenthesizePolicy::KeepSource);
        !result) {
      return result;
    }
  }
  if (statement.cause != nullptr) {
    (void)f.write({space(), static_text("from"), space()});
    return maybe_parenthesize_expression(f, *statement.cause, node, ParenthesizePolicy::KeepSource);
  }
  return {};
}

FormatResult format_assert_stmt(BufferRef& f, const StmtAssert& statement) {
  const PythonNodeRef node = PythonNodeRef::of(statement);
  (void)f.write({static_text("assert"), space()});
  if (FormatResult result = maybe_parenthesize_expression(f, *statement.test, node, ParenthesizePolicy::IfBreaks);
      !result) {
    return result;
  }
  // Without a message no comma is written. The message has its own policy, so test and message are
  // parenthesized independently of each other.
  if (statement.msg == nullptr) return {};
  (void)f.write({static_text(","), space()});
  return maybe_parenthesize_expression(f, *statement.msg, node, ParenthesizePolicy::IfBreaksPlain);
}

}  // namespace vesk::python_formatter
