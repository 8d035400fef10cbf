// `match` statements; see compound.hpp.
//
// The header is a clause header alone; the cases are its body, each an
// indented clause of its own at the node level of a compound statement.
// A case's body is the statement's last suite exactly when it is the last
// case, a sole case included.
#include "formatter/builders.hpp"
#include "python_ast/nodes.hpp"
#include "python_formatter/builders.hpp"
#include "python_formatter/comments/format_comments.hpp"
#include "python_formatter/expression/maybe_parenthesize.hpp"
#include "python_formatter/pattern/patterns.hpp"
#include "python_formatter/statement/clause.hpp"
#include "python_formatter/statement/compound.hpp"

namespace vesk::python_formatter {

using namespace formatter;  // NOLINT: builder vocabulary
using namespace python_ast;  // NOLINT: node records

namespace {

// Writes a `match` statement in two stages: the subject line through `format_clause_header`, then
// each case inside a block indent of its own. A case is a full clause, with its pattern and
// optional guard as the header and its statements as the body. Cases after the first also look
// back at the last statement of the previous case, so that their leading comments can be placed
// relative to it. The first failure stops the statement.
FormatResult format_case_header(BufferRef& f, const MatchCase& match_case) {
  (void)f.write({static_text("case"), space()});
  if (FormatResult result = format_case_pattern(f, match_case.pattern, match_case); !result) return result;
  // A null guard means the case has none, and the header ends after the pattern.
  if (match_case.guard == nullptr) return {};
  (void)f.write({space(), static_text("if"), space()});
  return maybe_parenthesize_expression(f, *match_case.guard, PythonNodeRef::of(match_case),
                                       ParenthesizePolicy::IfBreaksPlain);
}

FormatResult format_match_case(BufferRef& f, const MatchCase& match_case, bool last) {
  const PythonNodeRef node = PythonNodeRef::of(match_case);
  const LeadingDanglingTrailing own = comments_of(f).leading_dangling_trailing(node);
  const bool positions = context_of(f).options.source_map_generation;
  // Leading comments are written here, so the spec below carries an empty leading list; that puts
  // the start position after them and directly before `case`.
  if (FormatResult result = format_leading_comments(f, own.leading); !result) return result;
  if (positions) (void)f.write({source_position(match_case.range.start())});
  const auto header = [&match_case](BufferRef& g) { return format_case_header(g, match_case); };
  const ClauseSpec spec{ClauseKind::Case, node, {}, std::nullopt, header, own.dangling, match_case.body,
                        other_suite(last)};
  if (FormatResult result = format_clause(f, spec); !result) return result;
  if (positions) (void)f.write({source_position(match_case.range.end())});
  // Trailing comments follow the end position and so lie outside the range marked for the case.
  return format_trailing_comments(f, own.trailing);
}

}  // namespace

FormatResult format_match_stmt(BufferRef& f, const StmtMatch& statement) {
  const PythonNodeRef node = PythonNodeRef::of(statement);
  const auto header = [&statement, node](BufferRef& g) -> FormatResult {
    (void)g.write({static_text("match"), space()});
    return maybe_parenthesize_expression(g, *statement.subject, node, ParenthesizePolicy::IfBreaks);
  };
  // The spec's body is empty because cases are not statements and cannot be written as a suite. It
  // serves for the header alone.
  const ClauseSpec spec{ClauseKind::Match, node, {}, std::nullopt, header, comments_of(f).dangling(node), {},
                        SuiteKind::OtherLast};
  if (FormatResult result = format_clause_header(f, spec); !result) return result;
  if (statement.cases.empty()) return {};
  // Entered after the header, so the subject is still written at the level of the surrounding code
  // and the cases at the compound level.
  NodeLevelScope level(f, NodeLevel::compound_statement());
  const size_t count = statement.cases.size();
  for (size_t i = 0; i < count; ++i) {
    const MatchCase& match_case = statement.cases[i];
    const bool last = i + 1 == count;
    const auto content = [&statement, &match_case, i, last](BufferRef& g) -> FormatResult {
      if (i > 0) {
        // The first case has no body before it, hence the check on i; without it, `i - 1` would
        // wrap around and index out of range. The previous case's body must not be empty.
        const PythonNodeRef preceding = PythonNodeRef::from_stmt(last_statement(statement.cases[i - 1].body));
        if (FormatResult result =
                format_clause_leading_comments(g, comments_of(g).leading(PythonNodeRef::of(match_case)), preceding);
            !result) {
          return result;
        }
      }
      return format_match_case(g, match_case, last);
    };
    // The indent is opened once per case and takes in that case's leading comments, so they line
    // up with `case`, not with `match`.
    if (FormatResult result = format_block_indent(f, content, BlockIndentMode::Block); !result) return result;
  }
  return {};
}

}  // namespace vesk::python_formatter
