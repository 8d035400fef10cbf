// The entry, the pair tree's storage and one-line text, and the messages.
#include "template_parser/grammar/template_grammar.hpp"

#include "template_parser/grammar/grammar_matcher.hpp"
#include "template_parser/grammar/grammar_testing.hpp"

namespace zarvo::template_parser {

GrammarTree::GrammarTree(std::string_view text, std::vector<PairEntry> entries)
    : store_(std::make_unique<detail::PairStore>(detail::PairStore{text, std::move(entries), nullptr})) {}

std::string join_rule_names(std::span<const TemplateRule> rules) {
  std::string out;
  for (size_t i = 0; i < rules.size(); ++i) {
    if (i > 0) {
      if (rules.size() == 2) {
        out += " or ";
      } else {
        out += i + 1 == rules.size() ? ", or " : ", ";
      }
    }
    out += template_rule_name(rules[i]);
  }
  return out;
}

std::string grammar_error_message(std::span<const TemplateRule> expected, std::span<const TemplateRule> unexpected) {
  if (!unexpected.empty() && !expected.empty()) {
    return "unexpected " + join_rule_names(unexpected) + "; expected " + join_rule_names(expected);
  }
  if (!unexpected.empty()) return "unexpected " + join_rule_names(unexpected);
  if (!expected.empty()) return "expected " + join_rule_names(expected);
  return "unknown parsing error";
}

GrammarResult TemplateGrammar::parse(TemplateRule start, std::string_view text) {
  return detail::GrammarMatcher(text, true).run(start);
}

GrammarResult parse_probed(TemplateRule start, std::string_view text, ParseProbe& probe) {
  detail::GrammarMatcher matcher(text, probe.mode == MatchMode::Fast);
  GrammarResult result = matcher.run(start);
  probe.steps = matcher.steps();
  return result;
}

namespace {

// Entries [first, last] as one line; `first` opens a pair or a run of
// sibling pairs.
std::string entries_text(std::span<const PairEntry> entries, size_t first, size_t last) {
  std::string out;
  for (size_t i = first; i <= last; ++i) {
    const PairEntry& e = entries[i];
    if (e.closing) {
      if (e.partner + 1 != i) out += ')';
      continue;
    }
    if (i > first) out += entries[i - 1].closing ? ' ' : '(';
    out += template_rule_name(e.rule);
    out += '[';
    out += std::to_string(e.offset);
    out += ',';
    out += std::to_string(entries[e.partner].offset);
    out += ']';
  }
  return out;
}

}  // namespace

std::string pair_tree_text(const GrammarTree& tree) {
  const std::span<const PairEntry> entries = tree.entries();
  return entries.empty() ? std::string() : entries_text(entries, 0, entries.size() - 1);
}

std::string pair_tree_text(const GrammarTree& tree, const GrammarPair& pair) {
  const std::span<const PairEntry> entries = tree.entries();
  return entries_text(entries, pair.entry_index(), entries[pair.entry_index()].partner);
}

}  // namespace zarvo::template_parser
