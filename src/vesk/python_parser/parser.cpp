// Parser construction, the parse by mode and the finishing of the result.
//
// The constructor copies the source into the tree's arena (so names can
// point into it for the tree's whole life), sets up the lexer and primes the
// token source. `parse` runs the statement list or the expression list by
// mode, consumes `EndOfFile`, drops it from the token list and merges the
// lexer's errors into the parser's by start offset.
#include <algorithm>
#include <bit>
#include <cstring>

#include "python_parser/parser.hpp"
#include "support/internal_failure.hpp"

namespace vesk::python_parser {

using K = PythonTokenKind;

namespace {

constexpr size_t kSpareTokenBytes = 16 * 1024;

// A short source (a template expression) gets its whole tree in one block
// allocated with the arena: a tree takes about 20 bytes per source byte.
constexpr size_t kSmallSource = 512;

std::unique_ptr<ast::Arena> make_arena(size_t source_size) {
  if (source_size >= kSmallSource) return std::make_unique<ast::Arena>();
  return ast::Arena::with_first_block(512 + 24 * source_size);
}

std::string_view copy_source(ast::Arena& arena, std::string_view source) {
  zarvo::support::check_invariant(source.size() <= UINT32_MAX, PythonLexer::kSourceTooLarge.data());
  return arena.copy_text(source);
}

// The wrapper pieces and the text between them, copied into the arena as one
// source.
std::string_view copy_source(ast::Arena& arena, const SourcePieces& pieces) {
  const size_t size = pieces.size();
  zarvo::support::check_invariant(size <= UINT32_MAX, PythonLexer::kSourceTooLarge.data());
  if (size == 0) return {};
  char* data = static_cast<char*>(arena.allocate(size, 1));
  char* out = data;
  for (const std::string_view piece : {pieces.prefix, pieces.text, pieces.suffix}) {
    if (!piece.empty()) std::memcpy(out, piece.data(), piece.size());
    out += piece.size();
  }
  return {data, size};
}

}  // namespace

Parser::Parser(std::string_view source, uint32_t start_offset, ParseOptions options)
    : arena_(make_arena(source.size())),
      source_(copy_source(*arena_, source)),
      options_(options),
      lexer_(source_, options.mode(), start_offset),
      start_offset_(start_offset) {
  start();
}

Parser::Parser(const SourcePieces& pieces, ParseOptions options)
    : arena_(make_arena(pieces.size())),
      source_(copy_source(*arena_, pieces)),
      options_(options),
      lexer_(source_, options.mode(), 0),
      start_offset_(0) {
  start();
}

void Parser::start() {
  const size_t length = source_.size() - std::min<size_t>(start_offset_.raw, source_.size());
  // About one token per two bytes in a short source (names, dots, brackets),
  // so a small expression never grows its token list. The expression
  // scratch stack takes its first 16 places at its first use.
  tokens_.reserve(length >= 1024 ? std::bit_floor(length / 8) : length / 2 + 8);
  const uint16_t budget = options_.nesting_budget();
  budget_left_ = budget;
  nesting_limit_ = budget < 2 ? 0 : budget - 2u;
  advance();
}

ast::PythonExpr Parser::placeholder() const {
  return ast::PythonExpr{ast::ExprName{{}, TextRange::empty_at(prev_token_end_), {}, ast::ExprContext::Invalid}};
}

ast::NodeList<ast::PythonExpr> Parser::take_exprs(size_t mark) { return expr_stack_.take(mark, *arena_); }

ast::PythonExpr Parser::parse_expression_mode() {
  ast::PythonExpr expr = parse_expression_list(0).expr;
  if (at(K::Newline)) bump(K::Newline);
  if (!at(K::EndOfFile)) {
    add_error(ParseErrorKind::TrailingExpressionToken, current_range());
    while (!at(K::EndOfFile)) bump_any();
  }
  return expr;
}

ParsedPython Parser::parse() {
  ParsedPython out;
  const Mode mode = options_.mode();
  if (mode == Mode::Expression || mode == Mode::ParenthesizedExpression) {
    const TextSize start = current_start();
    ast::PythonExpr expr = parse_expression_mode();
    bump(K::EndOfFile);
    out.syntax.node = ast::ModExpression{{}, node_range(start), box(std::move(expr))};
  } else {
    ast::StmtList body;
    {
      RecoveryScope scope(*this, RecoveryFlag::ModuleStatements);
      body = parse_module_statements();
    }
    const TextSize end = current_range().end();
    bump(K::EndOfFile);
    out.syntax.node = ast::ModModule{{}, TextRange(start_offset_, end), body};
  }
  // Finishing.
  zarvo::support::check_invariant(at(K::EndOfFile), "Parser should be at the end of the file.");
  zarvo::support::check_invariant(lexer_.current_kind() == K::EndOfFile, "TokenSource was not fully consumed");
  tokens_.pop_back();
  // Only a large list gives back its spare room, and only when that is a
  // quarter of it or more: the copy holds the tokens twice for a while, which
  // for a short text, or a little spare room, costs more than it frees.
  const size_t spare = tokens_.capacity() - tokens_.size();
  if (spare * sizeof(PythonToken) > kSpareTokenBytes && spare * 4 >= tokens_.capacity()) tokens_.shrink_to_fit();
  out.errors = merge_errors();
  out.tokens = std::move(tokens_);
  out.version_notes = std::move(version_notes_);
  out.source = source_;
  out.arena = std::move(arena_);
  return out;
}

std::vector<PythonParseError> Parser::merge_errors() {
  std::vector<LexicalError> lexical = lexer_.take_errors();
  if (lexical.empty()) return std::move(errors_);
  std::vector<PythonParseError> merged;
  merged.reserve(errors_.size() + lexical.size());
  size_t p = 0;
  size_t l = 0;
  while (p < errors_.size() && l < lexical.size()) {
    const TextSize ps = errors_[p].range.start();
    const TextSize ls = lexical[l].range.start();
    if (ps < ls) {
      merged.push_back(std::move(errors_[p++]));
    } else if (ls < ps) {
      merged.push_back(PythonParseError::from_lexical(std::move(lexical[l++])));
    } else {
      merged.push_back(PythonParseError::from_lexical(std::move(lexical[l++])));
      ++p;
    }
  }
  for (; p < errors_.size(); ++p) merged.push_back(std::move(errors_[p]));
  for (; l < lexical.size(); ++l) merged.push_back(PythonParseError::from_lexical(std::move(lexical[l])));
  return merged;
}

}  // namespace vesk::python_parser
