// Token-range bisection and the parentheses around an expression.
//
// `parenthesized_range` walks outwards from the expression in lock step: the
// next significant token after it must be `)` and the previous one before it
// `(`; each such pair widens the answer, and the first mismatch stops.
#include "python_trivia/token_queries.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <utility>

#include "support/internal_failure.hpp"

namespace vesk::python_trivia {

namespace {

using python_parser::PythonToken;
using python_parser::PythonTokenFlags;
using python_parser::PythonTokenKind;
using F = PythonTokenFlags;

// The order matters to `token_debug_text`: it skips a name whose bits were all written by earlier
// names, so a mask that combines several flags has to follow them.
constexpr std::array<std::pair<uint16_t, std::string_view>, 11> kFlagNames = {{
    {F::DOUBLE_QUOTES, "DOUBLE_QUOTES"},
    {F::TRIPLE_QUOTED_STRING, "TRIPLE_QUOTED_STRING"},
    {F::UNICODE_STRING, "UNICODE_STRING"},
    {F::BYTE_STRING, "BYTE_STRING"},
    {F::F_STRING, "F_STRING"},
    {F::T_STRING, "T_STRING"},
    {F::RAW_STRING_LOWERCASE, "RAW_STRING_LOWERCASE"},
    {F::RAW_STRING_UPPERCASE, "RAW_STRING_UPPERCASE"},
    {F::UNCLOSED_STRING, "UNCLOSED_STRING"},
    {F::NON_ASCII_NAME, "NON_ASCII_NAME"},
    {F::RAW_STRING, "RAW_STRING"},
}};

[[noreturn]] void inside_token(TextSize offset, const PythonToken& token) {
  throw zarvo::support::InternalFailure(
      fmt::format("Offset {} is inside token `{}`", offset.raw, token_debug_text(token)));
}

// Only these kinds are stepped over in the search for parentheses; any other token between the
// expression and a parenthesis ends it.
bool is_skipped(PythonTokenKind kind) {
  return kind == PythonTokenKind::Comment || kind == PythonTokenKind::NonLogicalNewline;
}

}  // namespace

std::string token_debug_text(const PythonToken& token) {
  std::string out(python_parser::token_kind_name(token.kind));
  out += ' ';
  token.range.debug(out);
  if (!token.flags.is_empty()) {
    out += " (flags = ";
    uint16_t written = 0;
    bool first = true;
    for (const auto& [bits, name] : kFlagNames) {
      if (token.flags.contains(bits) && (written & bits) != bits) {
        if (!first) {
          out += " | ";
        }
        out += name;
        first = false;
        written = static_cast<uint16_t>(written | bits);
      }
    }
    out += ')';
  }
  return out;
}

TokenView tokens_in_range(TokenView tokens, TextRange range) {
  // Finds the first token that ends after the range starts. It may still begin before that start,
  // which the next check rejects.
  const auto first = std::partition_point(tokens.begin(), tokens.end(),
                                          [&](const PythonToken& t) { return t.range.end() <= range.start(); });
  if (first != tokens.end() && first->range.start() < range.start()) {
    inside_token(range.start(), *first);
  }
  const auto last = std::partition_point(first, tokens.end(),
                                         [&](const PythonToken& t) { return t.range.start() < range.end(); });
  // The comparison with `first` keeps an empty result from stepping back to a token before the
  // range. For the range 4..6, a last token 5..7 starts inside but ends outside and throws.
  if (last != first && std::prev(last)->range.end() > range.end()) {
    inside_token(range.end(), *std::prev(last));
  }
  return tokens.subspan(static_cast<size_t>(first - tokens.begin()), static_cast<size_t>(last - first));
}

std::optional<TextRange> parenthesized_range(TextRange expression, python_ast::PythonNodeRef parent, TokenView tokens) {
  TokenView after;
  if (!parent.is_none()) {
    TextSize end = parent.range().end();
    // In `f((a))` the argument list is 1..6 and `a` is 3..4. The end becomes 5, so only the `)` at
    // 4..5 is seen and the result is 2..5, not 1..6. The zero test keeps the subtraction from
    // going below zero.
    if (parent.kind == python_ast::PythonNodeKind::Arguments && end.raw > 0) {
      end -= TextSize(1);
    }
    // An expression that ends where its argument list ends would otherwise give a range whose end
    // precedes its start; with the end moved back, the range is empty and no `)` is found.
    if (end < expression.end()) {
      end = expression.end();
    }
    after = tokens_in_range(tokens, TextRange(expression.end(), end));
  } else if (!tokens.empty() && tokens.back().range.end() >= expression.end()) {
    after = tokens_in_range(tokens, TextRange(expression.end(), tokens.back().range.end()));
  }
  // This side reaches back to the start of the text whatever the parent; limiting the right side
  // is enough, because a pair needs both.
  const TokenView before = tokens_in_range(tokens, TextRange(TextSize(0), expression.start()));

  std::optional<TextRange> result;
  size_t next_after = 0;
  // One past the next candidate, since this side is read from its end; 0 means it is used up.
  size_t next_before = before.size();
  while (true) {
    while (next_after < after.size() && is_skipped(after[next_after].kind)) {
      ++next_after;
    }
    if (next_after == after.size() || after[next_after].kind != PythonTokenKind::Rpar) {
      break;
    }
    while (next_before > 0 && is_skipped(before[next_before - 1].kind)) {
      --next_before;
    }
    // For `b` in `(a, b)` the `)` fits but the token before is a comma, so there is no result.
    if (next_before == 0 || before[next_before - 1].kind != PythonTokenKind::Lpar) {
      break;
    }
    // Each pair replaces the narrower one before it: for `a` in `((a))` the result is first 1..4,
    // then 0..5.
    result = TextRange(before[next_before - 1].range.start(), after[next_after].range.end());
    ++next_after;
    --next_before;
  }
  return result;
}

std::optional<TextRange> parenthesized_range(const python_ast::PythonExpr& expression, python_ast::PythonNodeRef parent,
                                             TokenView tokens) {
  return parenthesized_range(expression.range(), parent, tokens);
}

}  // namespace vesk::python_trivia
