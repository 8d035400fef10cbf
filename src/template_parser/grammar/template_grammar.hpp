// The template grammar's entry: `TemplateGrammar::parse` runs a start rule
// over a text and returns the rule matches (pairs) or a `GrammarError`.
//
// The two start rules are `template` (a whole template, or a template-valued
// attribute value parsed on its own) and `fill_data_pattern` (the `data`
// value of a `<c-fill>` tag); both end with EOI, so a success is exactly one
// top-level pair spanning the whole text. A failure carries the furthest
// attempt position, the rules expected and not expected there (sorted by
// id, without duplicates) and the message built from them; an expression
// nested more than 256 braces deep ends the parse with its own message.
//
// Pairs are kept in one flat list in document order, one entry per pair
// (rule, start and end offsets, index of the entry after its subtree): the
// entry is added when a recording rule begins and completed when it
// succeeds, so the children of a pair are the entries after its own up to
// that index and a reader steps over a whole subtree in one step. The list
// holds what its readers read: nothing inside an atomic rule or a
// lookahead, nothing inside an expression (`python_expr` is one pair over
// the expression's text, whatever it nests), and no `spacing` or
// `spacing_with_whitespace` pair of plain white space (one is kept only with
// the template comments it holds), so neither grows the list by a pair per
// byte. Pairs are views: they refer
// to the caller's text, which the caller keeps alive and unchanged as long
// as it uses the tree, and to the tree's entry list, which lives as long as
// the `GrammarTree` (moving the tree keeps them valid).
//
// Matching is linear in the text: forward searches for closing literals,
// byte loops for runs of text and names, and per-parse caches of failed
// scans keep every input linear (see grammar_matcher.hpp). Expectations
// (what a failure reports) are tracked only by a second pass over a text
// whose first, untracked pass failed. Pure function,
// no shared state: parses of different texts may run concurrently.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "template_parser/grammar/line_column_index.hpp"
#include "template_parser/grammar/template_rule.hpp"

namespace zarvo::template_parser {

// One entry of the flat pair list: the match [start, end) of `rule`, and
// `next`, the index of the first entry after the pair's subtree (its
// children are the entries between its own and `next`).
struct PairEntry {
  uint32_t start = 0;
  uint32_t end = 0;
  uint32_t next = 0;
  TemplateRule rule = TemplateRule::EOI;
};

namespace detail {
// What every pair of one tree shares: the text, the entries and the line
// index (built on the first line or column query, so the first query must
// not race with another on the same tree).
struct PairStore {
  std::string_view text;
  std::vector<PairEntry> entries;
  std::vector<uint32_t> body_sizes;  // see GrammarTree::body_sizes
  mutable std::optional<LineColumnIndex> index;  // in place: the store is one block already

  const LineColumnIndex& line_index() const {
    if (!index) [[unlikely]] make_index();
    return *index;
  }

 private:
  [[gnu::noinline, gnu::cold]] void make_index() const { index.emplace(text); }
};
}  // namespace detail

class GrammarPairList;

// One recorded match: rule, byte range [start, end) and children.
class GrammarPair {
 public:
  GrammarPair(const detail::PairStore* store, uint32_t open) : store_(store), open_(open) {}

  TemplateRule rule() const { return store_->entries[open_].rule; }
  uint32_t start() const { return store_->entries[open_].start; }
  uint32_t end() const { return store_->entries[open_].end; }
  std::string_view text() const { return store_->text.substr(start(), end() - start()); }
  // The pair's text, offsets and the line and column of its start, reading
  // its entry once (what a token is made of).
  struct Span {
    std::string_view text;
    uint32_t start;
    uint32_t end;
    LineColumn at;
  };
  Span span() const {
    const PairEntry& entry = store_->entries[open_];
    const uint32_t from = entry.start;
    const uint32_t to = entry.end;
    return {store_->text.substr(from, to - from), from, to, store_->line_index().line_column(from)};
  }
  // The pairs recorded inside this one, in document order.
  GrammarPairList children() const;
  bool has_children() const { return subtree_end() != open_ + 1; }
  // 1-based line and column (in characters) of start(), respectively end():
  // lines counted by "\n" only.
  LineColumn start_line_column() const { return store_->line_index().line_column(start()); }
  LineColumn end_line_column() const { return store_->line_index().line_column(end()); }
  // Index of the pair's entry in the tree's entry list.
  uint32_t entry_index() const { return open_; }

  friend bool operator==(const GrammarPair& a, const GrammarPair& b) {
    return a.store_ == b.store_ && a.open_ == b.open_;
  }

 private:
  uint32_t subtree_end() const { return store_->entries[open_].next; }

  const detail::PairStore* store_;
  uint32_t open_;
};

// Consecutive sibling pairs: the pairs whose entries start the subtrees in
// [first, limit).
class GrammarPairList {
 public:
  class Iterator {
   public:
    using iterator_category = std::forward_iterator_tag;
    using value_type = GrammarPair;
    using difference_type = std::ptrdiff_t;
    using pointer = void;
    using reference = GrammarPair;

