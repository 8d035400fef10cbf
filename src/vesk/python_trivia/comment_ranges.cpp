// Comment ranges and parenthesised ranges in one pass over the tokens, and
// the indentation of own-line comments after a node.
#include "python_trivia/comment_ranges.hpp"

#include <optional>

#include "python_trivia/tokenizer.hpp"
#include "python_trivia/whitespace.hpp"
#include "source_file/byte_scan.hpp"

namespace vesk::python_trivia {

using python_parser::PythonToken;
using python_parser::PythonTokenKind;

// Collects comment ranges and directly parenthesised ranges in one walk over the tokens, then
// separately measures how far own-line comments after a node are indented. The walk relies on
// source order, since it keeps only the end of the last significant token and a stack of open
// parentheses. The indentation part works on the source text instead and re-tokenizes just the
// stretch after the node's line.
CommentRangesAndParentheses comment_ranges_from_tokens(std::span<const PythonToken> tokens) {
  CommentRangesAndParentheses out;
  // One entry per open parenthesis: the start of the first token inside it.
  std::vector<std::optional<TextSize>> open;
  // Comments and non-logical newlines leave this alone because their cases `continue` past the
  // update, so `(a # c` closed on the next line still ends at `a`.
  std::optional<TextSize> previous_end;
  for (const PythonToken& token : tokens) {
    switch (token.kind) {
      case PythonTokenKind::Comment:
        out.comment_ranges.push_back(token.range);
        continue;
      case PythonTokenKind::NonLogicalNewline:
        continue;
      case PythonTokenKind::Lpar:
        // A nested parenthesis is itself the first token of the outer pair, so the outer start
        // must be set before the new entry is pushed. For `((a))` at offset 0 the outer entry
        // becomes 1 and the inner one 2, giving the ranges 1..4 and 2..3.
        if (!open.empty() && !open.back()) {
          open.back() = token.range.start();
        }
        open.emplace_back();
        break;
      case PythonTokenKind::Rpar:
        if (!open.empty()) {
          const std::optional<TextSize> start = open.back();
          open.pop_back();
          // An entry without a start means that nothing significant stood between the parentheses.
          if (start && previous_end) {
            out.parenthesized.insert(TextRange(*start, *previous_end));
          }
        }
        break;
      default:
        if (!open.empty() && !open.back()) {
          open.back() = token.range.start();
        }
        break;
    }
    previous_end = token.range.end();
  }
  return out;
}

uint32_t line_end_trivia_offset(TextSize node_end, TextSize offset, std::string_view source) {
  size_t line_end = source_file::detail::find_line_break(source, node_end.to_size());
  if (line_end < source.size()) {
    // CR LF counts as one break, so the scan starts at the next line's first byte and not between
    // the two.
    line_end += (source[line_end] == '\r' && line_end + 1 < source.size() && source[line_end + 1] == '\n') ? 2 : 1;
  }
  const TextSize start = TextSize::from_size(line_end);
  // Also keeps the range built below from having its start after its end.
  if (offset <= start) {
    return 0;
  }
  std::optional<uint32_t> smallest;
  SimpleTokenizer tokenizer(source, TextRange(start, offset));
  while (std::optional<SimpleToken> token = tokenizer.next_token()) {
    if (token->kind != SimpleTokenKind::Comment) {
      continue;
    }
    if (const std::optional<std::string_view> indentation = indentation_at_offset(token->range.start(), source)) {
      const auto width = static_cast<uint32_t>(indentation->size());
      // Counts bytes, so a tab weighs the same as one space; of comments indented by 8 and 4 the
      // result is 4.
      if (!smallest || width < *smallest) {
        smallest = width;
      }
    }
  }
  // 0 can also mean that an own-line comment starts in the first column.
  return smallest.value_or(0);
}

uint32_t line_end_trivia_offset(python_ast::PythonNodeRef node, TextSize offset, std::string_view source) {
  return line_end_trivia_offset(node.range().end(), offset, source);
}

}  // namespace vesk::python_trivia
