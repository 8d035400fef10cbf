// Pair utilities of the template builder: tokens made from grammar pairs,
// sub-tokens, template comments separated from the other pairs, the
// grammar-shape checks, and the error over a pair's range.
//
// A pair's token has the pair's text, its offsets, and the line and column
// of its start by the token rule (only "\n" ends a line; columns count
// characters), moved into document coordinates by the context.
//
// The shape checks (`expect_*`) are guards: a parse result of the grammar
// never fails them. Their errors are located in the text being parsed, not
// in the whole document.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "template_parser/builder/parse_context.hpp"
#include "template_parser/builder/template_parse_error.hpp"
#include "template_parser/grammar/template_grammar.hpp"

namespace zarvo::template_parser {

// A pair's token owns its text; one in context views it in the parse's
// source (which the parsed tree keeps alive), as does a sub-token of a
// viewing token.
Token token_from_pair(const GrammarPair& pair);
Token token_in_context(const GrammarPair& pair, const TemplateParseContext& context);
// A view of `text` when it lies in the parse's source, else a copy.
TokenText text_in_source(std::string_view text, const TemplateParseContext& context);
// A token of the text being parsed moved into document coordinates.
Token move_into_context(Token token, const TemplateParseContext& context);
// A token relative to the text of `origin` (a token in document coordinates)
// moved into document coordinates: offsets plus the origin's start, the line
// plus the origin's line minus 1, and the column plus the origin's column
// minus 1 on the text's first line only.
void move_by_origin(Token& token, const Token& origin);

// The bytes [from, length + to) of the token (to <= 0 counts from the end),
// with line and column walked from the token's own. An invalid cut gives the
// token unchanged.
Token sub_token(const Token& token, uint64_t from, int64_t to);

// An error over [start, end) of the text being parsed, moved by
// `base_offset` (saturating) and checked against the whole source.
TemplateParseError relative_span_error(const TemplateParseContext& context, uint64_t start, uint64_t end,
                                       std::string message);
TemplateParseError pair_error(const TemplateParseContext& context, const GrammarPair& pair, std::string message);
// White space between a tag's parts (with or without a line break).
bool is_spacing(TemplateRule rule);

// An error over a token's range (document coordinates) of the whole source.
TemplateParseError token_error(const TemplateParseContext& context, const Token& token, std::string message);

BuildResult<Comment> comment_from_pair(const GrammarPair& pair, const TemplateParseContext& context);

// The pairs of one tag or expression that are not comments: its name or
// value, then its attributes. Most tags have a few, kept in place; a list
// is allocated only past that. Filled where it lives (it is neither copied
// nor moved); reads as a contiguous range (`std::span`).
class KeptPairs {
 public:
  KeptPairs() = default;
  KeptPairs(const KeptPairs&) = delete;
  KeptPairs& operator=(const KeptPairs&) = delete;

  void push_back(const GrammarPair& pair) {
    if (size_ < kInPlace) {
      in_place_[size_++] = pair;
      return;
    }
    if (size_ == kInPlace) overflow_.assign(in_place_, in_place_ + kInPlace);
    overflow_.push_back(pair);
    ++size_;
  }
  const GrammarPair* data() const { return size_ <= kInPlace ? in_place_ : overflow_.data(); }
  size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  const GrammarPair* begin() const { return data(); }
  const GrammarPair* end() const { return data() + size_; }
  const GrammarPair& front() const { return data()[0]; }
  const GrammarPair& operator[](size_t index) const { return data()[index]; }

 private:
  static constexpr size_t kInPlace = 8;
  GrammarPair in_place_[kInPlace] = {GrammarPair(nullptr, 0), GrammarPair(nullptr, 0), GrammarPair(nullptr, 0),
                                     GrammarPair(nullptr, 0), GrammarPair(nullptr, 0), GrammarPair(nullptr, 0),
                                     GrammarPair(nullptr, 0), GrammarPair(nullptr, 0)};
  std::vector<GrammarPair> overflow_;
  size_t size_ = 0;
};

struct PairsAndComments {
  KeptPairs kept;
  std::vector<Comment> comments;
};

// Template comments (standing alone as elements, or inside spacing) become
// comments in source order; spacing is dropped; every other pair is kept.
// Fills `out`, which starts empty.
BuildStatus collect_pair_comments(GrammarPairList pairs, const TemplateParseContext& context, PairsAndComments& out);

// The same comments alone, for a caller that walks the kept pairs itself
// (skipping those for which `holds_only_comments` is true).
BuildResult<std::vector<Comment>> collect_comments_only(GrammarPairList pairs, const TemplateParseContext& context);
// The comments of one pair for which `holds_only_comments` is true (none
// for any other pair), appended to `comments`.
BuildStatus append_pair_comments(const GrammarPair& pair, const TemplateParseContext& context,
                                 std::vector<Comment>& comments);
bool holds_only_comments(const GrammarPair& pair);

BuildStatus expect_rule(const GrammarPair& pair, TemplateRule rule, const TemplateParseContext& context);
BuildStatus expect_one_of_rules(const GrammarPair& pair, std::span<const TemplateRule> rules,
                                const TemplateParseContext& context);
// The first inner pair, which must have `rule`.
BuildResult<GrammarPair> expect_child_rule(const GrammarPair& pair, TemplateRule rule,
                                           const TemplateParseContext& context);

}  // namespace zarvo::template_parser
