// The forward and backward trivia tokenizers.
//
// Forwards, the first byte of a token decides its kind: a word (checked
// against the keywords and, when a quote follows, the string prefixes), a
// whitespace run, a line break, a comment up to the line break, or the
// longest operator that starts here. Backwards, the last byte decides, with
// two differences: comments come from the precomputed list instead of being
// lexed (a `#` may stand inside a string), and an operator that may be the
// tail of a longer one is the last token of a forward pass over the whole
// run of operator characters that ends here, so that both directions cut a
// run like `====` the same way. That pass is not repeated per token: the run
// splits into pieces at every pair of neighbours that no operator holds
// together (`+*`, `=*`, `--`), the forward pass restarts at each such point,
// and inside one piece the cuts follow from counts (`***` is `**` `*`,
// `****=` is `**` `**=`), so each token costs O(1) once its piece is
// measured, and a run of n characters costs O(n). Once either tokenizer
// meets a character it does not understand it returns it as `Other` and then
// one `Bogus` token for the rest of the source in its direction.
#include "python_trivia/tokenizer.hpp"

#include "python_parser/cursor.hpp"
#include "python_parser/lexer.hpp"
#include "python_trivia/whitespace.hpp"
#include "support/internal_failure.hpp"

namespace vesk::python_trivia {

namespace {

using K = SimpleTokenKind;
using python_parser::decode_utf8;
using python_parser::DecodedChar;

constexpr bool is_ascii_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
constexpr bool is_ascii_digit(char c) { return c >= '0' && c <= '9'; }
constexpr bool is_ascii(char c) { return static_cast<unsigned char>(c) < 0x80; }
constexpr bool is_ascii_word_char(char c) { return is_ascii_letter(c) || is_ascii_digit(c) || c == '_'; }

// The characters that may be part of an operator; a run of them is
// tokenised forwards when read backwards.
constexpr bool is_operator_char(char c) {
  switch (c) {
    case '!': case '%': case '&': case '*': case '+': case '-': case '.': case '/': case ':':
    case '<': case '=': case '>': case '@': case '^': case '|': case '~':
      return true;
    default:
      return false;
  }
}

// Whether some operator holds `before` directly followed by `c`. Where not,
// a forward pass always starts a token at `c`.
constexpr bool may_share_token(char before, char c) {
  switch (c) {
    case '=':
      switch (before) {
        case '!': case '%': case '&': case '*': case '+': case '-': case '/': case ':':
        case '<': case '=': case '>': case '@': case '^': case '|':
          return true;
        default:
          return false;
      }
    case '>': return before == '>' || before == '-';
    case '*': case '/': case '<': case '.': return before == c;
    default: return false;
  }
}

constexpr bool is_doubling_operator(char c) { return c == '*' || c == '/' || c == '<' || c == '>'; }

// The kind of a character that is a token on its own when read backwards
// (no longer operator ends with it), or `EndOfFile` when it is not one.
constexpr K backward_single(char c) {
  switch (c) {
    case '%': return K::Percent;
    case '&': return K::Ampersand;
    case '(': return K::LParen;
    case ')': return K::RParen;
    case '+': return K::Plus;
    case ',': return K::Comma;
    case '-': return K::Minus;
    case ':': return K::Colon;
    case ';': return K::Semi;
    case '[': return K::LBracket;
    case '\\': return K::Continuation;
    case ']': return K::RBracket;
    case '^': return K::Circumflex;
    case '{': return K::LBrace;
    case '|': return K::Vbar;
    case '}': return K::RBrace;
    case '~': return K::Tilde;
    default: return K::EndOfFile;
  }
}

// The non-ASCII character that ends at `end` (not before `floor`), decoded;
// `valid` is false when the bytes before `end` are not one whole character.
DecodedChar decode_before(std::string_view source, uint32_t floor, uint32_t end) {
  uint32_t start = end - 1;
  while (start > floor && end - start < 4 && (static_cast<unsigned char>(source[start]) & 0xC0) == 0x80) {
    --start;
  }
  DecodedChar decoded = decode_utf8(source.substr(0, end), start);
  if (!decoded.valid || start + decoded.length != end) {
    return DecodedChar{0xFFFD, 1, false};
  }
  return decoded;
}

}  // namespace

// -- Forwards ----------------------------------------------------------------

SimpleTokenizer::SimpleTokenizer(std::string_view source, TextRange range)
    : source_(source), offset_(range.start().raw), cursor_(range.start().raw), end_(range.end().raw) {
  zarvo::support::check_invariant(range.end().to_size() <= source.size(), "tokenizer range lies outside the text");
}

SimpleTokenizer SimpleTokenizer::starts_at(TextSize offset, std::string_view source) {
  return SimpleTokenizer(source, TextRange(offset, TextSize::of(source)));
}

bool SimpleTokenizer::eat(char c) {
  if (!at_end() && source_[cursor_] == c) {
    ++cursor_;
    return true;
  }
  return false;
}

std::optional<SimpleToken> SimpleTokenizer::next_token() {
  if (at_end()) {
    return std::nullopt;
  }
  if (bogus_) {
    const auto source_end = static_cast<uint32_t>(source_.size());
    const SimpleToken token{K::Bogus, TextRange(TextSize(offset_), TextSize(source_end))};
    offset_ = cursor_ = end_ = source_end;
    return token;
  }

  const char first = source_[cursor_];
  K kind = K::Other;
  if (is_ascii_letter(first) || first == '_') {
    kind = lex_word();
  } else if (!is_ascii(first)) {
    const DecodedChar decoded = decode_utf8(source_.substr(0, end_), cursor_);
    if (decoded.valid && python_parser::is_identifier_start_non_ascii(decoded.code_point)) {
      kind = lex_word();
    } else {
      cursor_ += decoded.length;
      bogus_ = true;
    }
  } else if (is_python_whitespace(first)) {
    while (!at_end() && is_python_whitespace(source_[cursor_])) {
      ++cursor_;
    }
    kind = K::Whitespace;
  } else if (first == '\n') {
    ++cursor_;
    kind = K::Newline;
  } else if (first == '\r') {
    ++cursor_;
    eat('\n');
    kind = K::Newline;
  } else if (first == '\\') {
    ++cursor_;
    kind = K::Continuation;
  } else if (first == '#') {
    while (!at_end() && source_[cursor_] != '\n' && source_[cursor_] != '\r') {
      ++cursor_;
    }
    kind = K::Comment;
  } else {
    ++cursor_;
    kind = lex_operator(first);
  }

  const SimpleToken token{kind, TextRange(TextSize(offset_), TextSize(cursor_))};
  offset_ = cursor_;
  return token;
}

SimpleTokenKind SimpleTokenizer::lex_word() {
  const uint32_t start = cursor_;
  while (!at_end()) {
    const char c = source_[cursor_];
    if (is_ascii_word_char(c)) {
      ++cursor_;
      continue;
    }
    if (is_ascii(c)) {
      break;
    }
    const DecodedChar decoded = decode_utf8(source_.substr(0, end_), cursor_);
    if (!decoded.valid || !python_parser::is_identifier_continue_non_ascii(decoded.code_point)) {
      break;
    }
    cursor_ += decoded.length;
  }
  const std::string_view word = source_.substr(start, cursor_ - start);
  const K kind = keyword_or_name(word);
  if (kind == K::Name && (peek() == '\'' || peek() == '"') && is_string_prefix(word)) {
    bogus_ = true;
    return K::Other;
  }
  return kind;
}

// `first` has been taken.
SimpleTokenKind SimpleTokenizer::lex_operator(char first) {
  // An operator `c` with an optional `=` form.
  const auto with_equal = [&](K plain, K equal) { return eat('=') ? equal : plain; };
  // An operator `c` with the forms `c=`, `cc` and `cc=`.
  const auto doubled = [&](char c, K plain, K equal, K twice, K twice_equal) {
    if (eat('=')) return equal;
    if (eat(c)) return eat('=') ? twice_equal : twice;
    return plain;
  };
  switch (first) {
    case '(': return K::LParen;
    case ')': return K::RParen;
    case '[': return K::LBracket;
    case ']': return K::RBracket;
    case '{': return K::LBrace;
    case '}': return K::RBrace;
    case ',': return K::Comma;
    case ';': return K::Semi;
    case '~': return K::Tilde;
    case '.':
      if (peek() == '.' && peek(1) == '.') {
        cursor_ += 2;
        return K::Ellipsis;
      }
      return K::Dot;
    case '!':
      if (eat('=')) return K::NotEqual;
      bogus_ = true;
      return K::Other;
    case '*': return doubled('*', K::Star, K::StarEqual, K::DoubleStar, K::DoubleStarEqual);
    case '/': return doubled('/', K::Slash, K::SlashEqual, K::DoubleSlash, K::DoubleSlashEqual);
    case '<': return doubled('<', K::Less, K::LessEqual, K::LeftShift, K::LeftShiftEqual);
    case '>': return doubled('>', K::Greater, K::GreaterEqual, K::RightShift, K::RightShiftEqual);
    case '-':
      if (eat('=')) return K::MinusEqual;
      if (eat('>')) return K::RArrow;
      return K::Minus;
    case ':': return with_equal(K::Colon, K::ColonEqual);
    case '=': return with_equal(K::Equals, K::EqEqual);
    case '+': return with_equal(K::Plus, K::PlusEqual);
    case '%': return with_equal(K::Percent, K::PercentEqual);
    case '&': return with_equal(K::Ampersand, K::AmperEqual);
    case '|': return with_equal(K::Vbar, K::VbarEqual);
    case '^': return with_equal(K::Circumflex, K::CircumflexEqual);
    case '@': return with_equal(K::At, K::AtEqual);
    default:
      bogus_ = true;
      return K::Other;
  }
}

std::optional<SimpleToken> SimpleTokenizer::next_non_trivia_token() {
  std::optional<SimpleToken> token;
  do {
    token = next_token();
  } while (token && is_trivia(token->kind));
  return token;
}

// -- Backwards ---------------------------------------------------------------

BackwardsTokenizer::BackwardsTokenizer(std::string_view source, TextRange range,
                                       std::span<const TextRange> comment_ranges)
    : source_(source), comments_(comment_ranges), start_(range.start().raw), back_(range.end().raw),
      cursor_(range.end().raw) {
  zarvo::support::check_invariant(range.end().to_size() <= source.size(), "tokenizer range lies outside the text");
  // Keep the comments that start at or before the end: a prefix of the list.
  size_t low = 0;
  size_t high = comments_.size();
  while (low < high) {
    const size_t mid = low + (high - low) / 2;
    if (comments_[mid].start().raw <= back_) {
      low = mid + 1;
    } else {
      high = mid;
    }
  }
  comments_ = comments_.first(low);
}

BackwardsTokenizer BackwardsTokenizer::up_to(TextSize offset, std::string_view source,
                                             std::span<const TextRange> comment_ranges) {
  return BackwardsTokenizer(source, TextRange(TextSize(0), offset), comment_ranges);
}

std::optional<SimpleToken> BackwardsTokenizer::next_token() {
  if (back_ <= start_) {
    return std::nullopt;
  }
  if (bogus_) {
    const SimpleToken token{K::Bogus, TextRange(TextSize(0), TextSize(back_))};
    back_ = cursor_ = start_;
    return token;
  }

  // A comment that starts after the back offset can no longer be met; only
  // an inconsistent comment list leaves one behind.
  while (!comments_.empty() && comments_.back().start().raw > back_) {
    comments_ = comments_.first(comments_.size() - 1);
  }
  if (!comments_.empty() && comments_.back().end().raw >= back_) {
    const TextRange comment = comments_.back();
    comments_ = comments_.first(comments_.size() - 1);
    back_ = cursor_ = comment.start().raw;
    // No operator run holds a comment; after one the runs are measured anew.
    run_end_ = piece_end_ = 0;
    return SimpleToken{K::Comment, comment};
  }

  const char last = source_[back_ - 1];
  cursor_ = back_ - 1;
  K kind = K::Other;
  if (is_python_whitespace(last)) {
    while (cursor_ > start_ && is_python_whitespace(source_[cursor_ - 1])) {
      --cursor_;
    }
    kind = K::Whitespace;
  } else if (last == '\n') {
    if (cursor_ > start_ && source_[cursor_ - 1] == '\r') {
      --cursor_;
    }
    kind = K::Newline;
  } else if (last == '\r') {
    kind = K::Newline;
  } else if (is_ascii_word_char(last) || !is_ascii(last)) {
    // The run of identifier characters that ends here.
    uint32_t run_start = back_;
    bool starts_identifier = false;
    bool any = false;
    while (run_start > start_) {
      const char c = source_[run_start - 1];
      if (is_ascii_word_char(c)) {
        --run_start;
        starts_identifier = !is_ascii_digit(c);
        any = true;
        continue;
      }
      if (is_ascii(c)) {
        break;
      }
      const DecodedChar decoded = decode_before(source_, start_, run_start);
      if (!decoded.valid || !python_parser::is_identifier_continue_non_ascii(decoded.code_point)) {
        break;
      }
      run_start -= decoded.length;
      starts_identifier = python_parser::is_identifier_start_non_ascii(decoded.code_point);
      any = true;
    }
    if (any && starts_identifier) {
      cursor_ = run_start;
      kind = keyword_or_name(source_.substr(run_start, back_ - run_start));
    } else {
      // A number, or a character that is no part of a name: one character.
      cursor_ = is_ascii(last) ? back_ - 1 : back_ - decode_before(source_, start_, back_).length;
      bogus_ = true;
    }
  } else if (const K single = backward_single(last); single != K::EndOfFile) {
    kind = single;
  } else if (is_operator_char(last)) {
    kind = lex_operator_run_end();
  } else {
    bogus_ = true;
  }

  const SimpleToken token{kind, TextRange(TextSize(cursor_), TextSize(back_))};
  back_ = cursor_;
  return token;
}

// The last token of the run of operator characters that ends at the back
// offset, as a forward pass over the run cuts it. Sets the cursor.
//
// The run is measured once, when the back offset first enters it: its start,
// and whether a `!` in it starts no `!=` (then the forward pass would give up,
// and so does this). Then the piece holding the back offset is measured once:
// from the back offset leftwards to the nearest point where a token surely
// starts (`may_share_token` fails, or the run starts). The forward pass over
// the run starts a token there, so the token ending at the back offset is the
// last token of a forward pass over the piece alone, whose length
// `operator_token_length` computes from counts. Runs and pieces partition the
// text, so the measuring is linear overall.
SimpleTokenKind BackwardsTokenizer::lex_operator_run_end() {
  if (!(run_start_ < back_ && back_ <= run_end_)) {
    uint32_t run_start = back_ - 1;
    while (run_start > start_ && is_operator_char(source_[run_start - 1])) {
      --run_start;
    }
    for (uint32_t i = run_start; i < back_; ++i) {
      if (source_[i] == '!' && (i + 1 == back_ || source_[i + 1] != '=')) {
        // A `!` that starts no `!=` leaves no sound reading of the run.
        cursor_ = back_ - 1;
        bogus_ = true;
        return K::Other;
      }
    }
    run_start_ = run_start;
    run_end_ = back_;
    piece_end_ = 0;
  }
  if (!(piece_start_ < back_ && back_ <= piece_end_)) {
    uint32_t piece_start = back_ - 1;
    while (piece_start > run_start_ && may_share_token(source_[piece_start - 1], source_[piece_start])) {
      --piece_start;
    }
    // The head: the run of the piece's first character when it doubles
    // (`***`), the `>`s of an arrow (`->>>`), the dots of a dot run; one
    // character otherwise. Only `=`s follow it.
    const char first = source_[piece_start];
    uint32_t head_end = piece_start + 1;
    if (first == '.') {
      head_end = back_;
    } else if (is_doubling_operator(first) || (first == '-' && head_end < back_ && source_[head_end] == '>')) {
      const char repeated = first == '-' ? '>' : first;
      while (head_end < back_ && source_[head_end] == repeated) {
        ++head_end;
      }
    }
    piece_start_ = piece_start;
    piece_end_ = back_;
    piece_head_end_ = head_end;
  }
  cursor_ = back_ - operator_token_length();
  // The kind: the token is one forward token on its own.
  SimpleTokenizer forward(source_, TextRange(TextSize(cursor_), TextSize(back_)));
  const std::optional<SimpleToken> token = forward.next_token();
  zarvo::support::check_invariant(token && !forward.is_bogus() && token->range.end().raw == back_,
                                  "operator token read backwards is not one forward token");
  return token->kind;
}

// The length of the last token of a forward pass over [piece start, back
// offset). The piece is a head and a run of `=`s (any other neighbours
// would have split it); a forward pass cuts it like this:
// - dots: `...` as long as three are left, then single `.`s;
// - `=`s: `==` pairs, then maybe one `=`;
// - a doubling operator c: `cc` pairs from the start, then maybe one `c`; the
//   last of these takes the first `=` (`cc=`, `c=`); the other `=`s pair;
// - an arrow `->`, then what follows reads as a piece of its own;
// - any other operator takes one `=`; the other `=`s pair.
uint32_t BackwardsTokenizer::operator_token_length() const {
  const auto paired = [](uint32_t count) -> uint32_t { return count % 2 == 0 ? 2 : 1; };
  uint32_t start = piece_start_;
  const uint32_t head_end = piece_head_end_;
  char first = source_[start];
  if (first == '.') {
    return (back_ - start) % 3 == 0 ? 3 : 1;
  }
  if (first == '-' && head_end > start + 1) {
    if (back_ - start <= 2) {
      return back_ - start;
    }
    start += 2;
    if (start == head_end) {
      return paired(back_ - start);
    }
    first = '>';
  }
  if (first == '=') {
    return paired(back_ - start);
  }
  if (is_doubling_operator(first)) {
    if (back_ <= head_end) {
      return paired(back_ - start);
    }
    if (back_ == head_end + 1) {
      return (head_end - start) % 2 == 0 ? 3 : 2;
    }
    return paired(back_ - head_end - 1);
  }
  if (back_ - start <= 2) {
    return back_ - start;
  }
  return paired(back_ - start - 2);
}

std::optional<SimpleToken> BackwardsTokenizer::next_non_trivia_token() {
  std::optional<SimpleToken> token;
  do {
    token = next_token();
  } while (token && is_trivia(token->kind));
  return token;
}

// -- Queries -----------------------------------------------------------------

std::optional<SimpleToken> first_non_trivia_token(TextSize offset, std::string_view source) {
  return SimpleTokenizer::starts_at(offset, source).next_non_trivia_token();
}

SimpleToken first_token_after_closing_parens(TextRange range, std::string_view source) {
  SimpleTokenizer tokenizer(source, range);
  while (std::optional<SimpleToken> token = tokenizer.next_token()) {
    if (!is_trivia(token->kind) && token->kind != K::RParen) {
      return *token;
    }
  }
  throw zarvo::support::InternalFailure("Expected a token");
}

}  // namespace vesk::python_trivia
