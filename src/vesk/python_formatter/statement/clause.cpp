// Clauses; see clause.hpp.
#include "python_formatter/statement/clause.hpp"

#include "formatter/builders.hpp"
#include "python_ast/nodes.hpp"
#include "python_formatter/comments/format_comments.hpp"
#include "python_formatter/comments/trivia_scan.hpp"
#include "python_formatter/statement/source_copy.hpp"
#include "python_formatter/statement/stmt.hpp"
#include "python_trivia/comments.hpp"
#include "python_trivia/tokenizer.hpp"
#include "python_trivia/whitespace.hpp"
#include "support/internal_failure.hpp"

namespace vesk::python_formatter {

using namespace formatter;  // NOLINT: builder vocabulary
using namespace python_ast;  // NOLINT: node records
using python_trivia::SimpleToken;
using python_trivia::SimpleTokenKind;
using RangeResult = formatter::Result<TextRange, DocumentFormatError>;

namespace {

// Reads one token and counts it. The token loops below go through here so that the scan work is
// measured, and a context without a work counter simply skips the count.
std::optional<SimpleToken> next_counted(const PythonFormatContext& context, python_trivia::SimpleTokenizer& tokenizer) {
  std::optional<SimpleToken> token = tokenizer.next_token();
  if (token && context.work != nullptr) ++context.work->trivia_tokens;
  return token;
}

// Nullopt means that the source ended before a significant token was found.
std::optional<SimpleToken> next_non_trivia_counted(const PythonFormatContext& context,
                                                   python_trivia::SimpleTokenizer& tokenizer) {
  while (std::optional<SimpleToken> token = next_counted(context, tokenizer)) {
    if (!python_trivia::is_trivia(token->kind)) return token;
  }
  return std::nullopt;
}

// Where the keyword search starts, the keyword, and whether a `;` may come
// first (a body written on the header line).
struct KeywordSearch {
  // An offset at or before the keyword, with nothing but trivia and perhaps one `;` in between.
  TextSize start;
  SimpleTokenKind keyword;
  bool after_body;
};

// Throws for an empty body through last_statement(), so it may be used just for parts the grammar
// requires to be non-empty.
TextSize end_of_last(StmtList body) { return last_statement(body).range().end(); }

// Says where a clause's keyword is to be found. Clauses with a node of their own begin at it,
// while `else` of a loop or `try` and `finally` have none, so their search begins at the end of
// the part written before them. In those cases a `;` may still follow the last statement.
KeywordSearch keyword_search(ClauseKind kind, PythonNodeRef node) {
  switch (kind) {
    case ClauseKind::ElseOfTry: {
      const auto& statement = *node.get<StmtTry>();
      // `else` follows the handlers when there are any, so the search must begin after the last
      // one; from the end of the try body the first token would be `except`.
      const TextSize start =
          statement.handlers.empty() ? end_of_last(statement.body) : statement.handlers.back().range.end();
      return {start, SimpleTokenKind::Else, true};
    }
    case ClauseKind::ElseOfFor: return {end_of_last(node.get<StmtFor>()->body), SimpleTokenKind::Else, true};
    case ClauseKind::ElseOfWhile: return {end_of_last(node.get<StmtWhile>()->body), SimpleTokenKind::Else, true};
    case ClauseKind::ClassHeader: {
      const auto& statement = *node.get<StmtClassDef>();
      // The statement's range includes its decorators, so the search begins after the last
      // decorator to avoid meeting its `@` first.
      const TextSize start =
          statement.decorator_list.empty() ? statement.range.start() : statement.decorator_list.back().range.end();
      return {start, SimpleTokenKind::Class, false};
    }
    case ClauseKind::FunctionHeader: {
      const auto& statement = *node.get<StmtFunctionDef>();
      const TextSize start =
          statement.decorator_list.empty() ? statement.range.start() : statement.decorator_list.back().range.end();
      // For `async def` the header begins at `async`, so that is the token to expect. The loops
      // and `with` below follow the same rule.
      return {start, statement.is_async ? SimpleTokenKind::Async : SimpleTokenKind::Def, false};
    }
    case ClauseKind::If: return {node.range().start(), SimpleTokenKind::If, false};
    case ClauseKind::ElifOrElse:
      return {node.range().start(),
              node.get<ElifElseClause>()->test ? SimpleTokenKind::Elif : SimpleTokenKind::Else, false};
    case ClauseKind::Try: return {node.range().start(), SimpleTokenKind::Try, false};
    case ClauseKind::Except: return {node.range().start(), SimpleTokenKind::Except, false};
    case ClauseKind::Finally: {
      const auto& statement = *node.get<StmtTry>();
      // Start from the try body and move to the latest part that exists. `orelse` is checked first
      // because it stands after the handlers; with both present, beginning at the handlers would
      // find `else` instead of `finally`.
      TextSize start = end_of_last(statement.body);
      if (!statement.orelse.empty()) {
        start = end_of_last(statement.orelse);
      } else if (!statement.handlers.empty()) {
        start = statement.handlers.back().range.end();
      }
      return {start, SimpleTokenKind::Finally, true};
    }
    case ClauseKind::Match: return {node.range().start(), SimpleTokenKind::Match, false};
    case ClauseKind::Case: return {node.range().start(), SimpleTokenKind::Case, false};
    case ClauseKind::For:
      return {node.range().start(), node.get<StmtFor>()->is_async ? SimpleTokenKind::Async : SimpleTokenKind::For,
              false};
    case ClauseKind::While: return {node.range().start(), SimpleTokenKind::While, false};
    case ClauseKind::With:
      return {node.range().start(), node.get<StmtWith>()->is_async ? SimpleTokenKind::Async : SimpleTokenKind::With,
              false};
  }
  // Each listed kind returns above, so this is reached just for a value outside the enumeration.
  throw zarvo::support::InternalFailure("Unexpected clause kind");
}

// The end of the last element of the header, given the keyword's range.
TextSize header_last_end(ClauseKind kind, PythonNodeRef node, TextRange keyword) {
  // The colon is searched from this offset and not from the keyword, because a header can contain
  // other colons. In `if x[1:2]:` the search begins after the `]` and so meets the header's own
  // colon first.
  switch (kind) {
    case ClauseKind::If: return node.get<StmtIf>()->test->range().end();
    case ClauseKind::While: return node.get<StmtWhile>()->test->range().end();
    case ClauseKind::ElifOrElse: {
      const auto& clause = *node.get<ElifElseClause>();
      // A plain `else` has no test, so its colon follows the keyword directly.
      return clause.test ? clause.test->range().end() : keyword.end();
    }
    case ClauseKind::For: return node.get<StmtFor>()->iter->range().end();
    case ClauseKind::With: {
      const auto& statement = *node.get<StmtWith>();
      return statement.items.empty() ? keyword.end() : statement.items.back().range.end();
    }
    case ClauseKind::Match: return node.get<StmtMatch>()->subject->range().end();
    case ClauseKind::Case: {
      const auto& clause = *node.get<MatchCase>();
      return clause.guard != nullptr ? clause.guard->range().end() : clause.pattern.range().end();
    }
    case ClauseKind::Except: {
      const auto& handler = *node.get<ExceptHandler>();
      // The name in `except E as e:` stands after the type, so it is checked first.
      if (handler.name) return handler.name->range.end();
      return handler.type != nullptr ? handler.type->range().end() : keyword.end();
    }
    case ClauseKind::ClassHeader: {
      const auto& statement = *node.get<StmtClassDef>();
      // Checked from the last possible element to the first, so the result is the one nearest the
      // colon: arguments, then type parameters, then the name.
      if (statement.arguments != nullptr) return statement.arguments->range.end();
      if (statement.type_params != nullptr) return statement.type_params->range.end();
      return statement.name.range.end();
    }
    case ClauseKind::FunctionHeader: {
      const auto& statement = *node.get<StmtFunctionDef>();
      // The return annotation stands behind the parameters. Both pointers are read without a
      // further check on the parameters, so a function node must have them.
      return statement.returns != nullptr ? statement.returns->range().end() : statement.parameters->range.end();
    }
    case ClauseKind::ElseOfTry:
    case ClauseKind::ElseOfFor:
    case ClauseKind::ElseOfWhile:
    case ClauseKind::Try:
    case ClauseKind::Finally: return keyword.end();
  }
  return keyword.end();
}

// The nodes inside a header whose own leading and trailing comments a
// copied header takes with it.
template <class Visit>
void visit_header_nodes(ClauseKind kind, PythonNodeRef node, Visit visit) {
  // Follows the same cases as header_last_end(), so a new clause kind or header element has to be
  // added to both. The kinds at the end have a bare keyword as their header and no nodes to visit.
  switch (kind) {
    case ClauseKind::ClassHeader: {
      const auto& statement = *node.get<StmtClassDef>();
      if (statement.type_params != nullptr) visit(PythonNodeRef::of(*statement.type_params));
      if (statement.arguments != nullptr) visit(PythonNodeRef::of(*statement.arguments));
      return;
    }
    case ClauseKind::FunctionHeader: {
      const auto& statement = *node.get<StmtFunctionDef>();
      if (statement.type_params != nullptr) visit(PythonNodeRef::of(*statement.type_params));
      visit(PythonNodeRef::of(*statement.parameters));
      if (statement.returns != nullptr) visit(PythonNodeRef::from_expr(*statement.returns));
      return;
    }
    case ClauseKind::If: visit(PythonNodeRef::from_expr(*node.get<StmtIf>()->test)); return;
    case ClauseKind::ElifOrElse:
      if (const auto& clause = *node.get<ElifElseClause>(); clause.test) visit(PythonNodeRef::from_expr(*clause.test));
      return;
    case ClauseKind::Except:
      if (const auto* type = node.get<ExceptHandler>()->type) visit(PythonNodeRef::from_expr(*type));
      return;
    case ClauseKind::Match: visit(PythonNodeRef::from_expr(*node.get<StmtMatch>()->subject)); return;
    case ClauseKind::Case: {
      const auto& clause = *node.get<MatchCase>();
      visit(PythonNodeRef::from_pattern(clause.pattern));
      if (clause.guard != nullptr) visit(PythonNodeRef::from_expr(*clause.guard));
      return;
    }
    case ClauseKind::For: {
      const auto& statement = *node.get<StmtFor>();
      visit(PythonNodeRef::from_expr(*statement.target));
      visit(PythonNodeRef::from_expr(*statement.iter));
      return;
    }
    case ClauseKind::While: visit(PythonNodeRef::from_expr(*node.get<StmtWhile>()->test)); return;
    case ClauseKind::With:
      // Visits each item as a whole and does not go into its expressions.
      for (const WithItem& item : node.get<StmtWith>()->items) visit(PythonNodeRef::of(item));
      return;
    case ClauseKind::ElseOfTry:
    case ClauseKind::ElseOfFor:
    case ClauseKind::ElseOfWhile:
    case ClauseKind::Try:
    case ClauseKind::Finally: return;
  }
}

// The source copy already contains the text of these comments. Marking them keeps them from being
// written a second time and from being counted as forgotten.
void mark_header_comments(BufferRef& f, ClauseKind kind, PythonNodeRef node) {
  const CommentsMap& comments = comments_of(f);
  visit_header_nodes(kind, node, [&comments](PythonNodeRef child) {
    const LeadingDanglingTrailing own = comments.leading_dangling_trailing(child);
    for (const SourceComment& comment : own.leading) comment.mark_formatted();
    for (const SourceComment& comment : own.trailing) comment.mark_formatted();
  });
}

// The header kept as written, then the colon comments that follow it.
FormatResult format_suppressed_clause_header(BufferRef& f, const ClauseSpec& clause) {
  // Finding the range can fail with a syntax error when the tokens do not match the tree; nothing
  // has been written for the header by then.
  const RangeResult header = clause_header_range(context_of(f), clause.kind, clause.node);
  if (!header.ok()) return header.error();
  const TextRange range = header.value();
  (void)f.write({source_position(range.start())});
  if (FormatResult result = format_verbatim_source(f, range); !result) return result;
  (void)f.write({source_position(range.end())});
  mark_header_comments(f, clause.kind, clause.node);
  for (const SourceComment& comment : clause.trailing_colon_comments) {
    // A comment that begins before the end of the copy is part of it and is marked as done. The
    // others, such as the suppression comment after the colon, are still to be written below.
    if (comment.slice.start() < range.end()) comment.mark_formatted();
  }
  return format_trailing_comments(f, clause.trailing_colon_comments);
}

// Header and one-line body kept as written, up to `last` (and a `;` after
// it), then `last`'s trailing comments.
FormatResult format_suppressed_clause_to_node(BufferRef& f, const ClauseSpec& clause, TextRange header,
                                              const PythonStmt& last) {
  if (clause.preceding && !clause.leading_comments.empty()) {
    if (FormatResult result = format_clause_leading_comments(f, clause.leading_comments, *clause.preceding);
        !result) {
      return result;
    }
  }
  const PythonFormatContext& context = context_of(f);
  // A `;` after the last statement belongs to the copied line. For `if a: b;  # fmt: skip` the
  // copy runs from `if` through the `;`, and the comment is then written as a trailing comment.
  TextSize end = last.range().end();
  if (std::optional<TextRange> semicolon = trailing_semicolon_range(context, end)) end = semicolon->end();
  const TextRange range(header.start(), end);
  (void)f.write({source_position(range.start())});
  if (FormatResult result = format_verbatim_source(f, range); !result) return result;
  (void)f.write({source_position(range.end())});
  // The copy covers header and body here, so a comment anywhere up to the last statement is
  // already in the output.
  for (const SourceComment& comment : clause.trailing_colon_comments) {
    if (comment.slice.start() < range.end()) comment.mark_formatted();
  }
  mark_header_comments(f, clause.kind, clause.node);
  // End-of-line comments after the copy; own-line ones at the body's
  // indentation, where they stand after the body on the next pass too.
  const CommentList trailing = comments_of(f).trailing(PythonNodeRef::from_stmt(last));
  // Splits the comments in two: those before this index continue the copied line, and the rest get
  // lines of their own.
  const size_t own_line = first_own_line_comment(trailing);
  if (FormatResult result = format_trailing_comments(f, trailing.subspan(0, own_line)); !result) return result;
  const CommentList body_comments = trailing.subspan(own_line);
  const auto indented = [body_comments](BufferRef& g) -> FormatResult {
    bool first = true;
    for (const SourceComment& comment : body_comments) {
      // Skips what has already been written. The first flag stays set in that case, so blank lines
      // are added just between comments that are written here.
      if (comment.formatted) continue;
      if (!first) {
        // Keeps the blank lines that separate two comments in the source. The first comment gets
        // none, as it follows directly on the copied line.
        const uint32_t lines = python_trivia::lines_before(comment.slice.start(), context_of(g).source);
        if (FormatResult result = format_empty_lines(g, lines); !result) return result;
      }
      first = false;
      if (FormatResult result = format_comment(g, comment); !result) return result;
      comment.mark_formatted();
    }
    return {};
  };
  if (FormatResult result = format_block_indent(f, indented, BlockIndentMode::Block); !result) return result;
  // Ends the clause's last line, as the collapsed form in format_clause() does.
  return f.write({hard_line_break()});
}

}  // namespace

const PythonStmt& first_statement(StmtList body) {
  if (body.empty()) throw zarvo::support::InternalFailure("Expected a non-empty body");
  return body.front();
}

const PythonStmt& last_statement(StmtList body) {
  if (body.empty()) throw zarvo::support::InternalFailure("Expected a non-empty body");
  return body.back();
}

// Tells whether a suppression comment stands at the end of a line. Both Skip and Off count in that
// position; own-line comments are passed over, since they do not apply to the code in front of
// them.
bool has_skip_comment(CommentList comments, std::string_view source) {
  for (const SourceComment& comment : comments) {
    if (!comment.is_end_of_line()) continue;
    const std::optional<python_trivia::SuppressionKind> kind =
        python_trivia::suppression_kind_from_comment(comment.slice.slice(source));
    // A comment that is not a suppression gives an empty optional, which compares unequal to both
    // kinds.
    if (kind == python_trivia::SuppressionKind::Skip || kind == python_trivia::SuppressionKind::Off) return true;
  }
  return false;
}

// Looks for a `;` that directly follows the given end. Whitespace, line continuations and newlines
// are passed over, and any other token, including a comment, ends the search without a result.
std::optional<TextRange> trailing_semicolon_range(const PythonFormatContext& context, TextSize end) {
  python_trivia::SimpleTokenizer tokenizer = python_trivia::SimpleTokenizer::starts_at(end, context.source);
  while (std::optional<SimpleToken> token = next_counted(context, tokenizer)) {
    if (token->kind == SimpleTokenKind::Whitespace || token->kind == SimpleTokenKind::Continuation ||
        token->kind == SimpleTokenKind::Newline) {
      continue;
    }
    if (token->kind == SimpleTokenKind::Semi) return token->range;
    return std::nullopt;
  }
  return std::nullopt;
}

// Finds the keyword by reading tokens, since the tree does not store its position. The first
// significant token after the search start must be the expected keyword; a mismatch is returned as
// an error and not searched past.
RangeResult find_clause_keyword(const PythonFormatContext& context, ClauseKind kind, PythonNodeRef node) {
  const KeywordSearch search = keyword_search(kind, node);
  python_trivia::SimpleTokenizer tokenizer = python_trivia::SimpleTokenizer::starts_at(search.start, context.source);
  std::optional<SimpleToken> token = next_non_trivia_counted(context, tokenizer);
  // Handles a body on the header line that ends in a semicolon. In `while x: y;` followed by
  // `else: z`, the search for `else` begins after `y` and meets the `;` first.
  if (search.after_body && token && token->kind == SimpleTokenKind::Semi) {
    token = next_non_trivia_counted(context, tokenizer);
  }
  if (!token) {
    return DocumentFormatError::syntax_error(
        "Expected the case header keyword token but reached the end of the source instead.");
  }
  if (token->kind != search.keyword) {
    return DocumentFormatError::syntax_error("Expected the keyword token but found another token instead.");
  }
  return token->range;
}

// Gives the range from the keyword through the colon, without the body. Both ends are found by
// reading tokens, starting the second search behind the header's last element.
RangeResult clause_header_range(const PythonFormatContext& context, ClauseKind kind, PythonNodeRef node) {
  const RangeResult keyword = find_clause_keyword(context, kind, node);
  if (!keyword.ok()) return keyword;
  const TextSize last_end = header_last_end(kind, node, keyword.value());
  python_trivia::SimpleTokenizer tokenizer = python_trivia::SimpleTokenizer::starts_at(last_end, context.source);
  while (std::optional<SimpleToken> token = next_counted(context, tokenizer)) {
    // An expression's range leaves out parentheses around it, so a `)` can still stand before the
    // colon, as can a trailing comma in `with (a, b,):`. For `if (x):` at offset 0, the test ends
    // at 5, the `)` is skipped, the colon ends at 7, and the result is 0 to 7.
    if (python_trivia::is_trivia(token->kind) || token->kind == SimpleTokenKind::RParen ||
        token->kind == SimpleTokenKind::Comma) {
      continue;
    }
    if (token->kind != SimpleTokenKind::Colon) {
      return DocumentFormatError::syntax_error(
          "Expected colon marking the end of the case header but found another token instead.");
    }
    return TextRange(keyword.value().start(), token->range.end());
  }
  // Reached when the source ends before a colon was seen.
  return DocumentFormatError::syntax_error(
      "Expected the colon marking the end of the case header but found the end of the range.");
}

// Writes what separates a clause from the one before it. With leading comments, the blank lines
// before the first comment are kept and the comments follow; without them, the blank lines are
// counted in the source after the preceding node.
FormatResult format_clause_leading_comments(BufferRef& f, CommentList leading, PythonNodeRef preceding) {
  const PythonFormatContext& context = context_of(f);
  if (!leading.empty()) {
    const uint32_t lines = python_trivia::lines_before(leading.front().slice.start(), context.source);
    if (FormatResult result = format_empty_lines(f, lines); !result) return result;
    return format_leading_comments(f, leading);
  }
  // Without a preceding node there is no gap to measure.
  if (preceding.is_none()) return {};
  uint32_t count = 0;
  python_trivia::SimpleTokenizer tokenizer =
      python_trivia::SimpleTokenizer::starts_at(preceding.range().end(), context.source);
  while (std::optional<SimpleToken> token = next_counted(context, tokenizer)) {
    if (token->kind == SimpleTokenKind::Newline) {
      ++count;
    } else if (token->kind == SimpleTokenKind::Comment) {
      // Starts the count again, so just the newlines after the last comment are kept. For `pass  #
      // c`, an empty line and then `else:`, the comment resets the count and the two newlines
      // behind it give 2.
      count = 0;
    } else if (token->kind != SimpleTokenKind::Whitespace) {
      // The next significant token, normally the clause's keyword, ends the gap.
      break;
    }
  }
  return format_empty_lines(f, count);
}

// Writes everything up to and including the colon and its comments. The separation from the
// preceding clause comes first, because it is needed whether the header is then formatted or
// copied as written.
FormatResult format_clause_header(BufferRef& f, const ClauseSpec& clause) {
  PythonFormatContext& context = context_of(f);
  if (clause.preceding) {
    if (FormatResult result = format_clause_leading_comments(f, clause.leading_comments, *clause.preceding);
        !result) {
      return result;
    }
  }
  // A suppression comment after the colon covers the header alone; the body is still formatted by
  // the caller.
  if (has_skip_comment(clause.trailing_colon_comments, context.source)) {
    return format_suppressed_clause_header(f, clause);
  }
  std::optional<TextRange> header;
  // The header's range is needed just for the source map positions, so the token search is left
  // out when no map is generated. With a map, a failed search fails the whole clause.
  if (context.options.source_map_generation) {
    const RangeResult range = clause_header_range(context, clause.kind, clause.node);
    if (!range.ok()) return range.error();
    header = range.value();
    (void)f.write({source_position(header->start())});
  }
  if (FormatResult result = f.write({clause.header, static_text(":")}); !result) return result;
  if (header) (void)f.write({source_position(header->end())});
  return format_trailing_comments(f, clause.trailing_colon_comments);
}

// Formats a clause in one of three forms: header and body copied as written, header and `...` on
// one line, or the header followed by an indented block.
FormatResult format_clause(BufferRef& f, const ClauseSpec& clause) {
  PythonFormatContext& context = context_of(f);
  const CommentsMap& comments = comments_of(f);
  const PythonStmt& last = last_statement(clause.body);
  // The comment is looked up on the last statement, because that is where a comment at the end of
  // a one-line clause is attached.
  if (has_skip_comment(comments.trailing(PythonNodeRef::from_stmt(last)), context.source)) {
    const RangeResult header = clause_header_range(context, clause.kind, clause.node);
    if (!header.ok()) return header.error();
    // Tells a one-line clause from an indented one. In `if a: b; c  # fmt: skip` there is no line
    // break between the colon and `c`, so the whole line is kept. With the body on its own lines
    // the comment concerns the last statement alone, and the clause is formatted as usual.
    if (!contains_line_break(context.source, TextRange(header.value().end(), last.range().end()))) {
      return format_suppressed_clause_to_node(f, clause, header.value(), last);
    }
  }
  if (FormatResult result = format_clause_header(f, clause); !result) return result;
  // A body of just `...` stays on the header line in stub files and for functions and classes. A
  // comment after the colon prevents this, because it would end the line before the `...`.
  const bool collapse = (context.options.is_stub() || clause.body_kind == SuiteKind::Function ||
                         clause.body_kind == SuiteKind::Class) &&
                        clause.trailing_colon_comments.empty() && is_ellipsis_only_body(clause.body, comments);
  if (collapse) {
    if (FormatResult result = f.write({space()}); !result) return result;
    // The collapse test has established that the body is a single `...`, so its first statement is
    // all there is to write.
    if (FormatResult result = format_stmt(f, clause.body.front()); !result) return result;
    return f.write({hard_line_break()});
  }
  if (FormatResult result = format_trailing_comments(f, clause.trailing_colon_comments); !result) return result;
  const FormatSuiteEntry body{clause.body, clause.body_kind};
  // The suite is written by its own formatter, with body_kind telling it what sort of body this
  // is; the block indent puts it on new lines one level deeper.
  return format_block_indent(f, body, BlockIndentMode::Block);
}

}  // namespace vesk::python_formatter
