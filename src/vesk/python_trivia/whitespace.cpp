// Line counts, indentation and trimming: plain byte scans from an offset.
#include "python_trivia/whitespace.hpp"

#include "python_trivia/tokenizer.hpp"
#include "source_file/line_ranges.hpp"

namespace vesk::python_trivia {

std::string_view trim_leading_python_whitespace(std::string_view text) {
  size_t start = 0;
  while (start < text.size() && is_python_whitespace(text[start])) {
    ++start;
  }
  return text.substr(start);
}

std::string_view trim_trailing_python_whitespace(std::string_view text) {
  size_t end = text.size();
  while (end > 0 && is_python_whitespace(text[end - 1])) {
    --end;
  }
  return text.substr(0, end);
}

std::string_view trim_python_whitespace(std::string_view text) {
  return trim_trailing_python_whitespace(trim_leading_python_whitespace(text));
}

uint32_t lines_after(TextSize offset, std::string_view source) {
  uint32_t lines = 0;
  size_t i = offset.to_size();
  while (i < source.size()) {
    const char c = source[i];
    if (c == '\n') {
      ++lines;
    } else if (c == '\r') {
      ++lines;
      // A "\r\n" pair is one break, so its "\n" is stepped over here; "\r\n\n" gives 2, while
      // "\n\r" is two separate breaks and also gives 2.
      if (i + 1 < source.size() && source[i + 1] == '\n') {
        ++i;
      }
    } else if (!is_python_whitespace(c)) {
      break;
    }
    ++i;
  }
  return lines;
}

uint32_t lines_before(TextSize offset, std::string_view source) {
  uint32_t lines = 0;
  // An offset past the end is clamped to the text's length, which keeps source[i - 1] in range.
  size_t i = offset.to_size() < source.size() ? offset.to_size() : source.size();
  while (i > 0) {
    const char c = source[i - 1];
    if (c == '\n') {
      ++lines;
      // Read backwards, the "\n" of a pair comes first, so its "\r" is skipped here; only a lone
      // "\r" reaches the branch below.
      if (i >= 2 && source[i - 2] == '\r') {
        --i;
      }
    } else if (c == '\r') {
      ++lines;
    } else if (!is_python_whitespace(c)) {
      break;
    }
    --i;
  }
  return lines;
}

uint32_t lines_after_ignoring_trivia(TextSize offset, std::string_view source) {
  using K = SimpleTokenKind;
  SimpleTokenizer tokenizer = SimpleTokenizer::starts_at(offset, source);
  std::optional<SimpleToken> token;
  // The first token of another kind stops this loop, so a bracket or a `Bogus` token before the
  // line break makes the result 0.
  do {
    token = tokenizer.next_token();
  } while (token && (token->kind == K::Comment || token->kind == K::Whitespace || token->kind == K::Continuation));
  if (!token || token->kind != K::Newline) {
    return 0;
  }
  // This counts the break just read. For " # c\n\n  x" the loop below adds the second one, passes
  // the indentation and stops at x with 2.
  uint32_t lines = 1;
  while ((token = tokenizer.next_token())) {
    if (token->kind == K::Newline) {
      ++lines;
    } else if (token->kind != K::Whitespace) {
      break;
    }
  }
  return lines;
}

std::optional<std::string_view> indentation_at_offset(TextSize offset, std::string_view source) {
  // On the first line this start lies after a byte-order mark the offset has passed, so the mark
  // does not count as a character before the indentation. An offset inside a character or past the
  // end is an internal failure.
  const TextSize start = source_file::line_start(source, offset);
  const std::string_view indentation = TextRange(start, offset).slice(source);
  for (char c : indentation) {
    if (!is_python_whitespace(c)) {
      return std::nullopt;
    }
  }
  return indentation;
}

}  // namespace vesk::python_trivia
