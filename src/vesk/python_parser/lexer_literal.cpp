// Names, keywords, string prefixes, string and bytes bodies, numbers and
// IPython escape commands.
//
// Nothing here computes a value: each routine only decides where its token
// ends, which kind and flags it gets, and which error a malformed literal
// records. String bodies are searched as bytes for the quote (and, in a
// single-quoted string, the line breaks); backslashes are counted only
// around a found quote, so a body costs one pass however it is escaped.
#include <unicode/uchar.h>

#include "python_parser/ascii_chars.hpp"
#include "python_parser/lexer.hpp"

namespace vesk::python_parser {

namespace {

using K = PythonTokenKind;
using F = PythonTokenFlags;

bool is_quote(char c) { return c == '\'' || c == '"'; }

// Indexed by unsigned byte. Entries from 0x80 up stay false, so `finish_name` leaves its fast loop
// at such a byte and decodes the whole character. Digits are included because the callers have
// already consumed a name's first character.
constexpr auto kIdentifierBytes = [] {
  struct Table {
    bool continues[256] = {};
  } table;
  for (int c = 0; c < 256; ++c) {
    table.continues[c] = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
  }
  return table;
}();

// The flag of a one-letter string prefix, or 0.
uint16_t single_prefix(char c) {
  switch (c) {
    case 'b': case 'B': return F::BYTE_STRING;
    case 'f': case 'F': return F::F_STRING;
    case 't': case 'T': return F::T_STRING;
    // `pair_prefix` has no `u` entry, so this prefix only works alone: `ur'x'` gives the name `ur`
    // and then a separate string.
    case 'u': case 'U': return F::UNICODE_STRING;
    case 'r': return F::RAW_STRING_LOWERCASE;
    case 'R': return F::RAW_STRING_UPPERCASE;
    default: return 0;
  }
}

// The flags of a two-letter prefix: a raw letter with one of b, f, t in
// either order; 0 for any other pair.
uint16_t pair_prefix(char a, char b) {
  const auto raw = [](char c) -> uint16_t {
    return c == 'r' ? F::RAW_STRING_LOWERCASE : c == 'R' ? F::RAW_STRING_UPPERCASE : 0;
  };
  const auto other = [](char c) -> uint16_t {
    switch (c) {
      case 'b': case 'B': return F::BYTE_STRING;
      case 'f': case 'F': return F::F_STRING;
      case 't': case 'T': return F::T_STRING;
      default: return 0;
    }
  };
  // The raw letter's case survives in the flags: `Rb` and `bR` both give RAW_STRING_UPPERCASE |
  // BYTE_STRING. Pairs such as `rr` or `bf` fail both tests, since neither helper accepts the
  // other's letters.
  if (raw(a) != 0 && other(b) != 0) {
    return raw(a) | other(b);
  }
  if (raw(b) != 0 && other(a) != 0) {
    return raw(b) | other(a);
  }
  return 0;
}

// The keyword kind of an all-ASCII name, or `Name`.
PythonTokenKind keyword_kind(std::string_view text) {
  // The bounds are those of the shortest and longest keywords below (`as`, `continue`), so a
  // longer keyword would need the upper one raised. They also guarantee that `text[0]` exists.
  if (text.size() < 2 || text.size() > 8) {
    return K::Name;
  }
  const auto is = [&](std::string_view keyword) { return text == keyword; };
  switch (text[0]) {
    case 'F': return is("False") ? K::False : K::Name;
    case 'N': return is("None") ? K::None : K::Name;
    case 'T': return is("True") ? K::True : K::Name;
    case 'a':
      if (is("and")) return K::And;
      if (is("as")) return K::As;
      if (is("assert")) return K::Assert;
      if (is("async")) return K::Async;
      if (is("await")) return K::Await;
      return K::Name;
    case 'b': return is("break") ? K::Break : K::Name;
    case 'c':
      if (is("class")) return K::Class;
      if (is("continue")) return K::Continue;
      // No context is looked at: `case`, like `match`, `type` and `lazy`, gets its keyword kind
      // even where Python allows it as an ordinary name.
      if (is("case")) return K::Case;
      return K::Name;
    case 'd':
      if (is("def")) return K::Def;
      if (is("del")) return K::Del;
      return K::Name;
    case 'e':
      if (is("elif")) return K::Elif;
      if (is("else")) return K::Else;
      if (is("except")) return K::Except;
      return K::Name;
    case 'f':
      if (is("finally")) return K::Finally;
      if (is("for")) return K::For;
      if (is("from")) return K::From;
      return K::Name;
    case 'g': return is("global") ? K::Global : K::Name;
    case 'i':
      if (is("if")) return K::If;
      if (is("import")) return K::Import;
      if (is("in")) return K::In;
      if (is("is")) return K::Is;
      return K::Name;
    case 'l':
      if (is("lambda")) return K::Lambda;
      if (is("lazy")) return K::Lazy;
      return K::Name;
    case 'm': return is("match") ? K::Match : K::Name;
    case 'n':
      if (is("nonlocal")) return K::Nonlocal;
      if (is("not")) return K::Not;
      return K::Name;
    case 'o': return is("or") ? K::Or : K::Name;
    case 'p': return is("pass") ? K::Pass : K::Name;
    case 'r':
      if (is("raise")) return K::Raise;
      if (is("return")) return K::Return;
      return K::Name;
    case 't':
      if (is("try")) return K::Try;
      if (is("type")) return K::Type;
      return K::Name;
    case 'w':
      if (is("while")) return K::While;
      if (is("with")) return K::With;
      return K::Name;
    case 'y': return is("yield") ? K::Yield : K::Name;
    default: return K::Name;
  }
}

bool is_radix_digit(char c, unsigned radix) {
  switch (radix) {
    case 2: return c == '0' || c == '1';
    case 8: return c >= '0' && c <= '7';
    case 10: return is_ascii_digit(c);
    // Radix 16 lands here, and so would any other value not listed above.
    default: return is_ascii_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
  }
}

// Whether the byte at `at` is escaped: an odd number of backslashes stands
// directly before it, none of them before `floor`.
bool is_escaped(const char* floor, const char* at) {
  // Two backslashes before a quote escape each other, so the count is even and the quote still
  // closes the string; with one or three it does not. Raw strings go through the same test, which
  // fits Python's rule that `r'\''` is one complete string.
  size_t count = 0;
  while (at > floor && at[-1] == '\\') {
    --at;
    ++count;
  }
  return (count & 1) != 0;
}

}  // namespace

bool is_identifier_start_non_ascii(char32_t c) {
  return u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_XID_START) != 0;
}

