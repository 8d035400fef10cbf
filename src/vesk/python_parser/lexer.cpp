// The lexer's driver: layout (indentation, line breaks, continuations),
// operators and delimiters, end of input, checkpoints and re-lexing.
//
// `next_token` runs four steps: the literal text of an open interpolated
// string comes first; else a dedent over several levels continues; then
// indentation is measured at a line start, or whitespace and line
// continuations are skipped; finally the first byte of the token selects
// its routine. Literals live in lexer_literal.cpp and the literal text of
// interpolated strings in interpolated_string.cpp.
//
// Indentation is judged as Python's tokenizer judges it
// (`judge_indentation`): a line's indentation is read twice, with a tab
// size of 8 and of 1, and both readings must place the line among the open
// levels alike, else "inconsistent use of tabs and spaces in indentation";
// at most 99 levels are open.
#include "python_parser/lexer.hpp"

#include <compare>
#include <string_view>
#include <utility>
#include <vector>

#include "python_parser/ascii_chars.hpp"
#include "support/internal_failure.hpp"

namespace vesk::python_parser {

namespace {

using K = PythonTokenKind;

// Two levels are consistent when their columns and their character counts
// compare the same way.
bool consistent(IndentLevel a, IndentLevel b) {
  return (a.column <=> b.column) == (a.characters <=> b.characters);
}

// The deepest nesting of indented blocks; a line that would open one more
// is refused.
constexpr size_t kMaxIndentLevels = 99;

constexpr std::string_view kInconsistentTabs = "inconsistent use of tabs and spaces in indentation";
constexpr std::string_view kTooDeep = "too many levels of indentation";

enum class IndentJudgement : uint8_t { Fine, InconsistentTabs, UnindentMismatch, TooDeep };

// A line's indentation against the open levels, as Python's tokenizer
// judges it: columns are read with a tab size of 8 and compared with the
// same columns read with a tab size of 1 (`characters`); the two readings
// must order the line among the levels alike. A deeper line is refused
// past `kMaxIndentLevels`; a shallower one must meet an open level's
// column exactly. Levels deepen in both readings, so the walk down the
// stack is bounded by `kMaxIndentLevels`.
IndentJudgement judge_indentation(IndentLevel line, const std::vector<IndentLevel>& indents) {
  const IndentLevel top = indents.empty() ? IndentLevel{} : indents.back();
  if (line.column == top.column) {
    return line.characters == top.characters ? IndentJudgement::Fine : IndentJudgement::InconsistentTabs;
  }
  if (line.column > top.column) {
    if (indents.size() >= kMaxIndentLevels) return IndentJudgement::TooDeep;
    return line.characters > top.characters ? IndentJudgement::Fine : IndentJudgement::InconsistentTabs;
  }
  IndentLevel outer;
  for (size_t i = indents.size(); i-- > 0;) {
    if (indents[i].column <= line.column) {
      outer = indents[i];
      break;
    }
  }
  if (outer.column != line.column) return IndentJudgement::UnindentMismatch;
  return outer.characters == line.characters ? IndentJudgement::Fine : IndentJudgement::InconsistentTabs;
}

LexicalError indentation_error(IndentJudgement judgement, TextRange range) {
  LexicalError error = LexicalError::simple(LexicalErrorKind::FreeText, range);
  error.text = judgement == IndentJudgement::TooDeep ? kTooDeep : kInconsistentTabs;
  return error;
}

}  // namespace

PythonLexer::PythonLexer(std::string_view source, Mode mode, uint32_t start_offset)
    : source_(source), mode_(mode) {
  zarvo::support::check_invariant(source.size() <= UINT32_MAX, kSourceTooLarge.data());
  zarvo::support::check_invariant(start_offset <= source.size(), "lexer start offset lies past the end of the text");
  // Offset 0 always starts a character: a text that begins with a stray
  // continuation byte is malformed input (an unexpected character), not a
  // caller's bad offset.
  zarvo::support::check_invariant(start_offset == 0 || start_offset == source.size() ||
                                      (static_cast<unsigned char>(source[start_offset]) & 0xC0) != 0x80,
                                  "lexer start offset lies inside a character");
  uint32_t offset = start_offset;
  if (offset == 0 && source.substr(0, 3) == "\xEF\xBB\xBF") {
    offset = 3;
  }
  cursor_ = Cursor(source, offset);
  range_ = TextRange::empty_at(TextSize(offset));
  if (mode == Mode::ParenthesizedExpression) {
    nesting_ = 1;
    state_ = LexerState::InLine;
  }
}

PythonTokenKind PythonLexer::next_token() {
  flags_ = PythonTokenFlags();
  if (!interpolated_.empty() && interpolated_.back().in_literal_text(nesting_)) {
    if (const auto kind = lex_interpolated_literal()) {
      return kind_ = *kind;
    }
  } else if (pending_indent_) {
    if (const auto kind = continue_dedent()) {
      return kind_ = *kind;
    }
  }

  if (state_ == LexerState::LineStart) {
    if (const auto kind = lex_indentation()) {
      return kind_ = *kind;
    }
  } else if (const auto kind = skip_whitespace()) {
    return kind_ = *kind;
  }

  const uint32_t start = cursor_.offset();
  if (cursor_.at_end()) {
    return kind_ = end_of_input();
  }
  const bool non_ascii = cursor_.peek_byte() >= 0x80;
  const PythonTokenKind kind = dispatch(start);
  if (kind != K::Unknown) {
    range_ = range_from(start);
  }
  switch (kind) {
    case K::Comment:
    case K::NonLogicalNewline:
    case K::Newline:
      break;
    case K::Equal:
      state_ = LexerState::AfterAssign;
      break;
    case K::Unknown:
      // A stray non-ASCII character leaves the line's state alone, so that
      // a line holding only such a character stays blank.
      if (!non_ascii) {
        state_ = LexerState::InLine;
      }
      break;
    default:
      state_ = LexerState::InLine;
      break;
  }
  return kind_ = kind;
}

PythonTokenKind PythonLexer::error_token(LexicalError error) {
  range_ = error.range;
  errors_.push_back(std::move(error));
  return K::Unknown;
}

LexicalError PythonLexer::interpolated_error(const InterpolatedStringContext& context,
                                             InterpolatedStringErrorKind kind, TextRange range) {
  LexicalError error = LexicalError::simple(
      context.is_fstring() ? LexicalErrorKind::FStringError : LexicalErrorKind::TStringError, range);
  error.interpolated = kind;
  return error;
}

// -- Layout -----------------------------------------------------------------

std::optional<PythonTokenKind> PythonLexer::continue_dedent() {
  const IndentLevel pending = *pending_indent_;
  pending_indent_.reset();
  const IndentLevel top = top_indent();
  if (!consistent(pending, top)) {
    return error_token(LexicalError::simple(LexicalErrorKind::UnindentMismatch, empty_range_here()));
  }
  if (pending.column >= top.column) {
    return std::nullopt;
  }
  pending_indent_ = pending;
  indents_.pop_back();
  const IndentLevel next = top_indent();
  if (next.column >= pending.column && consistent(next, pending)) {
    range_ = empty_range_here();
    return K::Dedent;
  }
  return error_token(LexicalError::simple(LexicalErrorKind::UnindentMismatch, empty_range_here()));
}

std::optional<PythonTokenKind> PythonLexer::lex_indentation() {
  uint32_t line_start = cursor_.offset();
  IndentLevel level;
  while (!cursor_.at_end()) {
    const char c = cursor_.peek();
    if (c == ' ') {
      ++level.column;
      ++level.characters;
    } else if (c == '\t') {
      level.column = (level.column & ~7u) + 8;
      ++level.characters;
    } else if (c == '\f') {
      level = IndentLevel{};
    } else if (c == '\\') {
      const uint32_t backslash = cursor_.offset();
      cursor_.advance();
      if (!cursor_.eat_line_break()) {
        return error_token(LexicalError::simple(LexicalErrorKind::MissingNewlineAfterContinuation,
                                                TextRange(TextSize(backslash), TextSize(backslash + 1))));
      }
      if (cursor_.at_end()) {
        return error_token(LexicalError::simple(LexicalErrorKind::UnexpectedEof, range_from(line_start)));
      }
      if (level == IndentLevel{}) {
        // Nothing counted yet: the next line's indentation is the line's.
        line_start = cursor_.offset();
      } else {
        // The continued line's leading whitespace does not count.
        while (cursor_.peek() == ' ' || cursor_.peek() == '\t' || cursor_.peek() == '\f') {
          cursor_.advance();
        }
      }
      continue;
    } else {
      break;
    }
    cursor_.advance();
  }

  if (cursor_.at_end()) {
    return std::nullopt;
  }
  const char next = cursor_.peek();
  if (next == '\n' || next == '\r' || next == '#' || next == '\0') {
    // A blank or comment-only line: its indentation does not count.
    return std::nullopt;
  }

  state_ = LexerState::LineIndented;
  const IndentLevel top = top_indent();
  // A dedent to no open column is found level by level below.
  if (const IndentJudgement judgement = judge_indentation(level, indents_);
      judgement == IndentJudgement::InconsistentTabs || judgement == IndentJudgement::TooDeep) {
    return error_token(indentation_error(judgement, range_from(line_start)));
  }
  if (!consistent(level, top)) {
    return error_token(LexicalError::simple(LexicalErrorKind::UnindentMismatch, range_from(line_start)));
  }
  if (level.column == top.column) {
    return std::nullopt;
  }
  if (level.column > top.column) {
    indents_.push_back(level);
    range_ = range_from(line_start);
    return K::Indent;
  }
  pending_indent_ = level;
  indents_.pop_back();
  const IndentLevel outer = top_indent();
  if (outer.column >= level.column && consistent(outer, level)) {
    range_ = empty_range_here();
    return K::Dedent;
  }
  return error_token(LexicalError::simple(LexicalErrorKind::UnindentMismatch, range_from(line_start)));
}

std::optional<PythonTokenKind> PythonLexer::skip_whitespace() {
  const uint32_t whitespace_start = cursor_.offset();
  while (!cursor_.at_end()) {
    const char c = cursor_.peek();
    if (c == ' ' || c == '\t' || c == '\f') {
      cursor_.advance();
      continue;
    }
    if (c != '\\') {
      break;
    }
    const uint32_t backslash = cursor_.offset();
    cursor_.advance();
    if (!cursor_.eat_line_break()) {
      return error_token(LexicalError::simple(LexicalErrorKind::MissingNewlineAfterContinuation,
                                              TextRange(TextSize(backslash), TextSize(backslash + 1))));
    }
    if (cursor_.at_end()) {
      return error_token(LexicalError::simple(LexicalErrorKind::UnexpectedEof, range_from(whitespace_start)));
    }
  }
  return std::nullopt;
}

PythonTokenKind PythonLexer::end_of_input() {
  const TextRange at_end = empty_range_here();
  while (!interpolated_.empty()) {
    const InterpolatedStringContext context = interpolated_.back();
    interpolated_.pop_back();
    nesting_ = context.nesting;
    record(interpolated_error(context, InterpolatedStringErrorKind::UnterminatedString, at_end));
  }
  if (nesting_ > initial_nesting()) {
    nesting_ = 0;
    return error_token(LexicalError::simple(LexicalErrorKind::UnexpectedEof, at_end));
  }
  range_ = at_end;
  if (state_ == LexerState::AfterAssign || state_ == LexerState::InLine) {
    state_ = LexerState::LineStart;
    return K::Newline;
  }
  if (!indents_.empty()) {
    indents_.pop_back();
    return K::Dedent;
  }
  return K::EndOfFile;
}

// -- Character dispatch -----------------------------------------------------

bool PythonLexer::is_escape_command_start(char c) const {
  switch (c) {
    case '%':
    case '!':
      return at_logical_line_start() || (state_ == LexerState::AfterAssign && nesting_ == 0);
    case '?':
    case '/':
    case ';':
    case ',':
      return at_logical_line_start();
    default:
      return false;
  }
}

PythonTokenKind PythonLexer::dispatch(uint32_t start) {
  const char c = cursor_.peek();
  if (is_ascii_letter(c) || c == '_') {
    return lex_identifier(c, start);
  }
  if (is_ascii_digit(c)) {
    return lex_number(start);
  }
  if (mode_ == Mode::Ipython && is_escape_command_start(c)) {
    return lex_escape_command(start);
  }
  // Takes `length` bytes and yields `kind`.
  const auto take = [this](size_t length, PythonTokenKind kind) {
    cursor_.advance(length);
    return kind;
  };
  // An operator that may be followed by `=`.
  const auto with_equal = [this](PythonTokenKind plain, PythonTokenKind equal) {
    if (cursor_.peek(1) == '=') {
      cursor_.advance(2);
      return equal;
    }
    cursor_.advance();
    return plain;
  };
  switch (c) {
    case '\n':
    case '\r':
      return lex_line_break(start);
    case '#':
      return lex_comment();
    case '\'':
    case '"':
      cursor_.advance();
      return lex_string(c, start);
    case '.':
      if (is_ascii_digit(cursor_.peek(1))) {
        return lex_number(start);
      }
      if (cursor_.peek(1) == '.' && cursor_.peek(2) == '.') {
        return take(3, K::Ellipsis);
      }
      return take(1, K::Dot);
    case '(':
      ++nesting_;
      return take(1, K::Lpar);
    case '[':
      ++nesting_;
      return take(1, K::Lsqb);
    case '{':
      ++nesting_;
      return take(1, K::Lbrace);
    case ')':
      nesting_ = nesting_ > 0 ? nesting_ - 1 : 0;
      return take(1, K::Rpar);
    case ']':
      nesting_ = nesting_ > 0 ? nesting_ - 1 : 0;
      return take(1, K::Rsqb);
    case '}':
      return lex_close_brace(start);
    case ':':
      return lex_colon();
    case ',':
      return take(1, K::Comma);
    case ';':
      return take(1, K::Semi);
    case '~':
      return take(1, K::Tilde);
    case '=':
      return with_equal(K::Equal, K::EqEqual);
    case '!':
      return with_equal(K::Exclamation, K::NotEqual);
    case '+':
      return with_equal(K::Plus, K::PlusEqual);
    case '-':
      if (cursor_.peek(1) == '>') {
        return take(2, K::Rarrow);
      }
      return with_equal(K::Minus, K::MinusEqual);
    case '*':
      if (cursor_.peek(1) == '*') {
        return cursor_.peek(2) == '=' ? take(3, K::DoubleStarEqual) : take(2, K::DoubleStar);
      }
      return with_equal(K::Star, K::StarEqual);
    case '/':
      if (cursor_.peek(1) == '/') {
        return cursor_.peek(2) == '=' ? take(3, K::DoubleSlashEqual) : take(2, K::DoubleSlash);
      }
      return with_equal(K::Slash, K::SlashEqual);
    case '%':
      return with_equal(K::Percent, K::PercentEqual);
    case '&':
      return with_equal(K::Amper, K::AmperEqual);
    case '|':
      return with_equal(K::Vbar, K::VbarEqual);
    case '^':
      return with_equal(K::CircumFlex, K::CircumflexEqual);
    case '@':
      return with_equal(K::At, K::AtEqual);
    case '<':
      if (cursor_.peek(1) == '<') {
        return cursor_.peek(2) == '=' ? take(3, K::LeftShiftEqual) : take(2, K::LeftShift);
      }
      return with_equal(K::Less, K::LessEqual);
    case '>':
      if (cursor_.peek(1) == '>') {
        return cursor_.peek(2) == '=' ? take(3, K::RightShiftEqual) : take(2, K::RightShift);
      }
      return with_equal(K::Greater, K::GreaterEqual);
    case '?':
      if (mode_ == Mode::Ipython) {
        return take(1, K::Question);
      }
      break;
    default:
      if (static_cast<unsigned char>(c) >= 0x80) {
        return lex_non_ascii(start);
      }
      break;
  }
  cursor_.advance();
  LexicalError error = LexicalError::simple(LexicalErrorKind::UnexpectedToken, range_from(start));
  error.character = static_cast<unsigned char>(c);
  return error_token(std::move(error));
}

PythonTokenKind PythonLexer::lex_line_break(uint32_t /*start*/) {
  cursor_.eat_line_break();
  if (nesting_ > 0 || at_logical_line_start()) {
    if (!interpolated_.empty()) {
      interpolated_.back().close_format_spec(nesting_);
    }
    return K::NonLogicalNewline;
  }
  state_ = LexerState::LineStart;
  return K::Newline;
}

PythonTokenKind PythonLexer::lex_comment() {
  cursor_.move_to(find_first_of3(cursor_.position(), cursor_.end(), '\n', '\r', '\n'));
  return K::Comment;
}

PythonTokenKind PythonLexer::lex_non_ascii(uint32_t start) {
  const DecodedChar decoded = cursor_.decode();
  if (decoded.valid && is_identifier_start_non_ascii(decoded.code_point)) {
    cursor_.advance(decoded.length);
    return finish_name(start, true);
  }
  cursor_.advance(decoded.length);
  LexicalError error = LexicalError::simple(LexicalErrorKind::UnexpectedToken, range_from(start));
  error.character = decoded.code_point;
  return error_token(std::move(error));
}

PythonTokenKind PythonLexer::lex_close_brace(uint32_t start) {
  cursor_.advance();
  if (!interpolated_.empty()) {
    InterpolatedStringContext& context = interpolated_.back();
    if (nesting_ == context.nesting) {
      return error_token(interpolated_error(context, InterpolatedStringErrorKind::SingleCloseBrace, range_from(start)));
    }
    context.close_format_spec(nesting_);
  }
  nesting_ = nesting_ > 0 ? nesting_ - 1 : 0;
  return K::Rbrace;
}

PythonTokenKind PythonLexer::lex_colon() {
  cursor_.advance();
  if (!interpolated_.empty()) {
    InterpolatedStringContext& context = interpolated_.back();
    const uint32_t open = context.open_count(nesting_);
    if (open > context.format_spec_depth && open - context.format_spec_depth == 1) {
      // The colon of a replacement field opens its format spec; `:=` is not
      // joined here, so `{x:=10}` has the spec `=10`.
      ++context.format_spec_depth;
      return K::Colon;
    }
  }
  if (cursor_.eat('=')) {
    return K::ColonEqual;
  }
  return K::Colon;
}

// -- Checkpoints and re-lexing ----------------------------------------------

LexerCheckpoint PythonLexer::checkpoint() const {
  return LexerCheckpoint{kind_,    range_,       flags_,          state_, nesting_, cursor_.offset(),
                         pending_indent_, indents_, interpolated_, errors_.size()};
}

void PythonLexer::rewind(const LexerCheckpoint& checkpoint) {
  kind_ = checkpoint.kind;
  range_ = checkpoint.range;
  flags_ = checkpoint.flags;
  state_ = checkpoint.state;
  nesting_ = checkpoint.nesting;
  cursor_.set_offset(checkpoint.offset);
  pending_indent_ = checkpoint.pending_indent;
  indents_ = checkpoint.indents;
  interpolated_ = checkpoint.interpolated;
  if (errors_.size() > checkpoint.error_count) {
    errors_.resize(checkpoint.error_count);
  }
}

std::optional<size_t> PythonLexer::relex_logical_newline(std::span<const PythonToken> tokens) {
  std::optional<size_t> newline;
  for (size_t index = tokens.size(); index > 0 && is_trivia(tokens[index - 1].kind); --index) {
    if (tokens[index - 1].kind == K::NonLogicalNewline) {
      newline = index - 1;
    }
  }
  if (!newline) {
    if (nesting_ > 0) {
      --nesting_;
    }
    return std::nullopt;
  }
  if (nesting_ == 0) {
    return std::nullopt;
  }
  const uint32_t old_nesting = nesting_;
  --nesting_;
  if (flags_.is_triple_quoted() && flags_.is_interpolated()) {
    return std::nullopt;
  }
  if (kind_ == K::Rpar || kind_ == K::Rsqb || kind_ == K::Rbrace) {
    nesting_ = old_nesting;
  }
  cursor_.set_offset(tokens[*newline].range.start().raw);
  state_ = LexerState::InLine;
  next_token();
  return newline;
}

LexedSource lex_source(std::string_view source, Mode mode) {
  PythonLexer lexer(source, mode);
  LexedSource out;
  while (lexer.next_token() != K::EndOfFile) {
    out.tokens.push_back(lexer.current_token());
  }
  out.errors = lexer.take_errors();
  return out;
}

}  // namespace vesk::python_parser
