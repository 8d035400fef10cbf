// The suite writer; see suite.hpp.
//
// Each rule measures at its own place: rule A counts the line breaks after
// the preceding statement's end (past a comment on that line), rules B and
// E after the end of the preceding statement's last trailing comment, rule
// C before the following statement's first leading comment. Walks down
// chains of last body children are loops.
#include "python_formatter/statement/suite.hpp"

#include <algorithm>

#include "formatter/builders.hpp"
#include "python_ast/nodes.hpp"
#include "python_formatter/comments/format_comments.hpp"
#include "python_formatter/statement/source_copy.hpp"
#include "python_formatter/statement/stmt.hpp"
#include "python_formatter/statement/suppression.hpp"
#include "python_formatter/string/concatenation.hpp"
#include "python_trivia/whitespace.hpp"
#include "support/internal_failure.hpp"

namespace vesk::python_formatter {

using namespace formatter;  // NOLINT: builder vocabulary
using namespace python_ast;  // NOLINT: node records
using K = PythonNodeKind;
using python_trivia::lines_after;
using python_trivia::lines_after_ignoring_trivia;
using python_trivia::lines_before;

namespace {

// Writes a list of statements and decides how many empty lines stand between them. `format_suite`
// sets the node level and indent in the shared context, then SuiteWriter goes through the list,
// offering each position to the suppression writer before formatting the statement itself. Between
// two statements, the first matching rule of `write_separation` picks the gap from their kinds,
// their comments and the line breaks in the source. Definitions have rules of their own, which
// differ for stubs. Docstrings take a separate path, since they are written differently and affect
// the gap after them.
bool is_definition(PythonNodeKind kind) { return kind == K::StmtFunctionDef || kind == K::StmtClassDef; }
bool is_import(PythonNodeKind kind) { return kind == K::StmtImport || kind == K::StmtImportFrom; }

// For a node that is not a definition the list is empty, which `is_ellipsis_only_body` rejects by
// its size, so callers need not test the kind first.
StmtList body_of_definition(PythonNodeRef node) {
  if (const auto* function = node.get<StmtFunctionDef>()) return function->body;
  if (const auto* cls = node.get<StmtClassDef>()) return cls->body;
  return {};
}

NodeList<Decorator> decorators_of(PythonNodeRef node) {
  if (const auto* function = node.get<StmtFunctionDef>()) return function->decorator_list;
  if (const auto* cls = node.get<StmtClassDef>()) return cls->decorator_list;
  return {};
}

}  // namespace

// The body must be a single `...`. A comment at the end of its line is allowed, as in `...  # c`,
// but a comment above it or on its own line below it means the body cannot be treated as one line.
bool is_ellipsis_only_body(StmtList body, const CommentsMap& comments) {
  if (body.size() != 1) return false;
  const auto* expression = body.front().as<StmtExpr>();
  if (expression == nullptr || !expression->value->is<ExprEllipsisLiteral>()) return false;
  const PythonNodeRef node = PythonNodeRef::from_stmt(body.front());
  return !comments.has_leading(node) && !comments.has_trailing_own_line(node);
}

namespace {

bool is_definition_with_ellipsis_body(PythonNodeRef node, PythonNodeKind kind, const CommentsMap& comments) {
  return node.kind == kind && is_ellipsis_only_body(body_of_definition(node), comments);
}

// The end of the node's last trailing comment, or the node's end.
TextSize end_with_trailing_comments(PythonNodeRef node, const CommentsMap& comments) {
  const CommentList trailing = comments.trailing(node);
  return trailing.empty() ? node.range().end() : trailing.back().slice.end();
}

// The start of the node's first leading comment, or the node's start.
TextSize start_with_leading_comments(PythonNodeRef node, const CommentsMap& comments) {
  const CommentList leading = comments.leading(node);
  return leading.empty() ? node.range().start() : leading.front().slice.start();
}

// `count` empty lines; with none, a line break.
FormatResult write_separator_lines(BufferRef& f, int count) {
  for (int i = 0; i < count; ++i) f.write_element(FormatElement::line(LineMode::Empty));
  if (count == 0) f.write_element(FormatElement::line(LineMode::Hard));
  return {};
}

// Writes one suite and keeps references to the buffer, context and comments, so it must not
// outlive them. The statement list must not be empty, because `write` reads the first statement
// and `write_end_of_suite` the last; `format_suite` makes sure of this. It passes itself to the
// suppression writer as a SuiteStatementWriter, through which single statements can be written by
// the suite's own rules.
class SuiteWriter final : public SuiteStatementWriter {
 public:
  SuiteWriter(BufferRef& f, StmtList statements, SuiteKind kind)
      : f_(f), statements_(statements), kind_(kind), context_(context_of(f)), comments_(context_.comments.map()) {}