bool is_identifier_continue_non_ascii(char32_t c) {
  return u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_XID_CONTINUE) != 0;
}

// -- Names and prefixes -----------------------------------------------------

PythonTokenKind PythonLexer::lex_identifier(char first, uint32_t start) {
  // The cursor still stands on `first`, hence the offset of 1. When a prefix is recognised only
  // its letters are consumed, because `lex_prefixed_literal` reads the quote itself. In `x'` the
  // letter is no prefix, so the name `x` is returned and the quote is left for the next token.
  const char second = cursor_.peek(1);
  if (is_quote(second)) {
    if (const uint16_t prefix = single_prefix(first); prefix != 0) {
      cursor_.advance(1);
      return lex_prefixed_literal(prefix, start);
    }
  } else if (is_ascii_letter(second) && is_quote(cursor_.peek(2))) {
    if (const uint16_t prefix = pair_prefix(first, second); prefix != 0) {
      cursor_.advance(2);
      return lex_prefixed_literal(prefix, start);
    }
  }
  cursor_.advance(1);
  return finish_name(start, false);
}

PythonTokenKind PythonLexer::finish_name(uint32_t start, bool non_ascii) {
  // The first character must already be consumed, and `non_ascii` tells whether it was outside
  // ASCII. The loop alternates between a run of table bytes and one decoded character: in `naïve`
  // it takes `na`, decodes `ï`, then takes `ve`. An invalid sequence or a character that cannot
  // continue a name ends the name just before it.
  const char* p = cursor_.position();
  const char* const end = cursor_.end();
  for (;;) {
    while (p < end && kIdentifierBytes.continues[static_cast<unsigned char>(*p)]) {
      ++p;
    }
    if (p == end || static_cast<unsigned char>(*p) < 0x80) {
      break;
    }
    const DecodedChar decoded = decode_utf8(source_, static_cast<size_t>(p - source_.data()));
    if (!decoded.valid || !is_identifier_continue_non_ascii(decoded.code_point)) {
      break;
    }
    non_ascii = true;
    p += decoded.length;
  }
  cursor_.move_to(p);
  // One non-ASCII character anywhere rules out a keyword, so the lookup below only ever sees plain
  // ASCII text.
  if (non_ascii) {
    flags_.insert(F::NON_ASCII_NAME);
    return K::Name;
  }
  return keyword_kind(source_.substr(start, cursor_.offset() - start));
}

