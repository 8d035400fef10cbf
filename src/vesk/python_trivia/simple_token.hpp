// The token vocabulary of the trivia tokenizers.
//
// A `SimpleToken` is a kind and a byte range into the whole source text. The
// 91 kinds are numbered in a fixed order: the trivia kinds and brackets
// first, then punctuation and operators (single characters, then the longer
// texts), the keywords (soft ones included) in their fixed order, and the
// three catch-all kinds `Name`, `Other` and `Bogus`. The debug text of a
// token is what internal-error messages quote.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "text_size/text_size.hpp"

namespace vesk::python_trivia {

enum class SimpleTokenKind : uint8_t {
  Comment,       // `# ...` up to the line break
  Whitespace,    // a run of spaces, tabs and form feeds
  EndOfFile,     // never produced by the tokenizers
  Continuation,  // `\`
  Newline,       // `\n`, `\r\n` or `\r`
  LParen,
  RParen,
  LBrace,
  RBrace,
  LBracket,
  RBracket,
  Comma,
  Colon,
  Semi,
  Slash,
  Star,
  Dot,
  Plus,
  Minus,
  Equals,
  Greater,
  Less,
  Percent,
  Ampersand,
  Circumflex,
  Vbar,
  At,
  Tilde,
  EqEqual,
  NotEqual,
  LessEqual,
  GreaterEqual,
  LeftShift,
  RightShift,
  DoubleStar,
  DoubleStarEqual,
  PlusEqual,
  MinusEqual,
  StarEqual,
  SlashEqual,
  PercentEqual,
  AmperEqual,
  VbarEqual,
  CircumflexEqual,
  LeftShiftEqual,
  RightShiftEqual,
  DoubleSlash,
  DoubleSlashEqual,
  ColonEqual,
  Ellipsis,
  AtEqual,
  RArrow,
  And,
  As,
  Assert,
  Async,
  Await,
  Break,
  Class,
  Continue,
  Def,
  Del,
  Elif,
  Else,
  Except,
  Finally,
  For,
  From,
  Global,
  If,
  Import,
  In,
  Is,
  Lambda,
  Nonlocal,
  Not,
  Or,
  Pass,
  Raise,
  Return,
  Try,
  While,
  Lazy,
  Match,
  Type,
  Case,
  With,
  Yield,
  Name,   // any other word, `True`, `False` and `None` included
  Other,  // a character the tokenizers do not read past
  Bogus,  // everything from the first `Other` to the end (or start) of the source
};

inline constexpr unsigned kSimpleTokenKindCount = 91;
static_assert(static_cast<unsigned>(SimpleTokenKind::Bogus) + 1 == kSimpleTokenKindCount);
static_assert(static_cast<unsigned>(SimpleTokenKind::And) == 52);
static_assert(static_cast<unsigned>(SimpleTokenKind::Yield) == 87);

// The kind's name as written above ("LParen", "DoubleStarEqual").
std::string_view simple_token_kind_name(SimpleTokenKind kind);

// Comments, whitespace, continuations and line breaks.
constexpr bool is_trivia(SimpleTokenKind kind) {
  return kind == SimpleTokenKind::Comment || kind == SimpleTokenKind::Whitespace ||
         kind == SimpleTokenKind::Continuation || kind == SimpleTokenKind::Newline;
}

constexpr bool is_keyword(SimpleTokenKind kind) {
  return kind >= SimpleTokenKind::And && kind <= SimpleTokenKind::Yield;
}

// The keyword kind of a word, or `Name` for any other word.
SimpleTokenKind keyword_or_name(std::string_view word);

// Whether `word` may prefix a string literal: one of b f r t u in either
// case, or r/R combined with b, f or t in either case and either order.
bool is_string_prefix(std::string_view word);

struct SimpleToken {
  SimpleTokenKind kind = SimpleTokenKind::EndOfFile;
  TextRange range;

  // The source text of the token.
  std::string_view text(std::string_view source) const { return range.slice(source); }

  // Debug text: `SimpleToken { kind: Name, range: 0..3 }`.
  void debug(std::string& out) const;
  std::string to_debug_string() const;

  friend bool operator==(const SimpleToken&, const SimpleToken&) = default;
};

// Debug text of an optional token: `None` or `Some(SimpleToken { ... })`.
std::string debug_text(const std::optional<SimpleToken>& token);

}  // namespace vesk::python_trivia
