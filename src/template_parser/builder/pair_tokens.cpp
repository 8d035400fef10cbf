// Tokens, sub-tokens, comment collection and shape checks over grammar pairs.
//
// Spacing pairs may hold template comments and further spacing; the
// collection walks them with a small stack of sibling lists, so it never
// recurses.
#include "template_parser/builder/pair_tokens.hpp"

#include <fmt/format.h>

#include "template_parser/builder/text_rules.hpp"

namespace zarvo::template_parser {

namespace {

std::string rule_name(TemplateRule rule) { return std::string(template_rule_name(rule)); }

// A guard's error: over the pair in the text being parsed.
TemplateParseError local_pair_error(const TemplateParseContext& context, const GrammarPair& pair,
                                    std::string message) {
  // No offset is added, because the pair's positions already fit `context.text`. `pair_error`
  // differs: it shifts the range and reports it against the whole source.
  return span_error(context.text, pair.start(), pair.end(), std::move(message));
}

// Appends the template comments found in `pairs` and in spacing inside them.
BuildStatus walk_spacing_comments(GrammarPairList pairs, const TemplateParseContext& context,
                                  std::vector<Comment>& comments) {
  // Each entry holds the next pair and the end of one sibling list, with the innermost list at the
  // back. Finishing that list before returning to its parent keeps the comments in source order.
  std::vector<std::pair<GrammarPairList::Iterator, GrammarPairList::Iterator>> pending{{pairs.begin(), pairs.end()}};
  while (!pending.empty()) {
    auto& [at, end] = pending.back();
    if (at == end) {
      pending.pop_back();
      continue;
    }
    const GrammarPair pair = *at;
    // The step forward must come before the push below: `emplace_back` may reallocate the vector
    // and leave `at` dangling. It also makes the parent list resume after this pair. `pair` is a
    // copy, so it stays usable.
    ++at;
    // Pairs that are neither a comment nor `spacing` are passed over without an error.
    if (pair.rule() == TemplateRule::template_comment) {
      TEMPLATE_ASSIGN_OR_RETURN(Comment comment, comment_from_pair(pair, context));
      comments.push_back(std::move(comment));
    } else if (pair.rule() == TemplateRule::spacing) {
      const GrammarPairList inner = pair.children();
      pending.emplace_back(inner.begin(), inner.end());
    }
  }
  return build_ok();
}

}  // namespace

bool is_spacing(TemplateRule rule) {
  return rule == TemplateRule::spacing || rule == TemplateRule::spacing_with_whitespace;
}

// Positions stay relative to the text being parsed; `move_into_context` can shift them later.
Token token_from_pair(const GrammarPair& pair) {
  const LineColumn at = pair.start_line_column();
  return Token{TokenText(pair.text()), pair.start(), pair.end(), {at.line, at.column}};
}

namespace {

void shift_into_context(Token& token, const TemplateParseContext& context) {
  auto [line, column] = token.line_col();
  // Tests the line before `line_offset` is added; afterwards a first-line token could no longer be
  // recognised.
  if (line == 1) column = saturating_add(column, context.column_offset);
  token.set_positions(saturating_add(token.start_index(), context.base_offset),
                      saturating_add(token.end_index(), context.base_offset),
                      saturating_add(line, context.line_offset), column);
}

}  // namespace

TokenText text_in_source(std::string_view text, const TemplateParseContext& context) {
  const std::string_view source = context.source();
  // Addresses are compared as integers because the order of pointers into unrelated objects is
  // unspecified.
  const auto at = reinterpret_cast<uintptr_t>(text.data());
  const auto begin = reinterpret_cast<uintptr_t>(source.data());
  // The order of the tests keeps both subtractions from wrapping. In a source of 20 bytes, a text
  // of 5 bytes at offset 15 fits and becomes a view; one of 6 bytes there would be copied.
  const bool inside = at >= begin && at - begin <= source.size() && text.size() <= source.size() - (at - begin);
  return inside ? TokenText::view(text) : TokenText(text);
}

Token move_into_context(Token token, const TemplateParseContext& context) {
  shift_into_context(token, context);
  return token;
}

void move_by_origin(Token& token, const Token& origin) {
  auto [line, column] = token.line_col();
  const auto [origin_line, origin_column] = origin.line_col();
  if (line == 1) column = saturating_add(column, origin_column - 1);
  token.set_positions(saturating_add(token.start_index(), origin.start_index()),
                      saturating_add(token.end_index(), origin.start_index()),
                      saturating_add(line, origin_line - 1), column);
}

Token token_in_context(const GrammarPair& pair, const TemplateParseContext& context) {
  const GrammarPair::Span span = pair.span();
  const LineColumn at = span.at;
  // The top-level parse: its text is the source itself and no offsets
  // apply, so the pair's text is a view of the source as it stands.
  if (context.base_offset == 0 && context.line_offset == 0 && context.column_offset == 0 &&
      context.text.data() == context.source_text->data() && context.text.size() == context.source_text->size())
      [[likely]] {
    return Token{TokenText::view(span.text), span.start, span.end, {at.line, at.column}};
  }
  // Follows the same first-line rule as `shift_into_context`, again judged by the line before it
  // is shifted.
  const uint64_t column = at.line == 1 ? saturating_add(at.column, context.column_offset) : at.column;
  return Token{text_in_source(span.text, context), saturating_add(span.start, context.base_offset),
               saturating_add(span.end, context.base_offset), {saturating_add(at.line, context.line_offset), column}};
}

Token sub_token(const Token& token, uint64_t from, int64_t to) {
  const std::string_view content = token.content;
  // Adding 1 before negating avoids overflow for the lowest int64 value, which has no positive
  // counterpart. For -2 this gives 1 + 1 = 2.
  const uint64_t back = to < 0 ? static_cast<uint64_t>(-(to + 1)) + 1 : 0;
  // Must precede the next line, where a `back` larger than the content would wrap.
  if (to > 0 || back > content.size()) return token;
  const uint64_t cut_end = content.size() - back;
  // Refuses a cut that is reversed or would split a multi-byte character.
  if (from > cut_end || !is_char_boundary(content, from) || !is_char_boundary(content, cut_end)) return token;
  // Since `from` is at most `cut_end`, this one test rules out overflow in both sums below.
  if (token.start_index() > UINT64_MAX - cut_end) return token;
  auto [line, column] = token.line_col();
  // Walks over the skipped prefix, so a line break in it moves the sub-token to a later line.
  advance_line_column(content.substr(0, from), line, column);
  const std::string_view cut = content.substr(from, cut_end - from);
  // A piece of a viewing token can view the same source, but a piece of an owning token is copied
  // because that text may go away with its token. For 8 bytes starting at 10, a cut of 2 and -2
  // covers bytes 12 to 16.
  return Token{token.content.is_view() ? TokenText::view(cut) : TokenText(cut), token.start_index() + from,
               token.start_index() + cut_end, {line, column}};
}

TemplateParseError relative_span_error(const TemplateParseContext& context, uint64_t start, uint64_t end,
                                       std::string message) {
  return span_error(context.source(), saturating_add(start, context.base_offset),
                    saturating_add(end, context.base_offset), std::move(message));
}

TemplateParseError pair_error(const TemplateParseContext& context, const GrammarPair& pair, std::string message) {
  return relative_span_error(context, pair.start(), pair.end(), std::move(message));
}

TemplateParseError token_error(const TemplateParseContext& context, const Token& token, std::string message) {
  // Tokens passed here are already in document coordinates; adding `base_offset` would count it
  // twice.
  return span_error(context.source(), token.start_index(), token.end_index(), std::move(message));
}

BuildResult<Comment> comment_from_pair(const GrammarPair& pair, const TemplateParseContext& context) {
  Token token = token_in_context(pair, context);
  // Two bytes are cut from each side, so 4 is the least length and gives an empty value. With 3
  // bytes the cut would be invalid and `sub_token` would return the whole token as the value.
  if (token.content.size() < 4) {
    return pair_error(context, pair, fmt::format("Invalid comment: too short ({})", token.content));
  }
  // Has to be cut before `token` is moved into the result, as it reads the token's content.
  Token value = sub_token(token, 2, -2);
  return Comment{std::move(token), std::move(value)};
}

// True for spacing even when no comment is inside it, so plain white space is dropped along with
// comments. For an element only the first child decides.
bool holds_only_comments(const GrammarPair& pair) {
  return is_spacing(pair.rule()) || (pair.rule() == TemplateRule::template_element && pair.has_children() &&
                                     pair.children().front().rule() == TemplateRule::template_comment);
}

BuildStatus append_pair_comments(const GrammarPair& pair, const TemplateParseContext& context,
                                 std::vector<Comment>& comments) {
  if (is_spacing(pair.rule())) {
    // Most spacing is plain white space, with nothing inside to walk.
    if (pair.has_children()) return walk_spacing_comments(pair.children(), context, comments);
  } else if (holds_only_comments(pair)) {
    TEMPLATE_ASSIGN_OR_RETURN(Comment comment, comment_from_pair(pair.children().front(), context));
    comments.push_back(std::move(comment));
  }
  return build_ok();
}

BuildResult<std::vector<Comment>> collect_comments_only(GrammarPairList pairs, const TemplateParseContext& context) {
  std::vector<Comment> comments;
  // The first failing comment ends the collection, and the comments gathered so far are discarded
  // with the local list.
  for (const GrammarPair pair : pairs) TEMPLATE_RETURN_IF_ERROR(append_pair_comments(pair, context, comments));
  return comments;
}

BuildStatus collect_pair_comments(GrammarPairList pairs, const TemplateParseContext& context, PairsAndComments& out) {
  // `out.comments` is replaced while `out.kept` is only appended to, which is why `out` must start
  // empty. An error returns before any pair is kept.
  TEMPLATE_ASSIGN_OR_RETURN(out.comments, collect_comments_only(pairs, context));
  for (const GrammarPair pair : pairs) {
    if (!holds_only_comments(pair)) out.kept.push_back(pair);
  }
  return build_ok();
}

BuildStatus expect_rule(const GrammarPair& pair, TemplateRule rule, const TemplateParseContext& context) {
  if (pair.rule() == rule) return build_ok();
  return local_pair_error(context, pair, fmt::format("Expected {}, got {}", rule_name(rule), rule_name(pair.rule())));
}

// Passes on the first match. An empty `rules` list matches nothing, so it fails with "Expected one
// of []".
BuildStatus expect_one_of_rules(const GrammarPair& pair, std::span<const TemplateRule> rules,
                                const TemplateParseContext& context) {
  for (const TemplateRule rule : rules) {
    if (pair.rule() == rule) return build_ok();
  }
  std::string names;
  for (const TemplateRule rule : rules) {
    names += names.empty() ? "" : ", ";
    names += template_rule_name(rule);
  }
  return local_pair_error(context, pair, fmt::format("Expected one of [{}], got {}", names, rule_name(pair.rule())));
}

BuildResult<GrammarPair> expect_child_rule(const GrammarPair& pair, TemplateRule rule,
                                           const TemplateParseContext& context) {
  // Guards the `front()` call below, which needs at least one child.
  if (!pair.has_children()) {
    return local_pair_error(context, pair,
                            fmt::format("pair {} should contain a pair {}", rule_name(pair.rule()), rule_name(rule)));
  }
  // Only the first child is checked; further children are neither examined nor reported.
  const GrammarPair child = pair.children().front();
  TEMPLATE_RETURN_IF_ERROR(expect_rule(child, rule, context));
  return child;
}

}  // namespace zarvo::template_parser
