// Expression statements; see expr_stmt.hpp.
#include "python_formatter/statement/expr_stmt.hpp"

#include "formatter/builders.hpp"
#include "python_ast/nodes.hpp"
#include "python_formatter/expression/dispatch.hpp"
#include "python_formatter/expression/maybe_parenthesize.hpp"
#include "python_trivia/tokenizer.hpp"

namespace vesk::python_formatter {

using namespace python_ast;  // NOLINT: node records
using python_trivia::SimpleTokenKind;

namespace {

// Writes an expression used as a statement, choosing its parenthesizing by the outermost operator.
// In a notebook it then looks past the statement's end and restores the semicolon of the last
// top-level statement.
bool takes_optional_parentheses(const PythonExpr& value) {
  const auto* binary = value.as<ExprBinOp>();
  if (binary == nullptr) return false;
  // Only the outermost operator counts: `a * b + c` is an addition and qualifies, while `(a + b) *
  // c` is a multiplication and does not.
  switch (binary->op) {
    case Operator::Add:
    case Operator::Sub:
    case Operator::LShift:
    case Operator::RShift:
    case Operator::BitOr:
    case Operator::BitXor: return true;
    default: return false;
  }
}

// Whether a `;` follows the statement (past blanks, continuations and line
// breaks; a comment first means none).
bool semicolon_follows(const StmtExpr& statement, const PythonFormatContext& context) {
  python_trivia::SimpleTokenizer tokenizer =
      python_trivia::SimpleTokenizer::starts_at(statement.range.end(), context.source);
  while (std::optional<python_trivia::SimpleToken> token = tokenizer.next_token()) {
    // The work counter is optional, and it includes the token that ends the scan.
    if (context.work != nullptr) ++context.work->trivia_tokens;
    switch (token->kind) {
      case SimpleTokenKind::Whitespace:
      case SimpleTokenKind::Continuation:
      case SimpleTokenKind::Newline: continue;
      // The first token that is not skipped decides: `x ;` passes the blank and finds the
      // semicolon, `x  # note` stops at the comment.
      default: return token->kind == SimpleTokenKind::Semi;
    }
  }
  return false;
}

}  // namespace

FormatResult format_expr_stmt(BufferRef& f, const StmtExpr& statement) {
  const PythonExpr& value = *statement.value;
  const FormatResult written =
      takes_optional_parentheses(value)
          ? maybe_parenthesize_expression(f, value, PythonNodeRef::of(statement), ParenthesizePolicy::KeepSource)
          : format_expr_maybe_parenthesized(f, value, ParenthesesMode::Preserve);
  if (!written) return written;
  const PythonFormatContext& context = context_of(f);
  // A notebook shows the value of a cell's last expression unless a semicolon follows, so dropping
  // it would change the output. The source scan comes last and runs only for that statement.
  if (context.options.is_notebook() && context.node_level.is_last_top_level_statement() &&
      semicolon_follows(statement, context)) {
    return f.write({formatter::static_text(";")});
  }
  return {};
}

}  // namespace vesk::python_formatter
