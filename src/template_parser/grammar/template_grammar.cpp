// The entry, the pair tree's storage and one-line text, and the messages.
#include "template_parser/grammar/template_grammar.hpp"

#include "template_parser/grammar/grammar_matcher.hpp"
#include "template_parser/grammar/grammar_testing.hpp"

namespace zarvo::template_parser {

// Wraps the matcher for callers and turns its results into text. Both parse entries hand over to
// GrammarMatcher::parse and differ in how the mode is chosen and the steps are returned. A tree
// keeps its entries in one heap block, so the store pointer held by pairs survives a move of the
// tree. The printers walk that flat list without recursion, and error messages are put together
// from joined rule names.
GrammarTree::GrammarTree(std::string_view text, std::vector<PairEntry> entries, std::vector<uint32_t> body_sizes)
    : store_(std::make_unique<detail::PairStore>(
          detail::PairStore{text, std::move(entries), std::move(body_sizes), std::nullopt})) {}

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

GrammarResult TemplateGrammar::parse(TemplateRule start, std::string_view text, uint64_t* steps) {
  uint64_t run_steps = 0;
  // The literal true asks for the mode that parse_probed selects with MatchMode::Fast.
  GrammarResult result = detail::GrammarMatcher::parse(start, text, true, run_steps);
  // Added, not assigned, so one counter can sum several parses; the caller sets its starting
  // value.
  if (steps != nullptr) *steps += run_steps;
  return result;
}

GrammarResult parse_probed(TemplateRule start, std::string_view text, ParseProbe& probe) {
  return detail::GrammarMatcher::parse(start, text, probe.mode == MatchMode::Fast, probe.steps);
}

namespace {

// The pairs whose subtrees fill the entries [first, limit) as one line.
std::string entries_text(std::span<const PairEntry> entries, size_t first, size_t limit) {
  std::string out;
  std::vector<size_t> open;  // the subtree ends of the pairs whose children are being written
  for (size_t i = first; i < limit; ++i) {
    // An entry without children has next equal to its own index plus one, so any other value means
    // entry i is the previous pair's first child.
    const bool first_child = i > first && entries[i - 1].next != i;  // inside the previous pair
    // One position can end several nested subtrees, hence a loop. With next values 4, 3, 3, 4 for
    // template, template_element, text and EOI, index 3 closes template_element only, and template
    // stays open.
    while (!open.empty() && open.back() == i) {
      out += ')';
      open.pop_back();
    }
    if (i > first) out += first_child ? '(' : ' ';
    const PairEntry& e = entries[i];
    out += template_rule_name(e.rule);
    out += '[';
    out += std::to_string(e.start);
    out += ',';
    out += std::to_string(e.end);
    out += ']';
    if (e.next != i + 1) open.push_back(e.next);
  }
  // Subtrees that end exactly at limit are closed here, since the loop never reaches that index.
  for (; !open.empty(); open.pop_back()) out += ')';
  return out;
}

}  // namespace

std::string pair_tree_text(const GrammarTree& tree) {
  const std::span<const PairEntry> entries = tree.entries();
  return entries_text(entries, 0, entries.size());
}

std::string pair_tree_text(const GrammarTree& tree, const GrammarPair& pair) {
  const std::span<const PairEntry> entries = tree.entries();
  // Only the pair's index is used, so the pair must belong to this tree.
  return entries_text(entries, pair.entry_index(), entries[pair.entry_index()].next);
}

}  // namespace zarvo::template_parser
