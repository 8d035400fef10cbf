// The Python lexer: source text in, one token per call out.
//
// `PythonLexer::next_token` lexes the next token and makes it current; the
// caller reads its kind, range and flags. The lexer keeps only the state
// that Python's layout needs (indentation levels, bracket depth, position in
// the logical line, open interpolated strings) and the list of lexical
// errors; it never fails on input: every problem is recorded and usually
// becomes an `Unknown` token, and lexing goes on after the offending text.
// Checkpoints save and restore the whole state so that a parser can look
// ahead and take back a trial parse; `relex_logical_newline` lets the
// parser's recovery turn an abandoned bracket's line break back into a
// logical newline.
//
// Work is linear in the input and nothing is allocated per token: the
// stacks and the error list grow only with nesting and with errors.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "python_parser/cursor.hpp"
#include "python_parser/interpolated_string.hpp"
#include "python_parser/mode.hpp"
#include "python_parser/parse_error.hpp"
#include "python_parser/token.hpp"

namespace vesk::python_parser {

// Where the lexer stands within a logical line.
enum class LexerState : uint8_t {
  // At the start of a logical line; the next call measures indentation.
  LineStart = 0,
  // The indentation of a non-blank line is measured; no token of it yet.
  LineIndented = 1,
  // The last token was `=`.
  AfterAssign = 2,
  // Any other token has been produced on the line.
  InLine = 3,
};

// One indentation level: its column (a tab advances to the next multiple of
// eight) and its count of whitespace characters (the column with a tab
// size of one).
struct IndentLevel {
  uint32_t column = 0;
  uint32_t characters = 0;

  friend bool operator==(IndentLevel, IndentLevel) = default;
};

// Everything `next_token` depends on, as a plain value.
struct LexerCheckpoint {
  PythonTokenKind kind = PythonTokenKind::EndOfFile;
  TextRange range;
  PythonTokenFlags flags;
  LexerState state = LexerState::LineStart;
  uint32_t nesting = 0;
  uint32_t offset = 0;
  std::optional<IndentLevel> pending_indent;
  std::vector<IndentLevel> indents;
  std::vector<InterpolatedStringContext> interpolated;
  size_t error_count = 0;
};

class PythonLexer {
 public:
  // The message with which a source of 2^32 bytes or more is refused.
  static constexpr std::string_view kSourceTooLarge = "Lexer only supports files with a size up to 4GB";

  // A lexer over `source` in `mode`, starting at `start_offset`. With offset
  // 0 a leading byte-order mark is skipped (positions stay those of the whole
  // text). A source that does not fit 32-bit offsets, or an offset past the
  // end or inside a character, is a caller error and throws
  // `zarvo::support::InternalFailure`.
  PythonLexer(std::string_view source, Mode mode, uint32_t start_offset = 0);

  // Lexes the next token, makes it current and returns its kind.
  PythonTokenKind next_token();

  PythonTokenKind current_kind() const { return kind_; }
  TextRange current_range() const { return range_; }
  PythonTokenFlags current_flags() const { return flags_; }
  PythonToken current_token() const { return PythonToken{range_, flags_, kind_}; }

  std::string_view source() const { return source_; }
  // The source inside `range`, which must lie within the text.
  std::string_view source_text(TextRange range) const { return range.slice(source_); }

  Mode mode() const { return mode_; }
  LexerState state() const { return state_; }
  uint32_t nesting() const { return nesting_; }
  // The offset at which the next token's search begins.
  uint32_t offset() const { return cursor_.offset(); }

  const std::vector<LexicalError>& errors() const { return errors_; }
  std::vector<LexicalError> take_errors() { return std::move(errors_); }

  LexerCheckpoint checkpoint() const;
  // Puts back the state saved by `checkpoint` and cuts the error list back
  // to its saved length.
  void rewind(const LexerCheckpoint& checkpoint);

  // The recovery step for a list abandoned inside a bracket that will never
  // close. `tokens` is the token list recorded so far. When the trailing run
  // of trivia tokens holds a `NonLogicalNewline`, the bracket is forgotten
  // and the earliest such newline is lexed again as a logical newline: the
  // result is the index at which the caller cuts its token list before
  // appending the new current token (and any trivia after it). Otherwise the
  // nesting is lowered (when that is all there is to do) and no index is
  // returned.
  std::optional<size_t> relex_logical_newline(std::span<const PythonToken> tokens);