PythonTokenKind PythonLexer::lex_prefixed_literal(uint16_t prefix_flags, uint32_t start) {
  const char quote = cursor_.peek();
  cursor_.advance();
  flags_.insert(prefix_flags);
  // Byte, raw and `u` strings are lexed whole. For f- and t-strings only the opening quotes become
  // a token here, and the body is left to later calls.
  if ((prefix_flags & (F::F_STRING | F::T_STRING)) == 0) {
    return lex_string(quote, start);
  }
  if (quote == '"') {
    flags_.insert(F::DOUBLE_QUOTES);
  }
  if (cursor_.peek() == quote && cursor_.peek(1) == quote) {
    cursor_.advance(2);
    flags_.insert(F::TRIPLE_QUOTED_STRING);
  }
  // The flags are copied, so quote style and tripling must be set before this push.
  // `relex_unclosed_string_as_end` compares them with a later token's quotes and restores
  // `nesting_` from the saved value.
  interpolated_.push_back(InterpolatedStringContext{nesting_, 0, flags_});
  return (prefix_flags & F::F_STRING) != 0 ? K::FStringStart : K::TStringStart;
}

// -- String bodies ----------------------------------------------------------

PythonTokenKind PythonLexer::lex_string(char quote, uint32_t start) {
  if (quote == '"') {
    flags_.insert(F::DOUBLE_QUOTES);
  }
  // The opening quote is already consumed. In `''` the second quote has no third after it, so the
  // string stays single-quoted and the search below closes it at once with an empty body.
  if (cursor_.peek() == quote && cursor_.peek(1) == quote) {
    cursor_.advance(2);
    flags_.insert(F::TRIPLE_QUOTED_STRING);
  }
  const char* const body = cursor_.position();
  const char* const end = cursor_.end();
  const char* p = body;
  if (flags_.is_triple_quoted()) {
    for (;;) {
      p = find_byte(p, end, quote);
      if (p == end) {
        break;
      }
      if (is_escaped(body, p)) {
        ++p;
        continue;
      }
      // The length test keeps `p[1]` and `p[2]` inside the source. A lone quote in the body is
      // stepped over, and the first run of three closes the string: in `"""a""""` the fourth quote
      // is left for the next token.
      if (end - p >= 3 && p[1] == quote && p[2] == quote) {
        cursor_.move_to(p + 3);
        return K::String;
      }
      ++p;
    }
  } else {
    for (;;) {
      p = find_first_of3(p, end, quote, '\n', '\r');
      if (p == end) {
        break;
      }
      if (is_escaped(body, p)) {
        // An escaped CRLF must be skipped as a pair. Stepping over `\r` alone would make the
        // search stop at `\n`, whose preceding byte is no backslash, and the string would end
        // there as unclosed.
        p += (*p == '\r' && end - p >= 2 && p[1] == '\n') ? 2 : 1;
        continue;
      }
      if (*p == quote) {
        cursor_.move_to(p + 1);
        return K::String;
      }
      // An unescaped line break ends the string without its closing quote.
      cursor_.move_to(p);
      flags_.insert(F::UNCLOSED_STRING);
      // The range is taken after the cursor has moved, so it runs from the prefix or quote up to
      // the line break, which stays unread. The two relex functions drop this error only if it is
      // the last one and its range equals the token's.
      record(LexicalError::simple(LexicalErrorKind::MissingClosingQuote, range_from(start)));
      return K::String;
    }
  }
  cursor_.skip_to_end();
  flags_.insert(F::UNCLOSED_STRING);
  record(LexicalError::simple(LexicalErrorKind::MissingClosingQuote, range_from(start)));
  return K::String;
}

