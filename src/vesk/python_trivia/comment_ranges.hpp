// What the formatter collects from the token list before it starts: the
// ranges of all comments and the ranges that parentheses enclose directly;
// and the indentation of own-line comments after a node.
//
// `comment_ranges_from_tokens` is one linear pass with a stack of open
// parentheses. For each matched `(` `)` pair it records the range from the
// first token inside to the last token inside, comments and non-logical
// newlines left out; `()` records nothing, `((a))` records both `(a)` and
// `a`. Square brackets and braces are ordinary tokens here, and an
// unmatched `)` is ignored.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <vector>

#include "python_ast/node_kind.hpp"
#include "python_parser/token.hpp"
#include "text_size/text_size.hpp"

namespace vesk::python_trivia {

// A set of ranges, each the text directly inside one pair of parentheses.
class ParenthesizedRangeSet {
 public:
  void insert(TextRange range) { keys_.insert(key(range)); }
  bool contains(TextRange range) const { return keys_.contains(key(range)); }
  size_t size() const { return keys_.size(); }
  bool empty() const { return keys_.empty(); }

 private:
  static uint64_t key(TextRange range) { return (uint64_t{range.start().raw} << 32) | range.end().raw; }
  std::unordered_set<uint64_t> keys_;
};

inline bool text_range_set_contains(const ParenthesizedRangeSet& set, TextRange range) { return set.contains(range); }

struct CommentRangesAndParentheses {
  // One range per `Comment` token, in source order.
  std::vector<TextRange> comment_ranges;
  ParenthesizedRangeSet parenthesized;
};

CommentRangesAndParentheses comment_ranges_from_tokens(std::span<const python_parser::PythonToken> tokens);

// The smallest indentation (in bytes) of a comment that stands alone on its
// line between the end of the line holding `node_end` and `offset`, or 0
// when there is none. `offset` is not before that line end.
uint32_t line_end_trivia_offset(TextSize node_end, TextSize offset, std::string_view source);
uint32_t line_end_trivia_offset(python_ast::PythonNodeRef node, TextSize offset, std::string_view source);

}  // namespace vesk::python_trivia
