// The 107 Python token kinds, their two texts and the token classes.
//
// The numbering is fixed and other components store it: the non-operator
// kinds first (0..17), then operators and delimiters (18..66), the hard
// keywords in alphabetical order (67..101), the soft keywords (102..105) and
// `Unknown` (106). Every kind has a name (shown wherever a kind is printed
// for diagnosis) and a display text (quoted by syntax-error messages). The
// token classes are 128-bit sets over the kind numbers so that a membership
// test is one shift and one mask.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string_view>

namespace vesk::python_parser {

enum class PythonTokenKind : uint8_t {
  // Non-operator kinds.
  Name,
  Int,
  Float,
  Complex,
  String,
  FStringStart,
  FStringMiddle,
  FStringEnd,
  TStringStart,
  TStringMiddle,
  TStringEnd,
  IpyEscapeCommand,
  Comment,
  Newline,
  NonLogicalNewline,
  Indent,
  Dedent,
  EndOfFile,
  // Operators and delimiters.
  Question,
  Exclamation,
  Lpar,
  Rpar,
  Lsqb,
  Rsqb,
  Colon,
  Comma,
  Semi,
  Plus,
  Minus,
  Star,
  Slash,
  Vbar,
  Amper,
  Less,
  Greater,
  Equal,
  Dot,
  Percent,
  Lbrace,
  Rbrace,
  EqEqual,
  NotEqual,
  LessEqual,
  GreaterEqual,
  Tilde,
  CircumFlex,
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
  At,
  AtEqual,
  Rarrow,
  Ellipsis,
  // Hard keywords, alphabetical ignoring case.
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
  False,
  Finally,
  For,
  From,
  Global,
  If,
  Import,
  In,
  Is,
  Lambda,
  None,
  Nonlocal,
  Not,
  Or,
  Pass,
  Raise,
  Return,
  True,
  Try,
  While,
  With,
  Yield,
  // Soft keywords.
  Case,
  Lazy,
  Match,
  Type,
  // A character or construct the lexer cannot classify.
  Unknown,
};

inline constexpr unsigned kPythonTokenKindCount = 107;

constexpr uint8_t to_underlying(PythonTokenKind kind) { return static_cast<uint8_t>(kind); }

// The kind's name as written in the enumeration ("Lpar", "CircumFlex").
std::string_view token_kind_name(PythonTokenKind kind);

// The kind's display text for messages: the source text in backticks for
// operators and keywords ("`(`", "`None`"), a word for the others ("name",
// "end of file").
std::string_view token_kind_display(PythonTokenKind kind);

// The source text of an operator or keyword kind ("(", "**=", "None"); empty
// for the other kinds.
std::string_view token_kind_source_text(PythonTokenKind kind);

// A fixed set of token kinds.
class TokenSet {
 public:
  constexpr TokenSet() = default;
  constexpr TokenSet(std::initializer_list<PythonTokenKind> kinds) {
    for (PythonTokenKind kind : kinds) {
      insert(kind);
    }
  }

  constexpr bool contains(PythonTokenKind kind) const {
    const unsigned bit = to_underlying(kind);
    return ((bit < 64 ? low_ >> bit : high_ >> (bit - 64)) & 1u) != 0;
  }
  constexpr TokenSet& insert(PythonTokenKind kind) {
    const unsigned bit = to_underlying(kind);
    if (bit < 64) {
      low_ |= uint64_t{1} << bit;
    } else {
      high_ |= uint64_t{1} << (bit - 64);
    }
    return *this;
  }
  constexpr TokenSet united(TokenSet other) const {
    TokenSet out;
    out.low_ = low_ | other.low_;
    out.high_ = high_ | other.high_;
    return out;
  }
  // All kinds from `first` to `last`, both included.
  static constexpr TokenSet span(PythonTokenKind first, PythonTokenKind last) {
    TokenSet out;
    for (unsigned bit = to_underlying(first); bit <= to_underlying(last); ++bit) {
      out.insert(static_cast<PythonTokenKind>(bit));
    }
    return out;
  }

  friend constexpr bool operator==(TokenSet, TokenSet) = default;

 private:
  uint64_t low_ = 0;
  uint64_t high_ = 0;
};

namespace token_sets {

using K = PythonTokenKind;

inline constexpr TokenSet kTrivia{K::Comment, K::NonLogicalNewline};
inline constexpr TokenSet kSoftKeyword{K::Case, K::Lazy, K::Match, K::Type};
inline constexpr TokenSet kKeyword = TokenSet::span(K::And, K::Type);
inline constexpr TokenSet kExpressionStart = TokenSet{
    K::Name,  K::Int,        K::Float, K::Complex,   K::String, K::FStringStart, K::TStringStart, K::IpyEscapeCommand,
    K::Lpar,  K::Lsqb,       K::Lbrace, K::Plus,     K::Minus,  K::Star,         K::DoubleStar,   K::Tilde,
    K::Ellipsis, K::Await,   K::False, K::Lambda,    K::None,   K::Not,          K::True,         K::Yield,
}.united(kSoftKeyword);
inline constexpr TokenSet kSimpleStatementStart = kExpressionStart.united(TokenSet{
    K::Assert, K::Break, K::Continue, K::Del, K::From, K::Global, K::Import, K::Nonlocal, K::Pass, K::Raise,
    K::Return});
inline constexpr TokenSet kCompoundStatementStart{K::At,  K::Async, K::Class, K::Def,  K::For,
                                                  K::If,  K::Try,   K::While, K::With, K::Match};
inline constexpr TokenSet kStatementStart = kSimpleStatementStart.united(kCompoundStatementStart);
// Consuming one of these leaves the end of the previous token unchanged.
inline constexpr TokenSet kRangeNeutral{K::Newline, K::Dedent, K::Semi};

}  // namespace token_sets

constexpr bool is_trivia(PythonTokenKind kind) { return token_sets::kTrivia.contains(kind); }
constexpr bool is_soft_keyword(PythonTokenKind kind) { return token_sets::kSoftKeyword.contains(kind); }
constexpr bool is_keyword(PythonTokenKind kind) { return token_sets::kKeyword.contains(kind); }
constexpr bool is_expression_start(PythonTokenKind kind) { return token_sets::kExpressionStart.contains(kind); }
constexpr bool is_simple_statement_start(PythonTokenKind kind) {
  return token_sets::kSimpleStatementStart.contains(kind);
}
constexpr bool is_compound_statement_start(PythonTokenKind kind) {
  return token_sets::kCompoundStatementStart.contains(kind);
}
constexpr bool is_statement_start(PythonTokenKind kind) { return token_sets::kStatementStart.contains(kind); }
constexpr bool is_range_neutral(PythonTokenKind kind) { return token_sets::kRangeNeutral.contains(kind); }

}  // namespace vesk::python_parser
