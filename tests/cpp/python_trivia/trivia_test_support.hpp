// Helpers that render trivia-tokenizer runs as short texts tests compare:
// "Kind start..end" per token, joined by ", ".
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "python_trivia/tokenizer.hpp"

namespace vesk::python_trivia::testing {

inline TextRange range(uint32_t start, uint32_t end) { return TextRange(TextSize(start), TextSize(end)); }

inline void append_token(std::string& out, const SimpleToken& token) {
  if (!out.empty()) {
    out += ", ";
  }
  out += simple_token_kind_name(token.kind);
  out += ' ';
  token.range.debug(out);
}

// Every token of a forward pass over `range` of `source` (the whole source
// when no range is given). Stops after 1000 tokens.
inline std::string forward(std::string_view source, TextRange range) {
  SimpleTokenizer tokenizer(source, range);
  std::string out;
  for (int i = 0; i < 1000; ++i) {
    const std::optional<SimpleToken> token = tokenizer.next_token();
    if (!token) {
      break;
    }
    append_token(out, *token);
  }
  return out;
}
inline std::string forward(std::string_view source) {
  return forward(source, TextRange(TextSize(0), TextSize::of(source)));
}

// Every token of a backward pass from `offset` (the end of the source when
// none is given), in the order the tokenizer returns them.
inline std::string backward(std::string_view source, std::span<const TextRange> comments, TextSize offset) {
  BackwardsTokenizer tokenizer = BackwardsTokenizer::up_to(offset, source, comments);
  std::string out;
  for (int i = 0; i < 1000; ++i) {
    const std::optional<SimpleToken> token = tokenizer.next_token();
    if (!token) {
      break;
    }
    append_token(out, *token);
  }
  return out;
}
inline std::string backward(std::string_view source, std::span<const TextRange> comments = {}) {
  return backward(source, comments, TextSize::of(source));
}

}  // namespace vesk::python_trivia::testing
