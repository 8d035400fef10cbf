// Runs of operator characters read backwards.
//
// The backward tokenizer must cut a run exactly as a forward pass over the
// run does. The reference here is that definition taken literally: for each
// token, lex the whole run that ends at the back offset forwards and take the
// last token (a `!` that starts no `!=` makes it `Other` and the rest bogus;
// a character that no longer operator ends with is a token on its own). It
// is compared with the tokenizer on every short run over the operator
// characters, and on runs of a million characters, which must come out as
// the forward pass reversed (checked as counts and spot tokens, since the
// reference is quadratic).
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "python_trivia/tokenizer.hpp"

namespace vesk::python_trivia {
namespace {

constexpr std::string_view kOperatorChars = "!%&*+-./:<=>@^|~";

bool ends_no_longer_operator(char c) { return std::string_view("%&+-:^|~").find(c) != std::string_view::npos; }

// The reference reading of a text made only of operator characters.
std::vector<SimpleToken> reference_backward(std::string_view text) {
  std::vector<SimpleToken> out;
  auto back = static_cast<uint32_t>(text.size());
  while (back > 0) {
    if (ends_no_longer_operator(text[back - 1])) {
      SimpleTokenizer single(text, TextRange(TextSize(back - 1), TextSize(back)));
      out.push_back(*single.next_token());
      --back;
      continue;
    }
    SimpleTokenizer forward(text, TextRange(TextSize(0), TextSize(back)));
    std::optional<SimpleToken> last;
    while (std::optional<SimpleToken> token = forward.next_token()) {
      last = token;
    }
    if (forward.is_bogus()) {
      out.push_back({SimpleTokenKind::Other, TextRange(TextSize(back - 1), TextSize(back))});
      if (back > 1) {
        out.push_back({SimpleTokenKind::Bogus, TextRange(TextSize(0), TextSize(back - 1))});
      }
      break;
    }
    out.push_back(*last);
    back = last->range.start().raw;
  }
  return out;
}

std::vector<SimpleToken> read_backward(std::string_view text) {
  BackwardsTokenizer tokenizer = BackwardsTokenizer::up_to(TextSize::of(text), text, {});
  std::vector<SimpleToken> out;
  while (std::optional<SimpleToken> token = tokenizer.next_token()) {
    out.push_back(*token);
  }
  return out;
}

bool same_tokens(const std::vector<SimpleToken>& a, const std::vector<SimpleToken>& b) {
  if (a.size() != b.size()) {
    return false;
  }
  for (size_t i = 0; i < a.size(); ++i) {
    if (a[i].kind != b[i].kind || a[i].range != b[i].range) {
      return false;
    }
  }
  return true;
}

// Every text of `length` characters over `alphabet`, in turn.
template <typename Visit>
void each_text(std::string_view alphabet, size_t length, Visit visit) {
  std::vector<size_t> digits(length, 0);
  std::string text(length, alphabet[0]);
  while (true) {
    visit(std::string_view(text));
    size_t i = 0;
    while (i < length && ++digits[i] == alphabet.size()) {
      digits[i] = 0;
      text[i] = alphabet[0];
      ++i;
    }
    if (i == length) {
      return;
    }
    text[i] = alphabet[digits[i]];
  }
}

TEST(PythonTriviaOperatorRun, EveryShortRunMatchesTheForwardDefinition) {
  size_t texts = 0;
  size_t mismatches = 0;
  const auto check = [&](std::string_view text) {
    ++texts;
    if (!same_tokens(read_backward(text), reference_backward(text)) && ++mismatches <= 10) {
      ADD_FAILURE() << "run `" << text << "`";
    }
  };
  for (size_t length = 1; length <= 4; ++length) {
    each_text(kOperatorChars, length, check);
  }
  // Longer runs over the characters that build long operators, with `+` as
  // a cut point and `!` for the runs that cannot be read.
  for (size_t length = 5; length <= 7; ++length) {
    each_text("*=->.!<+", length, check);
  }
  EXPECT_EQ(mismatches, 0u);
  EXPECT_GT(texts, 2'000'000u);
}

TEST(PythonTriviaOperatorRun, ComparedWithinText) {
  // The run ends at the range start, at names and at blanks; a comment
  // before it resets nothing it needs.
  struct Case {
    std::string_view source;
    std::vector<TextRange> comments;
    std::string_view expected;
  };
  const Case cases[] = {
      {"a ***b", {}, "Name 5..6, Star 4..5, DoubleStar 2..4, Whitespace 1..2, Name 0..1"},
      {"a->>=b", {}, "Name 5..6, GreaterEqual 3..5, RArrow 1..3, Name 0..1"},
      {"a->>>=b", {}, "Name 6..7, RightShiftEqual 3..6, RArrow 1..3, Name 0..1"},
      {"#c\n....=", {TextRange(TextSize(0), TextSize(2))},
       "Equals 7..8, Dot 6..7, Ellipsis 3..6, Newline 2..3, Comment 0..2"},
      {"x!==**=", {}, "DoubleStarEqual 4..7, Equals 3..4, NotEqual 1..3, Name 0..1"},
  };
  for (const Case& c : cases) {
    BackwardsTokenizer tokenizer = BackwardsTokenizer::up_to(TextSize::of(c.source), c.source, c.comments);
    std::string out;
    while (std::optional<SimpleToken> token = tokenizer.next_token()) {
      if (!out.empty()) out += ", ";
      out += simple_token_kind_name(token->kind);
      out += ' ';
      token->range.debug(out);
    }
    EXPECT_EQ(out, c.expected) << c.source;
  }
}

// A million-character run read backwards gives the forward tokens in
// reverse. Re-reading the run per token would take about 10^12 steps here.
TEST(PythonTriviaOperatorRun, MillionCharacterRunsAreLinear) {
  const std::string_view patterns[] = {"*", "=", ".", "->", "+*", "<<=", "**=", "-", "//"};
  constexpr size_t kLength = 1'000'000;
  for (const std::string_view pattern : patterns) {
    std::string text = "a ";
    while (text.size() < kLength + 2) {
      text += pattern;
    }
    text += '=';  // an odd tail, so the last token is not the repeated one
    std::vector<SimpleToken> forward;
    SimpleTokenizer forward_tokenizer(text, TextRange(TextSize(0), TextSize::of(text)));
    while (std::optional<SimpleToken> token = forward_tokenizer.next_token()) {
      forward.push_back(*token);
    }
    std::vector<SimpleToken> backward = read_backward(text);
    std::reverse(backward.begin(), backward.end());
    EXPECT_TRUE(same_tokens(backward, forward)) << pattern << ": " << backward.size() << " tokens backward, "
                                                << forward.size() << " forward";
  }
}

}  // namespace
}  // namespace vesk::python_trivia