    Iterator() = default;
    Iterator(const detail::PairStore* store, uint32_t at) : store_(store), at_(at) {}
    GrammarPair operator*() const { return {store_, at_}; }
    Iterator& operator++() {
      at_ = store_->entries[at_].next;
      return *this;
    }
    Iterator operator++(int) {
      Iterator before = *this;
      ++*this;
      return before;
    }
    friend bool operator==(const Iterator& a, const Iterator& b) { return a.at_ == b.at_; }

   private:
    const detail::PairStore* store_ = nullptr;
    uint32_t at_ = 0;
  };

  GrammarPairList(const detail::PairStore* store, uint32_t first, uint32_t limit)
      : store_(store), first_(first), limit_(limit) {}

  Iterator begin() const { return {store_, first_}; }
  Iterator end() const { return {store_, limit_}; }
  bool empty() const { return first_ == limit_; }
  // Number of pairs (steps over each subtree once).
  size_t size() const { return static_cast<size_t>(std::distance(begin(), end())); }
  GrammarPair front() const { return {store_, first_}; }

 private:
  const detail::PairStore* store_;
  uint32_t first_;
  uint32_t limit_;
};

inline GrammarPairList GrammarPair::children() const { return {store_, open_ + 1, subtree_end()}; }

// A successful parse: the pairs over the parsed text.
class GrammarTree {
 public:
  GrammarTree(std::string_view text, std::vector<PairEntry> entries, std::vector<uint32_t> body_sizes = {});

  std::string_view text() const { return store_->text; }
  // The top-level pairs: exactly one, of the start rule, over the whole text.
  GrammarPairList top_level() const {
    return {store_.get(), 0, static_cast<uint32_t>(store_->entries.size())};
  }
  GrammarPair root() const { return {store_.get(), 0}; }
  std::span<const PairEntry> entries() const { return store_->entries; }
  // For a `template` parse, the number of elements each body of the tree
  // built from it will hold: first the root's, then that of each start tag
  // of a non-void element, in document order. Elements are the
  // `template_element` pairs except those without an inner pair, template
  // comments and end tags; an end tag closes the innermost body opened (none
  // past the root). Counted as the matcher records the elements, while
  // their entries are still in cache, so that the builder allocates every
  // list once at its size without a second pass over the pairs. Empty for
  // a `fill_data_pattern` parse.
  std::span<const uint32_t> body_sizes() const { return store_->body_sizes; }
  // Line and column of any offset of the text (the index is built once).
  LineColumn line_column(uint32_t offset) const { return store_->line_index().line_column(offset); }

 private:
  std::unique_ptr<detail::PairStore> store_;
};

// A failed parse.
struct GrammarError {
  // Byte offset of the furthest attempt, 0 to the length of the text.
  uint32_t position = 0;
  // Rules expected, respectively not expected, at `position`: sorted by id,
  // without duplicates.
  std::vector<TemplateRule> expected;
  std::vector<TemplateRule> unexpected;
  // "unexpected A; expected B or C", "expected A, B, or C", "unknown parsing
  // error", or the nesting message (see kNestingTooDeep).
  std::string message;

  friend bool operator==(const GrammarError&, const GrammarError&) = default;
};

// More than this many nested braces in one expression end the parse.
inline constexpr uint32_t kMaxBraceNesting = 256;
inline constexpr std::string_view kNestingTooDeep = "expression nesting too deep: more than 256 nested braces";

// The message for the two lists (both sorted and deduplicated).
std::string grammar_error_message(std::span<const TemplateRule> expected, std::span<const TemplateRule> unexpected);

// "a", "a or b", "a, b, or c": the rule names joined.
std::string join_rule_names(std::span<const TemplateRule> rules);

class GrammarResult {
 public:
  explicit GrammarResult(GrammarTree tree) : value_(std::move(tree)) {}
  explicit GrammarResult(GrammarError error) : value_(std::move(error)) {}

  bool ok() const { return value_.index() == 0; }
  const GrammarTree& value() const { return std::get<0>(value_); }
  GrammarTree& value() { return std::get<0>(value_); }
  const GrammarError& error() const { return std::get<1>(value_); }

 private:
  std::variant<GrammarTree, GrammarError> value_;
};

class TemplateGrammar {
 public:
  // Runs `start` (`template` or `fill_data_pattern`; any other rule throws
  // support::InternalFailure) over `text` (UTF-8, below 4 GiB). The tree
  // refers to `text`; keep it alive and unchanged while using the tree.
  // `steps`, when given, has the run's steps (node matches, rule
  // invocations and bytes scanned) added to it, for growth tests.
  static GrammarResult parse(TemplateRule start, std::string_view text, uint64_t* steps = nullptr);
};

// The pairs as one line, for tests and debugging:
// `template[0,5](template_element[0,5](text[0,5]) EOI[5,5])`.
std::string pair_tree_text(const GrammarTree& tree);
// The same for one pair and its subtree.
std::string pair_tree_text(const GrammarTree& tree, const GrammarPair& pair);

}  // namespace zarvo::template_parser
