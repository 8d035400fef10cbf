// Opening parentheses between the sequence's start and its first element
// against closing ones between that element and the first comma: fewer
// closing than opening means the sequence owns a pair.
#include "python_formatter/pattern/sequence_brackets.hpp"

namespace vesk::python_formatter {

SequenceBrackets sequence_pattern_parentheses(TriviaIndex& trivia, const python_ast::PatternMatchSequence& sequence) {
  const TextSize start = sequence.range.start();
  if (!sequence.patterns.empty() && sequence.patterns.front().range().start() == start) {
    return SequenceBrackets::Unbracketed;
  }
  const char opening = start.to_size() < trivia.source().size() ? trivia.source()[start.to_size()] : '\0';
  if (opening == '[') return SequenceBrackets::SquareBrackets;
  if (opening != '(') return SequenceBrackets::Unbracketed;
  if (sequence.patterns.empty()) return SequenceBrackets::ParenthesesPair;

  const TextRange first = sequence.patterns.front().range();
  uint32_t opened = 0;
  TriviaScan before(trivia, TextRange(start, first.start()));
  while (std::optional<SimpleToken> token = before.next_non_trivia()) {
    if (token->kind == SimpleTokenKind::LParen) ++opened;
  }
  uint32_t closed = 0;
  TriviaScan after = TriviaScan::to_end(trivia, first.end());
  while (std::optional<SimpleToken> token = after.next_non_trivia()) {
    if (token->kind == SimpleTokenKind::Comma) break;
    if (token->kind == SimpleTokenKind::RParen) ++closed;
  }
  return closed < opened ? SequenceBrackets::ParenthesesPair : SequenceBrackets::Unbracketed;
}

}  // namespace vesk::python_formatter