  FormatResult write();
  // The docstring writer for a suite's docstring, else `format_stmt`.
  FormatResult write_statement(BufferRef& f, size_t index) const override;

 private:
  bool top_level() const { return kind_ == SuiteKind::TopLevel; }
  bool stub() const { return context_.options.is_stub(); }
  PythonNodeRef node_at(size_t index) const { return PythonNodeRef::from_stmt(statements_[index]); }
  // Tests the form of the statement, not its place: a string statement in the middle of an `if`
  // body also passes. Callers must check the index and the suite kind themselves.
  bool is_docstring(size_t index) const {
    return docstring_stmt_kind(statements_[index], kind_, context_.options.source_type, comments_).has_value();
  }

  FormatResult write_first();
  FormatResult write_separation(PythonNodeRef preceding, PythonNodeRef following, bool after_docstring);
  FormatResult write_definition_separation(PythonNodeRef preceding, PythonNodeRef following);
  FormatResult write_stub_separation(PythonNodeRef preceding, PythonNodeRef following);
  FormatResult write_end_of_suite();

  BufferRef& f_;
  StmtList statements_;
  SuiteKind kind_;
  PythonFormatContext& context_;
  const CommentsMap& comments_;
};

FormatResult SuiteWriter::write() {
  const size_t count = statements_.size();
  size_t preceding = 0;
  bool after_docstring = false;
  SuppressionWriter suppression(f_, statements_, *this);
  const PythonNodeRef first = node_at(0);
  // A definition that opens the body of a clause such as `if` or `for` gets an empty line above
  // it, except in stubs or when a comment leads it.
  if ((kind_ == SuiteKind::Other || kind_ == SuiteKind::OtherLast) && is_definition(first.kind) &&
      !comments_.has_leading(first) && !stub()) {
    f_.write_element(FormatElement::line(LineMode::Empty));
  }
  // Taken before the suppression writer runs, because its result tells only where a run ended and
  // not whether the run was a skipped one.
  const bool skipped = skipped_statement_run(f_, statements_, 0).has_value();
  SuppressedRun run = suppression.write(0);
  if (!run.ok()) return run.error();
  if (run.value()) {
    // A value is the index of the last statement the run covered; no value means that the
    // statement is still to be written here.
    preceding = *run.value();
    after_docstring =
        skipped && (kind_ == SuiteKind::TopLevel || kind_ == SuiteKind::Class) && is_docstring(preceding);
  } else {
    const bool docstring = is_docstring(0);
    if (FormatResult result = write_first(); !result) return result;
    after_docstring = docstring && (kind_ == SuiteKind::TopLevel || kind_ == SuiteKind::Class);
  }
  // A run can cover several statements. If one starting at index 1 ends at 3, `preceding` becomes
  // 3 and the loop goes on with 4, measuring the gap from statement 3.
  for (size_t following = preceding + 1; following < count;) {
    if (top_level() && following == count - 1) {
      // Set before the separation and the statement, so both are written with the level of the
      // last statement. The scope opened in `format_suite` ends this level along with the suite.
      context_.node_level = NodeLevel::top_level(TopLevelStatementPosition::Last);
    }
    if (FormatResult result = write_separation(node_at(preceding), node_at(following), after_docstring); !result) {
      return result;
    }
    SuppressedRun run = suppression.write(following);
    if (!run.ok()) return run.error();
    if (run.value()) {
      preceding = *run.value();
    } else {
      if (FormatResult result = format_stmt(f_, statements_[following]); !result) return result;
      preceding = following;
    }
    // A docstring can only open the suite, so just the first gap may follow one.
    after_docstring = false;
    following = preceding + 1;
  }
  return write_end_of_suite();
}

FormatResult SuiteWriter::write_first() {
  const PythonNodeRef first = node_at(0);
  const bool docstring = is_docstring(0);
  // Two line breaks before the first statement mean at least one empty line after the function's
  // header. However many there are, one is kept. The count starts from the first leading comment,
  // if there is one, since the gap lies above it.
  if (kind_ == SuiteKind::Function && !docstring &&
      lines_before(start_with_leading_comments(first, comments_), context_.source) >= 2) {
    f_.write_element(FormatElement::line(LineMode::Empty));
  }
  // `is_docstring` also accepts strings in clause bodies, hence the test of the suite kind; there
  // a string is an ordinary statement.
  if (docstring && (kind_ == SuiteKind::TopLevel || kind_ == SuiteKind::Function || kind_ == SuiteKind::Class)) {
    return format_docstring_stmt(f_, statements_[0], kind_);
  }
  return format_stmt(f_, statements_[0]);
}

// Writes to the buffer it is given, which need not be the writer's own. Unlike `write_first`, it
// adds no empty line before the statement.
FormatResult SuiteWriter::write_statement(BufferRef& f, size_t index) const {
  if (index == 0 && is_docstring(0) &&
      (kind_ == SuiteKind::TopLevel || kind_ == SuiteKind::Function || kind_ == SuiteKind::Class)) {
    return format_docstring_stmt(f, statements_[0], kind_);
  }
  return format_stmt(f, statements_[index]);
}

FormatResult SuiteWriter::write_separation(PythonNodeRef preceding, PythonNodeRef following, bool after_docstring) {
  const std::string_view source = context_.source;
  // Rule A: definitions.
  if (is_definition(following.kind) || !ending_class_or_function(preceding, comments_).is_none()) {
    // Reached when the following statement is a definition or the preceding one ends in a
    // definition, even a nested one such as a `def` closing an `if` body. This test comes first,
    // so an import followed by a `def` is spaced as a definition.
    return write_definition_separation(preceding, following);
  }
  // Rule B: after imports.
  if (is_import(preceding.kind) && (!is_import(following.kind) || comments_.has_leading(following))) {
    // An import followed by another import without leading comments has fallen through to the
    // later rules, so groups of imports keep the gaps of rule E.
    if (!top_level()) return write_separator_lines(f_, 1);
    const uint32_t lines = lines_after(end_with_trailing_comments(preceding, comments_), source);
    // At least one empty line follows the imports, even if the source has none. Three line breaks,
    // which is two empty lines, give two at top level but one in a stub.
    return write_separator_lines(f_, lines <= 2 ? 1 : (stub() ? 1 : 2));
  }
  // Rule C: after a compound statement.
  if (is_compound_statement_kind(preceding.kind)) {
    const uint32_t lines = lines_before(start_with_leading_comments(following, comments_), source);
    if (lines < 2) return write_separator_lines(f_, 0);
    // Line breaks are one more than empty lines: 2 breaks keep one empty line, and 3 or more give
    // two at top level outside stubs. In a nested suite the limit is one.
    if (lines == 2 || !top_level()) return write_separator_lines(f_, 1);
    return write_separator_lines(f_, stub() ? 1 : 2);
  }
  // Rule D: after a docstring.
  if (after_docstring) return write_separator_lines(f_, 1);
  // Rule E: everything else.
  const uint32_t lines = lines_after(end_with_trailing_comments(preceding, comments_), source);
  // Nested suites keep at most one empty line: 1 break gives none, while 2 and 5 both give one.
  if (!top_level()) return write_separator_lines(f_, lines <= 1 ? 0 : 1);
  if (lines < 2) return write_separator_lines(f_, 0);
  if (lines == 2) return write_separator_lines(f_, 1);
  return write_separator_lines(f_, stub() ? 1 : 2);
}

FormatResult SuiteWriter::write_definition_separation(PythonNodeRef preceding, PythonNodeRef following) {
  if (stub()) return write_stub_separation(preceding, following);
  // Lets one-line `...` functions stand directly above the next function, as overloads often do.
  // It needs no empty line between them in the source and no own-line comment after the first;
  // otherwise the normal gap applies.
  if (following.kind == K::StmtFunctionDef && is_definition_with_ellipsis_body(preceding, K::StmtFunctionDef, comments_) &&
      lines_after_ignoring_trivia(preceding.range().end(), context_.source) <= 1 &&
      !comments_.has_trailing_own_line(preceding)) {
    // The preceding body stands on its header line, which already ended.
    return {};
  }
  return write_separator_lines(f_, top_level() ? 2 : 1);
}

FormatResult SuiteWriter::write_stub_separation(PythonNodeRef preceding, PythonNodeRef following) {
  const bool preceding_class_ellipsis = is_definition_with_ellipsis_body(preceding, K::StmtClassDef, comments_);
  const bool following_class_ellipsis = is_definition_with_ellipsis_body(following, K::StmtClassDef, comments_);
  // Pairs that may stand without a gap: two `...` classes where the second has no decorators, or a
  // `...` function followed by any function.
  const bool can_omit =
      (preceding_class_ellipsis && following_class_ellipsis && decorators_of(following).empty()) ||
      (is_definition_with_ellipsis_body(preceding, K::StmtFunctionDef, comments_) &&
       following.kind == K::StmtFunctionDef);
  // A reason to allow an empty line. At top level it is enough by itself, while in a nested suite
  // the source must also have one there.
  const bool condition = comments_.has_trailing(preceding) || comments_.has_leading(following) || !can_omit;
  bool require_empty_line = false;
  // Cases that need an empty line whatever the source has. `class A: ...` before `class B: ...`
  // needs none if neither is decorated, but before a class with a real body, or before a function,
  // it does.
  if (preceding_class_ellipsis) {
    if (following_class_ellipsis) {
      require_empty_line = !decorators_of(preceding).empty() || !decorators_of(following).empty();
    } else if (following.kind == K::StmtClassDef) {
      require_empty_line = true;
    } else {
      require_empty_line = !decorators_of(preceding).empty() || following.kind == K::StmtFunctionDef;
    }
  } else if (preceding.kind == K::StmtClassDef) {
    // An own-line comment after the class already sets it apart, so the line is then not forced.
    require_empty_line = !comments_.has_trailing_own_line(preceding);
  } else {
    // Looks for a class at the end of nested bodies, as in an `if` that closes with one. The walk
    // starts below the preceding statement, whose own kind was tested above, and an own-line
    // comment on the way ends it.
    for (PythonNodeRef node = last_body_child(preceding); !node.is_none(); node = last_body_child(node)) {
      if (comments_.has_trailing_own_line(node)) break;
      if (node.kind == K::StmtClassDef) {
        require_empty_line = true;
        break;
      }
    }
  }
  // For two undecorated `...` classes without comments both flags are false, so the result is a
  // plain line break, even if the source had an empty line there.
  if (top_level()) return write_separator_lines(f_, condition || require_empty_line ? 1 : 0);
  const bool empty = require_empty_line ||
                     (condition && lines_after_ignoring_trivia(preceding.range().end(), context_.source) > 1);
  return write_separator_lines(f_, empty ? 1 : 0);
}

FormatResult SuiteWriter::write_end_of_suite() {
  // Other marks a body that another clause of the same statement follows. The last body of a
  // statement adds nothing here, as the gap after it belongs to the enclosing suite.
  if (kind_ != SuiteKind::Other) return {};
  const PythonNodeRef last = node_at(statements_.size() - 1);
  const PythonNodeRef definition = ending_class_or_function(last, comments_);
  if (definition.is_none()) return {};
  TextSize end = definition.range().end();
  // Finds the outermost node with an own-line trailing comment, so that the gap is measured after
  // that comment. In `def f():` whose `pass` is followed by `# c` on its own line, counting starts
  // after `# c`, not after `pass`.
  for (PythonNodeRef node = last; !node.is_none(); node = last_body_child(node)) {
    if (comments_.has_trailing_own_line(node)) {
      end = comments_.trailing(node).back().slice.end();
      break;
    }
  }
  // An empty line already in the source means that none is added here.
  if (lines_after_ignoring_trivia(end, context_.source) > 1) return {};
  if (context_.options.preview || (definition.kind == K::StmtClassDef && stub())) {
    f_.write_element(FormatElement::line(LineMode::Empty));
  }
  return {};
}

}  // namespace

// Follows last body children downwards and returns the outermost definition, so a function ending
// in a nested function gives the outer one. The comment test comes before the kind test: an
// own-line comment after the definition, or after a node enclosing it, means the statement does
// not end in a definition and the result is none.
PythonNodeRef ending_class_or_function(PythonNodeRef statement, const CommentsMap& comments) {
  for (PythonNodeRef node = statement; !node.is_none(); node = last_body_child(node)) {
    if (comments.has_trailing_own_line(node)) return PythonNodeRef::none();
    if (is_definition(node.kind)) return node;
  }
  return PythonNodeRef::none();
}

// Returns the kind passed in when the statement has the form of a docstring, without judging
// whether that kind of suite can have one.
std::optional<SuiteKind> docstring_stmt_kind(const PythonStmt& statement, SuiteKind kind,
                                             PythonSourceType source_type, const CommentsMap& comments) {
  // A string opening a notebook cell is an ordinary expression, not a module docstring.
  if (kind == SuiteKind::TopLevel && source_type == PythonSourceType::Notebook) return std::nullopt;
  const auto* expression = statement.as<StmtExpr>();
  if (expression == nullptr) return std::nullopt;
  const auto* literal = expression->value->as<ExprStringLiteral>();
  if (literal == nullptr) return std::nullopt;
  if (literal->value.is_concatenated()) {
    // The parts can be read only after `is_concatenated()` has confirmed them. A comment attached
    // to any part rules out the docstring form, since rewriting the parts as one string would
    // leave it without a place.
    for (const StringLiteral& part : std::get<1>(literal->value.inner).strings) {
      const LeadingDanglingTrailing own = comments.leading_dangling_trailing(PythonNodeRef::of(part));
      if (!own.leading.empty() || !own.dangling.empty() || !own.trailing.empty()) return std::nullopt;
    }
  }
  return kind;
}

FormatResult format_docstring_stmt(BufferRef& f, const PythonStmt& statement, SuiteKind kind) {
  const auto* expression = statement.as<StmtExpr>();
  // Callers must have checked the statement with `docstring_stmt_kind`; anything but a string
  // literal is an internal error.
  if (expression == nullptr || !expression->value->is<ExprStringLiteral>()) {
    throw zarvo::support::InternalFailure("Expected a docstring statement");
  }
  PythonFormatContext& context = context_of(f);
  const PythonNodeRef node = PythonNodeRef::from_stmt(statement);
  const LeadingDanglingTrailing own = context.comments->leading_dangling_trailing(node);
  if (FormatResult result = format_leading_comments(f, own.leading); !result) return result;
  const bool positions = context.options.source_map_generation;
  if (positions) (void)f.write({source_position(statement.range().start())});
  const PythonExpr& docstring = *expression->value;
  // Comments can hang on the string expression as well as on the statement. Both sets have to be
  // written here, as this path bypasses `format_stmt` and the general expression rule.
  if (FormatResult result = format_leading_comments(f, PythonNodeRef::from_expr(docstring)); !result) return result;
  if (FormatResult result = format_string_like(f, docstring, true); !result) return result;
  if (FormatResult result = format_trailing_comments(f, PythonNodeRef::from_expr(docstring)); !result) return result;
  if (positions) (void)f.write({source_position(statement.range().end())});
  // End-of-line comments stay on the docstring's line, before the empty
  // line a class docstring puts above an own-line comment.
  const size_t own_line = first_own_line_comment(own.trailing);
  if (FormatResult result = format_trailing_comments(f, own.trailing.subspan(0, own_line)); !result) return result;
  // Applies when the source has no empty line before the first own-line comment after a class
  // docstring. With 2 or more line breaks there, nothing is added at this point.
  if (kind == SuiteKind::Class && own_line < own.trailing.size() &&
      lines_before(own.trailing[own_line].slice.start(), context.source) <= 1) {
    f.write_element(FormatElement::line(LineMode::Empty));
  }
  return format_trailing_comments(f, own.trailing.subspan(own_line));
}

FormatResult format_suite(BufferRef& f, StmtList statements, SuiteKind kind) {
  // The writer below reads the first and last statements without checking, so an empty list must
  // end here.
  if (statements.empty()) return {};
  PythonFormatContext& context = context_of(f);
  // A module with a single statement starts at the Last position, because the loop in
  // `SuiteWriter::write` that would set it does not run.
  const NodeLevel level = kind == SuiteKind::TopLevel
                              ? NodeLevel::top_level(statements.size() > 1 ? TopLevelStatementPosition::Other
                                                                            : TopLevelStatementPosition::Last)
                              : NodeLevel::compound_statement();
  NodeLevelScope level_scope(f, level);
  const uint16_t saved_indent = context.indent_level;
  // Stops at the largest value instead of wrapping to 0, which would make very deep code look
  // unindented.
  context.indent_level = saved_indent == UINT16_MAX ? saved_indent : static_cast<uint16_t>(saved_indent + 1);
  // The destructor puts the indent back on every way out, including a failed result and an
  // exception thrown by a statement's rule.
  struct RestoreIndent {
    PythonFormatContext& context;
    uint16_t saved;
    ~RestoreIndent() { context.indent_level = saved; }
  } restore_indent{context, saved_indent};
  return SuiteWriter(f, statements, kind).write();
}

}  // namespace vesk::python_formatter
