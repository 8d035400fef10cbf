// Forward and backward tokenizers for the trivia between syntax nodes.
//
// The formatter knows where nodes are but not what lies between them:
// comments, line breaks, brackets, commas, keywords. These tokenizers read a
// short range of the source and assume it holds only such things. Anything
// else (a quote, a digit, a stray character) is one `Other` token, after
// which the tokenizer gives up: the next token is a single `Bogus` that runs
// to the end of the whole source (forwards) or from its very start
// (backwards), and then there are no more tokens.
//
// Both tokenizers are small values over the caller's text that decode one
// character at a time and allocate nothing. The backward one cannot tell a
// `#` in a string from a comment, so it is handed the source's comment
// ranges (sorted by start) and hands them out as it passes them, shrinking
// its view of the list from the back.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "python_trivia/simple_token.hpp"
#include "text_size/text_size.hpp"

namespace vesk::python_trivia {

class SimpleTokenizer {
 public:
  // A tokenizer over `range` of `source`. Both ends lie on character
  // boundaries and the range lies within the source (caller's precondition).
  SimpleTokenizer(std::string_view source, TextRange range);

  // A tokenizer from `offset` to the end of `source`.
  static SimpleTokenizer starts_at(TextSize offset, std::string_view source);

  // The next token, or none at the end of the range.
  std::optional<SimpleToken> next_token();

  // The offset where the next token starts.
  TextSize offset() const { return TextSize(offset_); }
  bool is_bogus() const { return bogus_; }

  // Skips tokens of the four trivia kinds; the first other token, or none.
  std::optional<SimpleToken> next_non_trivia_token();

 private:
  SimpleTokenKind lex_word();
  SimpleTokenKind lex_operator(char first);
  bool at_end() const { return cursor_ >= end_; }
  char peek(uint32_t ahead = 0) const { return cursor_ + ahead < end_ ? source_[cursor_ + ahead] : '\0'; }
  bool eat(char c);

  std::string_view source_;
  uint32_t offset_ = 0;
  uint32_t cursor_ = 0;
  uint32_t end_ = 0;
  bool bogus_ = false;
};

class BackwardsTokenizer {
 public:
  // A tokenizer over `range` of `source`, reading backwards from its end.
  // Of `comment_ranges` (all comments of the source, sorted by start) it
  // keeps those that start at or before the range's end.
  BackwardsTokenizer(std::string_view source, TextRange range, std::span<const TextRange> comment_ranges);

  // A tokenizer over [0, offset). A comment that starts exactly at `offset`
  // is kept and is the first token returned.
  static BackwardsTokenizer up_to(TextSize offset, std::string_view source,
                                  std::span<const TextRange> comment_ranges);

  // The token that ends at the back offset, or none at the start of the
  // range.
  std::optional<SimpleToken> next_token();

  // Skips tokens of the four trivia kinds; the first other token, or none.
  std::optional<SimpleToken> next_non_trivia_token();

  TextSize back_offset() const { return TextSize(back_); }
  bool is_bogus() const { return bogus_; }

 private:
  SimpleTokenKind lex_operator_run_end();
  uint32_t operator_token_length() const;

  std::string_view source_;
  std::span<const TextRange> comments_;
  uint32_t start_ = 0;
  uint32_t back_ = 0;
  uint32_t cursor_ = 0;
  bool bogus_ = false;
  // The operator run being read: its start and the back offset at which it
  // was measured (`run_end_` 0: none yet). Within it, the piece that holds
  // the back offset (see tokenizer.cpp): its start, its end when measured
  // and where its head ends. They let a run of n operator characters be
  // read in O(n) overall.
  uint32_t run_start_ = 0;
  uint32_t run_end_ = 0;
  uint32_t piece_start_ = 0;
  uint32_t piece_end_ = 0;
  uint32_t piece_head_end_ = 0;
};

// The first token at or after `offset` that is not trivia (a `Bogus` or
// `Other` token counts as non-trivia).
std::optional<SimpleToken> first_non_trivia_token(TextSize offset, std::string_view source);

// The first token in `range` that is neither trivia nor `)`. Callers ask
// only where one exists; when none does this is an internal failure
// ("Expected a token").
SimpleToken first_token_after_closing_parens(TextRange range, std::string_view source);

}  // namespace vesk::python_trivia
