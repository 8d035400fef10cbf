// The literal text of an open f-string or t-string.
//
// While the innermost interpolated string is in its literal text (outside
// any replacement field, or inside a format spec), `next_token` comes here
// first. The closing quotes give the end token; otherwise bytes are taken
// into one middle token until a brace, the closing quote, a line break of a
// single-quoted string or the end of the text. Doubled braces outside a
// format spec are literal text, a backslash takes the byte after it except
// a brace, and `\N{...}` (not in a raw string) is taken whole. Plain bytes
// are skipped with a table lookup each.
#include "python_parser/lexer.hpp"

namespace vesk::python_parser {

namespace {

// Bytes at which the literal-text scan must look closer.
constexpr auto kSpecialBytes = [] {
  struct Table {
    bool special[256] = {};
  } table;
  for (const char c : {'\n', '\r', '\'', '"', '{', '}', '\\'}) {
    table.special[static_cast<unsigned char>(c)] = true;
  }
  return table;
}();

}  // namespace

std::optional<PythonTokenKind> PythonLexer::lex_interpolated_literal() {
  const InterpolatedStringContext context = interpolated_.back();
  const uint32_t start = cursor_.offset();
  const char quote = context.quote();
  const bool triple = context.is_triple_quoted();
  const bool fstring = context.is_fstring();

  const bool closes = triple ? (cursor_.remaining() >= 3 && cursor_.peek() == quote && cursor_.peek(1) == quote &&
                                cursor_.peek(2) == quote)
                             : (!cursor_.at_end() && cursor_.peek() == quote);
  if (closes) {
    cursor_.advance(triple ? 3 : 1);
    interpolated_.pop_back();
    flags_ = context.flags;
    range_ = range_from(start);
    return fstring ? PythonTokenKind::FStringEnd : PythonTokenKind::TStringEnd;
  }

  const bool in_format_spec = context.in_format_spec(nesting_);
  const char* const begin = cursor_.position();
  const char* const end = cursor_.end();
  const char* p = begin;
  bool in_named_escape = false;
  // Closes the string early: the context is dropped and the brackets it
  // opened are forgotten.
  const auto abandon = [&](InterpolatedStringErrorKind kind, const char* at) {
    interpolated_.pop_back();
    nesting_ = context.nesting;
    const auto error_end = static_cast<uint32_t>(at - source_.data());
    record(interpolated_error(context, kind, TextRange(TextSize(start), TextSize(error_end))));
  };

  for (;;) {
    while (p < end && !kSpecialBytes.special[static_cast<unsigned char>(*p)]) {
      ++p;
    }
    if (p == end) {
      abandon(triple ? InterpolatedStringErrorKind::UnterminatedTripleQuotedString
                     : InterpolatedStringErrorKind::UnterminatedString,
              end);
      break;
    }
    const char c = *p;
    if (c == '\n' || c == '\r') {
      if (!triple) {
        abandon(in_format_spec ? InterpolatedStringErrorKind::NewlineInFormatSpec
                               : InterpolatedStringErrorKind::UnterminatedString,
                p);
        break;
      }
      ++p;
      continue;
    }
    if (c == '\'' || c == '"') {
      if (c == quote && (!triple || (end - p >= 3 && p[1] == quote && p[2] == quote))) {
        break;
      }
      ++p;
      continue;
    }
    if (c == '{') {
      if (!in_format_spec && end - p >= 2 && p[1] == '{') {
        p += 2;
        continue;
      }
      break;
    }
    if (c == '}') {
      if (in_named_escape) {
        in_named_escape = false;
        ++p;
        continue;
      }
      if (!in_format_spec && end - p >= 2 && p[1] == '}') {
        p += 2;
        continue;
      }
      break;
    }
    // A backslash.
    if (end - p < 2) {
      ++p;
      continue;
    }
    const char next = p[1];
    if (next == '{' || next == '}') {
      // The brace after it still acts as a brace.
      ++p;
    } else if (next == 'N' && !context.is_raw() && end - p >= 3 && p[2] == '{') {
      p += 3;
      in_named_escape = true;
    } else if (next == '\r' && end - p >= 3 && p[2] == '\n') {
      p += 3;
    } else {
      p += 2;
    }
  }

  cursor_.move_to(p);
  if (p == begin) {
    return std::nullopt;
  }
  flags_ = context.flags;
  range_ = range_from(start);
  return fstring ? PythonTokenKind::FStringMiddle : PythonTokenKind::TStringMiddle;
}

}  // namespace vesk::python_parser
