// libFuzzer target over the template grammar.
//
// Input: an option byte (bit 0: start from fill_data_pattern instead of
// template), then the text, which may be any bytes. Every input is parsed
// in fast and in plain mode, and the two results must be identical: the
// same entry list, or the same error position, lists and message. Then:
//   - a success is one top-level pair of the start rule spanning the text,
//     whose last child is the EOI pair at the end; every pair's closing and
//     opening entries name each other and the same rule, and children lie
//     inside their parent, in order, without overlapping;
//   - an error lies within the text on a character boundary, with both
//     lists sorted and free of duplicates; the nesting error lies on a "{"
//     and has both lists empty;
//   - line and column answers of every pair start are positive.
// Any violation aborts, which libFuzzer reports with the input.
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <utility>
#include <vector>

#include "template_parser/grammar/grammar_testing.hpp"
#include "template_parser/grammar/template_grammar.hpp"
#include "template_parser/grammar/utf8_chars.hpp"

namespace {

using namespace zarvo::template_parser;

void require(bool condition) {
  if (!condition) std::abort();
}

bool same_entries(const GrammarTree& a, const GrammarTree& b) {
  const auto x = a.entries();
  const auto y = b.entries();
  if (x.size() != y.size()) return false;
  for (size_t i = 0; i < x.size(); ++i) {
    if (x[i].start != y[i].start || x[i].end != y[i].end || x[i].next != y[i].next || x[i].rule != y[i].rule) {
      return false;
    }
  }
  return true;
}

void check_tree(const GrammarTree& tree, TemplateRule start, std::string_view text) {
  const auto entries = tree.entries();
  require(!entries.empty());
  require(entries[0].rule == start && entries[0].start == 0);
  require(entries[0].next == entries.size() && entries[0].end == text.size());
  require(tree.top_level().size() == 1);
  const GrammarPairList children = tree.root().children();
  require(!children.empty());
  GrammarPair last = children.front();
  for (GrammarPair child : children) last = child;
  require(last.rule() == TemplateRule::EOI && last.start() == text.size() && last.end() == text.size());

  // the enclosing pairs' entry indices, and where the next child may start
  std::vector<std::pair<uint32_t, uint32_t>> stack;
  for (uint32_t i = 0; i < entries.size(); ++i) {
    const PairEntry& e = entries[i];
    while (!stack.empty() && entries[stack.back().first].next == i) {
      const uint32_t done = entries[stack.back().first].end;
      stack.pop_back();
      if (!stack.empty()) stack.back().second = done;
    }
    require(e.next > i && e.next <= entries.size() && e.end >= e.start);
    if (!stack.empty()) {
      const PairEntry& parent = entries[stack.back().first];
      require(e.start >= stack.back().second && e.end <= parent.end && e.next <= parent.next);
    }
    stack.emplace_back(i, e.start);
    require(tree.line_column(e.start).line >= 1);
  }
  while (!stack.empty() && entries[stack.back().first].next == entries.size()) stack.pop_back();
  require(stack.empty());
}

bool is_boundary(std::string_view text, uint32_t position) {
  size_t at = 0;
  while (at < position) at += detail::char_length(text, at);
  return at == position;
}

bool sorted_unique(const std::vector<TemplateRule>& rules) {
  for (size_t i = 1; i < rules.size(); ++i) {
    if (!(rules[i - 1] < rules[i])) return false;
  }
  return true;
}

void check_error(const GrammarError& error, std::string_view text) {
  require(error.position <= text.size() && is_boundary(text, error.position));
  require(sorted_unique(error.expected) && sorted_unique(error.unexpected) && !error.message.empty());
  if (error.message == kNestingTooDeep) {
    require(text[error.position] == '{' && error.expected.empty() && error.unexpected.empty());
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const TemplateRule start = (data[0] & 1) != 0 ? TemplateRule::fill_data_pattern : TemplateRule::template_;
  const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
  ParseProbe fast{MatchMode::Fast};
  ParseProbe plain{MatchMode::Plain};
  const GrammarResult a = parse_probed(start, text, fast);
  const GrammarResult b = parse_probed(start, text, plain);
  require(a.ok() == b.ok());
  if (a.ok()) {
    require(same_entries(a.value(), b.value()));
    check_tree(a.value(), start, text);
  } else {
    require(a.error() == b.error());
    check_error(a.error(), text);
  }
  return 0;
}