// -- Numbers ----------------------------------------------------------------

PythonLexer::DigitRun PythonLexer::eat_digits(unsigned radix) {
  DigitRun run;
  for (;;) {
    const char c = cursor_.peek();
    if (is_radix_digit(c, radix)) {
      cursor_.advance();
      run.any = true;
      run.non_zero = run.non_zero || c != '0';
    } else if (c == '_' && is_radix_digit(cursor_.peek(1), radix)) {
      cursor_.advance();
    } else {
      return run;
    }
  }
}

PythonTokenKind PythonLexer::lex_number_radix(uint32_t start, unsigned radix) {
  // With no digit at all, as in `0b2`, the error covers just `0b` and the `2` is left for the next
  // token. After a valid start a wrong digit merely ends the number: `0b12` gives `0b1`, then `2`.
  if (eat_digits(radix).any) {
    return K::Int;
  }
  LexicalError error = LexicalError::simple(LexicalErrorKind::FreeText, range_from(start));
  error.text = "integer parse error: empty digit string";
  return error_token(std::move(error));
}

PythonTokenKind PythonLexer::lex_number(uint32_t start) {
  const char first = cursor_.peek();
  if (first == '0') {
    switch (cursor_.peek(1)) {
      case 'x': case 'X': cursor_.advance(2); return lex_number_radix(start, 16);
      case 'o': case 'O': cursor_.advance(2); return lex_number_radix(start, 8);
      case 'b': case 'B': cursor_.advance(2); return lex_number_radix(start, 2);
      default: break;
    }
  }
  bool is_float = false;
  DigitRun integer;
  if (first != '.') {
    integer = eat_digits(10);
  }
  if (cursor_.peek() == '.') {
    cursor_.advance();
    is_float = true;
    // Checked here because `eat_digits` would accept the underscore in `1._5`. The error token
    // covers only the underscore, and the digits after it are lexed separately.
    if (cursor_.peek() == '_') {
      const uint32_t underscore = cursor_.offset();
      cursor_.advance();
      LexicalError error = LexicalError::simple(LexicalErrorKind::FreeText,
                                                TextRange(TextSize(underscore), TextSize(underscore + 1)));
      error.text = "Invalid Syntax";
      return error_token(std::move(error));
    }
    eat_digits(10);
  }
  const char e = cursor_.peek();
  if (e == 'e' || e == 'E') {
    const char sign = cursor_.peek(1);
    // `take` counts the `e` and an optional sign, and stays 0 unless a digit follows. `1e5` takes
    // 1 and `1e-5` takes 2, while in `1else` the `e` is left unread and the number is the integer
    // `1`.
    size_t take = 0;
    if (is_ascii_digit(sign)) {
      take = 1;
    } else if ((sign == '+' || sign == '-') && is_ascii_digit(cursor_.peek(2))) {
      take = 2;
    }
    if (take != 0) {
      cursor_.advance(take);
      eat_digits(10);
      is_float = true;
    }
  }
  const char suffix = cursor_.peek();
  if (suffix == 'j' || suffix == 'J') {
    cursor_.advance();
    return K::Complex;
  }
  if (is_float) {
    return K::Float;
  }
  // This test comes after the suffix and float returns, so `07j` and `07.5` are accepted and only
  // a plain integer such as `007` is refused. `00` and `0_0` hold no non-zero digit and remain
  // valid.
  if (first == '0' && integer.non_zero) {
    LexicalError error = LexicalError::simple(LexicalErrorKind::FreeText, range_from(start));
    error.text = "Invalid decimal integer literal";
    return error_token(std::move(error));
  }
  return K::Int;
}

// -- IPython escape commands ------------------------------------------------

PythonTokenKind PythonLexer::lex_escape_command(uint32_t /*start*/) {
  cursor_.advance();
  while (!cursor_.at_end()) {
    const char c = cursor_.peek();
    // The terminator is not consumed, so the line break or NUL byte is left for the next token.
    if (c == '\n' || c == '\r' || c == '\0') {
      break;
    }
    cursor_.advance();
    if (c == '\\') {
      // A backslash before a line break continues the command.
      cursor_.eat_line_break();
    }
  }
  return K::IpyEscapeCommand;
}

}  // namespace vesk::python_parser
