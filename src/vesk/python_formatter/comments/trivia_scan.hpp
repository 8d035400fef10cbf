// Trivia scans that stay linear in a run of comments.
//
// Placement asks, for every comment, questions like "what is the first
// token after this node that is not trivia?". Between a node and the next
// one there may be a long run of comment lines, and every comment of that
// run asks again, so a plain scan would read the whole run once per comment.
// `TriviaIndex` knows the sorted comment ranges of the source and, lazily,
// where each run of comments ends (a run: comments separated only by
// blanks, line breaks and continuations). `TriviaScan::next_non_trivia`
// jumps from the first comment of such a run to the end of its last
// comment in one step, so each question costs the tokens around the run,
// not the run. Every gap between two comments is inspected at most once
// per index.
//
// The scans read tokens with `SimpleTokenizer`; each token read counts one
// step in the optional `WorkCounter`.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "python_formatter/context.hpp"
#include "python_trivia/simple_token.hpp"
#include "python_trivia/tokenizer.hpp"
#include "text_size/text_size.hpp"

namespace vesk::python_formatter {

using python_trivia::SimpleToken;
using python_trivia::SimpleTokenKind;

class TriviaIndex {
 public:
  TriviaIndex(std::string_view source, std::span<const TextRange> comments, WorkCounter* work);

  std::string_view source() const { return source_; }
  std::span<const TextRange> comments() const { return comments_; }
  WorkCounter* work() const { return work_; }

  // The index of the comment that starts exactly at `start`, if any.
  std::optional<uint32_t> comment_starting_at(TextSize start) const;
  // The end of the last comment of the run that comment `index` belongs to
  // (from `index` onwards).
  TextSize run_end(uint32_t index);

  void count_token() const {
    if (work_ != nullptr) ++work_->trivia_tokens;
  }

 private:
  // Whether only blanks, line breaks and continuations separate comment
  // `index` from the next one.
  bool joined_to_next(uint32_t index) const;

  std::string_view source_;
  std::span<const TextRange> comments_;
  WorkCounter* work_;
  // One-based index of the last comment of each comment's run; 0 unknown.
  std::vector<uint32_t> run_last_;
};

// A forward scan over a range of the source.
class TriviaScan {
 public:
  TriviaScan(TriviaIndex& index, TextRange range);
  // From `offset` to the end of the source.
  static TriviaScan to_end(TriviaIndex& index, TextSize offset);

  // The next token, trivia included; none at the end of the range.
  std::optional<SimpleToken> next_token();
  // The next token that is not trivia; comment runs are passed in one step.
  std::optional<SimpleToken> next_non_trivia();
  // The next token that is neither trivia nor `)`.
  std::optional<SimpleToken> next_after_closing_parens();

 private:
  void restart(TextSize offset);

  TriviaIndex* index_;
  TextSize end_;
  python_trivia::SimpleTokenizer tokenizer_;
};

// The first token in `range` that is neither trivia nor `)`; an internal
// failure ("Expected a token") when the range holds none.
SimpleToken first_token_after_closing_parens(TriviaIndex& index, TextRange range);

// The first non-trivia token in `range`, if any.
std::optional<SimpleToken> first_non_trivia_in(TriviaIndex& index, TextRange range);

// Whether a token of `kind` stands in `range` (trivia passed in runs).
bool range_has_token(TriviaIndex& index, TextRange range, SimpleTokenKind kind);

// The length in bytes of the blanks before `offset` on its line when only
// spaces, tabs and form feeds stand there; none otherwise.
std::optional<uint32_t> indentation_of(TextSize offset, std::string_view source);

// Whether the range holds a line feed or a carriage return.
bool contains_line_break(std::string_view source, TextRange range);

}  // namespace vesk::python_formatter
