// Statement dispatch and the simple statements.
//
// A from-import's names are bracketed only when they do not fit (or keep
// the brackets when a comment follows the opening one); a star import and
// a plain import are never bracketed. `global` and `nonlocal` break with
// backslash continuations, unless a trailing comment holds them on one
// line.
#include "python_formatter/statement/stmt.hpp"

#include "formatter/builders.hpp"
#include "python_ast/nodes.hpp"
#include "python_formatter/builders.hpp"
#include "python_formatter/comments/format_comments.hpp"
#include "python_formatter/other/names.hpp"
#include "python_formatter/statement/assignment.hpp"
#include "python_formatter/statement/compound.hpp"
#include "python_formatter/statement/definitions.hpp"
#include "python_formatter/statement/expr_stmt.hpp"
#include "support/internal_failure.hpp"

namespace vesk::python_formatter {

using namespace formatter;  // NOLINT: builder vocabulary
using namespace python_ast;  // NOLINT: node records

namespace {

// Writes one statement: `format_stmt` looks up the comments once, writes the leading ones, has
// `format_statement_kind` choose the layout by node kind, and ends with the trailing ones.
// Imports, name declarations and single-keyword statements are laid out here, while the other
// kinds go to rules declared elsewhere. The comment lists are passed along because two layouts
// depend on them: a from-import on its dangling comments, and `global`/`nonlocal` on whether
// trailing comments exist.
FormatResult format_import(BufferRef& f, const StmtImport& statement) {
  if (statement.is_lazy) (void)f.write({static_text("lazy"), space()});
  (void)f.write({static_text("import"), space()});
  bool first = true;
  for (const Alias& alias : statement.names) {
    // The separator goes before every alias but the first, so no comma is left at the end; a plain
    // import does not allow one.
    if (!first) (void)f.write({static_text(","), space()});
    first = false;
    if (FormatResult result = format_alias(f, alias); !result) return result;
  }
  return {};
}

FormatResult format_import_from(BufferRef& f, const StmtImportFrom& statement, CommentList dangling) {
  if (statement.is_lazy) (void)f.write({static_text("lazy"), space()});
  (void)f.write({static_text("from"), space()});
  // One dot per level of a relative import. With level 2 and module `a` this gives `from ..a`;
  // with level 2 and no module it gives `from ..`.
  for (uint32_t i = 0; i < statement.level; ++i) f.write_element(FormatElement::static_text("."));
  if (statement.module) {
    if (FormatResult result = format_identifier(f, statement.module->range); !result) return result;
  }
  (void)f.write({space(), static_text("import"), space()});
  const std::string_view source = context_of(f).source;
  // A star import is recognised by the source text of its one name. It must return before the
  // bracketing below, as Python does not accept `import (*)`.
  if (statement.names.size() == 1 && statement.names.front().name.range.slice(source) == "*") {
    return f.write({static_text("*")});
  }
  const auto names = [&statement](BufferRef& g) { return format_import_names(g, statement); };
  // A dangling comment forces the brackets even when the names would fit, because it has to stand
  // after the opening one. Without such a comment, brackets appear only if the names expand.
  if (!dangling.empty()) return format_parenthesized(f, "(", dangling, names, ")", false);
  return format_parenthesize_if_expands(f, names, true);
}

FormatResult format_names(BufferRef& f, std::string_view keyword, NodeList<Identifier> names, bool has_trailing) {
  (void)f.write({static_text(keyword), space()});
  // This branch uses plain spaces and no group, so the list cannot break, however long it is.
  if (has_trailing) return join_identifiers(f, names, {static_text(","), space()});
  const auto backslash = static_text("\\");
  const auto continued = [names](BufferRef& g) { return format_continued_names(g, names); };
  const auto content = [&](BufferRef& g) {
    // All three parts belong to one group and so break together. If the names fit, `global a, b`
    // stays on one line with no backslash; if not, the backslash ends the keyword's line and the
    // names move to an indented one. The backslash must come directly before the line break, as
    // Python accepts nothing after it on that line.
    return g.write({if_group_breaks(backslash), soft_line_break(), soft_block_indent(continued)});
  };
  return f.write({group(content)});
}

FormatResult format_statement_kind(BufferRef& f, const PythonStmt& statement, const LeadingDanglingTrailing& own) {
  const PythonNodeRef node = PythonNodeRef::from_stmt(statement);
  // Each case dereferences the result of `as` without a check, so the type named there must match
  // the case label; for another type it yields null.
  switch (node.kind) {
    case PythonNodeKind::StmtImport: return format_import(f, *statement.as<StmtImport>());
    case PythonNodeKind::StmtImportFrom: return format_import_from(f, *statement.as<StmtImportFrom>(), own.dangling);
    case PythonNodeKind::StmtGlobal:
      // Only the presence of trailing comments matters here; the comments themselves are written
      // later by `format_stmt`.
      return format_names(f, "global", statement.as<StmtGlobal>()->names, !own.trailing.empty());
    case PythonNodeKind::StmtNonlocal:
      return format_names(f, "nonlocal", statement.as<StmtNonlocal>()->names, !own.trailing.empty());
    case PythonNodeKind::StmtPass: return f.write({static_text("pass")});
    case PythonNodeKind::StmtBreak: return f.write({static_text("break")});
    case PythonNodeKind::StmtContinue: return f.write({static_text("continue")});
    // An escape command is not Python syntax, so its text is taken from the source unchanged.
    case PythonNodeKind::StmtIpyEscapeCommand: return f.write({source_text_slice(statement.range())});
    case PythonNodeKind::StmtExpr: return format_expr_stmt(f, *statement.as<StmtExpr>());
    case PythonNodeKind::StmtFunctionDef: return format_function_def(f, *statement.as<StmtFunctionDef>());
    case PythonNodeKind::StmtClassDef: return format_class_def(f, *statement.as<StmtClassDef>());
    case PythonNodeKind::StmtReturn: return format_return_stmt(f, *statement.as<StmtReturn>());
    case PythonNodeKind::StmtDelete: return format_delete_stmt(f, *statement.as<StmtDelete>());
    case PythonNodeKind::StmtTypeAlias: return format_type_alias_stmt(f, *statement.as<StmtTypeAlias>());
    case PythonNodeKind::StmtAssign: return format_assign_stmt(f, *statement.as<StmtAssign>());
    case PythonNodeKind::StmtAugAssign: return format_aug_assign_stmt(f, *statement.as<StmtAugAssign>());
    case PythonNodeKind::StmtAnnAssign: return format_ann_assign_stmt(f, *statement.as<StmtAnnAssign>());
    case PythonNodeKind::StmtFor: return format_for_stmt(f, *statement.as<StmtFor>());
    case PythonNodeKind::StmtWhile: return format_while_stmt(f, *statement.as<StmtWhile>());
    case PythonNodeKind::StmtIf: return format_if_stmt(f, *statement.as<StmtIf>());
    case PythonNodeKind::StmtWith: return format_with_stmt(f, *statement.as<StmtWith>());
    case PythonNodeKind::StmtMatch: return format_match_stmt(f, *statement.as<StmtMatch>());
    case PythonNodeKind::StmtRaise: return format_raise_stmt(f, *statement.as<StmtRaise>());
    case PythonNodeKind::StmtTry: return format_try_stmt(f, *statement.as<StmtTry>());
    case PythonNodeKind::StmtAssert: return format_assert_stmt(f, *statement.as<StmtAssert>());
    // A kind without a case stops formatting with an exception, so that no statement is dropped
    // silently. A new statement kind needs a case above.
    default: throw zarvo::support::InternalFailure("Unexpected statement kind");
  }
}

}  // namespace

// The order of the steps is fixed: leading comments, start position, layout, end position,
// trailing comments. The two positions thus enclose the statement without its comments. A failure
// at any step returns before the later ones, which leaves the output incomplete.
FormatResult format_stmt(BufferRef& f, const PythonStmt& statement) {
  const PythonNodeRef node = PythonNodeRef::from_stmt(statement);
  const LeadingDanglingTrailing own = comments_of(f).leading_dangling_trailing(node);
  if (FormatResult result = format_leading_comments(f, own.leading); !result) return result;
  const bool positions = context_of(f).options.source_map_generation;
  const TextRange range = statement.range();
  if (positions) (void)f.write({source_position(range.start())});
  if (FormatResult result = format_statement_kind(f, statement, own); !result) return result;
  if (positions) (void)f.write({source_position(range.end())});
  return format_trailing_comments(f, own.trailing);
}

}  // namespace vesk::python_formatter