  // Recovery inside an interpolated string whose replacement field is not
  // closed (lexer_relex_string.cpp). When the current token is an unclosed
  // unprefixed string with the innermost open string's quotes and nothing
  // but blanks after them on its line, it becomes that string's end token
  // (quotes only, no flags): the string is closed and the bracket nesting
  // restored. The missing-quote error over the token is dropped. Answers
  // whether anything changed.
  bool relex_unclosed_string_as_end();
  // `{x!r'`: when the current token is an unclosed string with the prefix
  // `r` alone, it becomes the one-letter name `r` (its missing-quote error
  // dropped) and lexing resumes after the `r`. Answers whether it did.
  bool relex_raw_prefix_as_name();

 private:
  // Lexes one token without the final state bookkeeping; sets kind_ and
  // range_.
  PythonTokenKind lex_token();
  // Literal text of an open interpolated string; nullopt when it gives no
  // token.
  std::optional<PythonTokenKind> lex_interpolated_literal();
  std::optional<PythonTokenKind> continue_dedent();
  std::optional<PythonTokenKind> lex_indentation();
  std::optional<PythonTokenKind> skip_whitespace();
  PythonTokenKind end_of_input();
  PythonTokenKind dispatch(uint32_t start);
  PythonTokenKind lex_line_break(uint32_t start);
  PythonTokenKind lex_comment();
  PythonTokenKind lex_non_ascii(uint32_t start);
  PythonTokenKind lex_close_brace(uint32_t start);
  PythonTokenKind lex_colon();

  // Literals (lexer_literal.cpp).
  PythonTokenKind lex_identifier(char first, uint32_t start);
  PythonTokenKind lex_prefixed_literal(uint16_t prefix_flags, uint32_t start);
  PythonTokenKind lex_string(char quote, uint32_t start);
  PythonTokenKind lex_number(uint32_t start);
  PythonTokenKind lex_number_radix(uint32_t start, unsigned radix);
  PythonTokenKind lex_escape_command(uint32_t start);
  PythonTokenKind finish_name(uint32_t start, bool non_ascii);
  bool is_escape_command_start(char c) const;

  struct DigitRun {
    bool any = false;
    bool non_zero = false;
  };
  DigitRun eat_digits(unsigned radix);

  // Records an error and makes the current token `Unknown` over its range.
  PythonTokenKind error_token(LexicalError error);
  void record(LexicalError error) { errors_.push_back(std::move(error)); }
  static LexicalError interpolated_error(const InterpolatedStringContext& context,
                                         InterpolatedStringErrorKind kind, TextRange range);

  TextRange range_from(uint32_t start) const { return TextRange(TextSize(start), TextSize(cursor_.offset())); }
  TextRange empty_range_here() const { return TextRange::empty_at(TextSize(cursor_.offset())); }
  bool at_logical_line_start() const {
    return state_ == LexerState::LineStart || state_ == LexerState::LineIndented;
  }
  IndentLevel top_indent() const { return indents_.empty() ? IndentLevel{} : indents_.back(); }
  uint32_t initial_nesting() const { return mode_ == Mode::ParenthesizedExpression ? 1 : 0; }

  std::string_view source_;
  Cursor cursor_;
  Mode mode_;

  PythonTokenKind kind_ = PythonTokenKind::EndOfFile;
  TextRange range_;
  PythonTokenFlags flags_;

  LexerState state_ = LexerState::LineStart;
  uint32_t nesting_ = 0;
  std::vector<IndentLevel> indents_;
  std::optional<IndentLevel> pending_indent_;
  std::vector<InterpolatedStringContext> interpolated_;
  std::vector<LexicalError> errors_;
};

// Whether a non-ASCII character may start or continue a Python identifier
// (the Unicode XID_Start and XID_Continue properties).
bool is_identifier_start_non_ascii(char32_t c);
bool is_identifier_continue_non_ascii(char32_t c);

// Every token of `source` as a token source would record it (trivia
// included, the final `EndOfFile` left out), with the lexical errors.
struct LexedSource {
  PythonTokens tokens;
  std::vector<LexicalError> errors;
};
LexedSource lex_source(std::string_view source, Mode mode);

}  // namespace vesk::python_parser
