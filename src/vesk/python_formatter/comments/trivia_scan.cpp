// Trivia scans with comment-run jumps; see trivia_scan.hpp.
//
// A run is found by walking forward from a comment while the gap to the
// next comment tokenizes as blanks, line breaks and continuations only; the
// result is stored for every comment of the walk, so each gap is tokenized
// once. A scan that meets a comment looks it up by bisection and resumes
// after its run (or stops, when the run reaches past the scan's end: the
// rest of the range is trivia).
#include "python_formatter/comments/trivia_scan.hpp"

#include <algorithm>

#include "support/internal_failure.hpp"

namespace vesk::python_formatter {

using python_trivia::SimpleTokenizer;

// Finds tokens in stretches of source while passing quickly over comments. The free functions
// build a short-lived TriviaScan for each question, and those scans share one TriviaIndex, whose
// run_last_ table keeps what earlier questions learned. The index stores views, so the source text
// and the comment ranges must outlive it, and the ranges must be sorted because they are searched
// by bisection. indentation_of and contains_line_break stand apart and read raw bytes without
// tokens.
TriviaIndex::TriviaIndex(std::string_view source, std::span<const TextRange> comments, WorkCounter* work)
    : source_(source), comments_(comments), work_(work), run_last_(comments.size(), 0) {}

// The start must match exactly. With comments at 4 and 20, offset 20 gives index 1, while offset
// 10 lands on the entry at 20 and gives none.
std::optional<uint32_t> TriviaIndex::comment_starting_at(TextSize start) const {
  const auto found = std::lower_bound(comments_.begin(), comments_.end(), start,
                                      [](const TextRange& range, TextSize offset) { return range.start() < offset; });
  if (found == comments_.end() || found->start() != start) return std::nullopt;
  return static_cast<uint32_t>(found - comments_.begin());
}

bool TriviaIndex::joined_to_next(uint32_t index) const {
  // The last comment has no successor, so its run ends with itself.
  if (index + 1 >= comments_.size()) return false;
  SimpleTokenizer tokenizer(source_, TextRange(comments_[index].end(), comments_[index + 1].start()));
  while (std::optional<SimpleToken> token = tokenizer.next_token()) {
    count_token();
    if (token->kind != SimpleTokenKind::Whitespace && token->kind != SimpleTokenKind::Newline &&
        token->kind != SimpleTokenKind::Continuation) {
      return false;
    }
  }
  return true;
}

TextSize TriviaIndex::run_end(uint32_t index) {
  // Suppose comments 0 to 2 are joined and 3 stands apart. Asking for 0 walks to 2 and stores 3,
  // the one-based form of index 2, for 0, 1 and 2.
  if (run_last_[index] == 0) {
    uint32_t last = index;
    while (run_last_[last] == 0 && joined_to_next(last)) ++last;
    // The walk can also stop at a comment whose run is already known; its stored end is then taken
    // over instead of being worked out again.
    const uint32_t found = run_last_[last] != 0 ? run_last_[last] - 1 : last;
    for (uint32_t i = index; i <= last; ++i) run_last_[i] = found + 1;
  }
  return comments_[run_last_[index] - 1].end();
}

TriviaScan::TriviaScan(TriviaIndex& index, TextRange range)
    : index_(&index), end_(range.end()), tokenizer_(index.source(), range) {}

TriviaScan TriviaScan::to_end(TriviaIndex& index, TextSize offset) {
  return TriviaScan(index, TextRange(offset, TextSize::of(index.source())));
}

// Moves the start but keeps end_, so a jump never widens the range of the scan.
void TriviaScan::restart(TextSize offset) { tokenizer_ = SimpleTokenizer(index_->source(), TextRange(offset, end_)); }

std::optional<SimpleToken> TriviaScan::next_token() {
  std::optional<SimpleToken> token = tokenizer_.next_token();
  if (token) index_->count_token();
  return token;
}

std::optional<SimpleToken> TriviaScan::next_non_trivia() {
  while (std::optional<SimpleToken> token = next_token()) {
    if (token->kind == SimpleTokenKind::Comment) {
      if (const std::optional<uint32_t> comment = index_->comment_starting_at(token->range.start())) {
        const TextSize run_end = index_->run_end(*comment);
        if (run_end >= end_) return std::nullopt;
        // For a run of one comment the tokenizer already stands at its end, so a restart is needed
        // only when the run goes further.
        if (run_end > token->range.end()) restart(run_end);
      }
      continue;
    }
    if (!python_trivia::is_trivia(token->kind)) return token;
  }
  return std::nullopt;
}

std::optional<SimpleToken> TriviaScan::next_after_closing_parens() {
  while (std::optional<SimpleToken> token = next_non_trivia()) {
    if (token->kind != SimpleTokenKind::RParen) return token;
  }
  return std::nullopt;
}

// For callers that know a token must be there, such as an operator between two operands; a range
// without one throws.
SimpleToken first_token_after_closing_parens(TriviaIndex& index, TextRange range) {
  TriviaScan scan(index, range);
  std::optional<SimpleToken> token = scan.next_after_closing_parens();
  if (!token) throw zarvo::support::InternalFailure("Expected a token");
  return *token;
}

// Unlike the function above, this one can return a `)` and reports an empty range as none.
std::optional<SimpleToken> first_non_trivia_in(TriviaIndex& index, TextRange range) {
  TriviaScan scan(index, range);
  return scan.next_non_trivia();
}

// Works on tokens, so a parenthesis written inside a comment is not counted.
bool range_has_token(TriviaIndex& index, TextRange range, SimpleTokenKind kind) {
  TriviaScan scan(index, range);
  while (std::optional<SimpleToken> token = scan.next_non_trivia()) {
    if (token->kind == kind) return true;
  }
  return false;
}

// Walks back from the offset to the line's start. For `x`, a line break, two spaces and `y`,
// offset 4 gives 2; offset 0 gives 0. A tab counts as one byte, not as a column width.
std::optional<uint32_t> indentation_of(TextSize offset, std::string_view source) {
  size_t i = offset.to_size();
  while (i > 0) {
    const char c = source[i - 1];
    if (c == '\n' || c == '\r') break;
    if (c != ' ' && c != '\t' && c != '\f') return std::nullopt;
    --i;
  }
  return static_cast<uint32_t>(offset.to_size() - i);
}

// Looks at raw text, so a break that ends a comment within the range counts too.
bool contains_line_break(std::string_view source, TextRange range) {
  const std::string_view text = range.slice(source);
  return text.find_first_of("\r\n") != std::string_view::npos;
}

}  // namespace vesk::python_formatter
