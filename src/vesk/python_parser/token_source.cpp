// The token source: the parser's one-token view of the lexer.
//
// Consuming a token records it (and the trivia after it) in the token list
// and makes the next non-trivia token current. Lookahead lexes ahead from a
// lexer checkpoint and restores it, so it adds nothing anywhere. A parser
// checkpoint adds the lengths of the token, error and note lists and the
// counters, so a rewind takes back a trial parse completely. Re-lexing an
// abandoned bracket's line break is the lexer's job; the parser cuts its
// token list where the lexer says.
#include "python_parser/parser.hpp"
#include "support/internal_failure.hpp"

namespace vesk::python_parser {

using K = PythonTokenKind;

void Parser::advance() {
  while (is_trivia(lexer_.next_token())) tokens_.push_back(lexer_.current_token());
}

void Parser::record_token(PythonTokenKind kind) {
  const TextRange range = current_range();
  if (!is_range_neutral(current_kind())) prev_token_end_ = range.end();
  tokens_.push_back(PythonToken{range, current_flags(), kind});
  advance();
  ++bump_count_;
}

void Parser::bump_any() {
  zarvo::support::check_invariant(!at(K::EndOfFile), "bump_any called at the end of the file");
  record_token(current_kind());
}

void Parser::bump(PythonTokenKind kind) {
  zarvo::support::check_invariant(at(kind), "bump called with a kind that is not the current token's");
  record_token(kind);
}

void Parser::bump_soft_keyword_as_name() {
  zarvo::support::check_invariant(is_soft_keyword(current_kind()), "expected a soft keyword");
  record_token(K::Name);
}

bool Parser::eat(PythonTokenKind kind) {
  if (!at(kind)) return false;
  bump(kind);
  return true;
}

bool Parser::expect(PythonTokenKind kind) {
  if (eat(kind)) return true;
  add_error(PythonParseError::expected_token(kind, current_kind(), current_range()));
  return false;
}

void Parser::expect_comma() {
  add_error(PythonParseError::expected_token(K::Comma, current_kind(), current_range()));
}

PythonTokenKind Parser::peek() {
  const LexerCheckpoint saved = lexer_.checkpoint();
  PythonTokenKind kind;
  do {
    kind = lexer_.next_token();
  } while (is_trivia(kind));
  lexer_.rewind(saved);
  return kind;
}

std::pair<PythonTokenKind, PythonTokenKind> Parser::peek2() {
  const LexerCheckpoint saved = lexer_.checkpoint();
  PythonTokenKind first;
  do {
    first = lexer_.next_token();
  } while (is_trivia(first));
  PythonTokenKind second;
  do {
    second = lexer_.next_token();
  } while (is_trivia(second));
  lexer_.rewind(saved);
  return {first, second};
}

ParserCheckpoint Parser::checkpoint() const {
  return ParserCheckpoint{lexer_.checkpoint(), tokens_.size(),   errors_.size(),    version_notes_.size(),
                          bump_count_,         prev_token_end_, recovery_context_};
}

void Parser::rewind(const ParserCheckpoint& checkpoint) {
  lexer_.rewind(checkpoint.lexer);
  if (tokens_.size() > checkpoint.tokens) tokens_.resize(checkpoint.tokens);
  if (errors_.size() > checkpoint.errors) errors_.resize(checkpoint.errors);
  if (version_notes_.size() > checkpoint.notes) version_notes_.resize(checkpoint.notes);
  bump_count_ = checkpoint.bump_count;
  prev_token_end_ = checkpoint.prev_token_end;
  recovery_context_ = checkpoint.recovery_context;
}

void Parser::relex_logical_newline() {
  const std::optional<size_t> cut = lexer_.relex_logical_newline(tokens_);
  if (!cut) return;
  tokens_.resize(*cut);
  while (is_trivia(lexer_.current_kind())) {
    tokens_.push_back(lexer_.current_token());
    lexer_.next_token();
  }
}

TextRange Parser::node_range(TextSize start) const {
  if (prev_token_end_ <= start) return TextRange::empty_at(prev_token_end_);
  return TextRange(start, prev_token_end_);
}

}  // namespace vesk::python_parser
