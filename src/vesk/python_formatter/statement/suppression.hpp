// Suppressed regions: statements the user switched formatting off for.
//
// Three comments steer it (`SuppressionKind`): an own-line `# fmt: off`
// opens a region that runs to the next own-line `# fmt: on` or, without
// one, to the end of its suite; an end-of-line `# fmt: skip` (or an
// end-of-line `# fmt: off`) keeps its statement line as written, with the
// statements that share the line through `;`. Inside a region the
// statements are copied from the source line by line (the indentation of
// the first suppressed statement removed, newlines normalised); comments
// around the region are still formatted, and the comments of the
// suppressed statements lie inside the recorded copies.
//
// `SuppressionWriter::write` is the suite's hand-off: it returns none when
// the statement at the index opens no suppression, else the index of the
// last statement it consumed. A region over many statements, even one that
// reopens after every statement, is one loop.
#pragma once

#include <cstddef>
#include <optional>
#include <span>

#include "formatter/result.hpp"
#include "python_ast/statement.hpp"
#include "python_formatter/context.hpp"

namespace vesk::python_formatter {

// Writes one statement of the suite as the suite would (its docstring
// writer for the docstring, `format_stmt` otherwise).
class SuiteStatementWriter {
 public:
  virtual FormatResult write_statement(BufferRef& f, size_t index) const = 0;

 protected:
  ~SuiteStatementWriter() = default;
};

using SuppressedRun = formatter::Result<std::optional<size_t>, formatter::DocumentFormatError>;

// The range of a statement line to keep unchanged, and the index of the
// last statement on it: statements joined by `;` up to one whose trailing
// end-of-line comment is Skip or Off.
struct SkippedRun {
  TextRange range;
  size_t last;
};
std::optional<SkippedRun> skipped_statement_run(BufferRef& f, python_ast::StmtList statements, size_t index);

// The number of spaces and tabs from the start of the line holding
// `offset` up to the first other character.
uint32_t statement_indentation(std::string_view source, TextSize offset);

// The logical lines of `range` as verbatim text, at most `indentation`
// spaces or tabs removed from the start of each.
FormatResult format_verbatim_statement_range(BufferRef& f, TextRange range, uint32_t indentation);

class SuppressionWriter {
 public:
  SuppressionWriter(BufferRef& f, python_ast::StmtList statements, const SuiteStatementWriter& writer)
      : f_(f), statements_(statements), writer_(writer) {}

  SuppressedRun write(size_t index);

 private:
  // A `fmt: skip` line starting at the statement, or none.
  SuppressedRun write_skipped(size_t index);
  SuppressedRun write_from_trailing_or_range(size_t index, bool from_leading);

  BufferRef& f_;
  python_ast::StmtList statements_;
  const SuiteStatementWriter& writer_;
};

}  // namespace vesk::python_formatter
