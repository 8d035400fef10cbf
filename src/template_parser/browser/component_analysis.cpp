// `analyze_component_script` (see the header).
//
// One pre-order walk finds the `$component` calls; candidates are taken
// from a work stack in property order. Facts, writes and references are
// sorted and de-duplicated at the end. A reference is kept when some
// initializer span contains it: the spans are sorted by start with a
// running maximum of their ends, so each test is one binary search.
#include "template_parser/browser/component_analysis.hpp"

#include <algorithm>

#include "template_parser/browser/key_names.hpp"

namespace zarvo::template_parser::browser {

namespace {

// One destructured binding as the walk meets it: `local` is a node index and `symbol` a symbol
// index, which may be kNoSymbol. finish_facts turns both into text and spans.
struct RawFact {
  std::string key_name;
  uint32_t local;
  uint32_t symbol;
};

// The walk only collects into the vectors below, and the finish methods then sort and convert
// them. Those methods move strings and writes out of the members, so one visitor serves a single
// run. It holds references, so the analysis must outlive it.
class ComponentScopeVisitor {
 public:
  explicit ComponentScopeVisitor(const JavascriptAnalysis& analysis) : analysis_(analysis), tree_(analysis.tree) {}

  ComponentAnalysis run() {
    walk_subtree(
        tree_, 0,
        [&](uint32_t node) {
          if (tree_.kind(node) == NodeKind::CallExpression) {
            visit_call(node);
          }
          return true;
        },
        [](uint32_t) {});
    ComponentAnalysis result;
    result.ok = true;
    result.facts = finish_facts();
    result.writes = finish_writes();
    result.references = finish_references();
    return result;
  }

 private:
  void visit_call(uint32_t call) {
    // Parentheses are looked through, so `($component)(f)` counts as a call of the same name.
    const uint32_t callee = tree_.skip_parentheses(tree_.child(call, Field::Function));
    if (callee == kNoNode || tree_.kind(callee) != NodeKind::Identifier ||
        analysis_.names.name(callee) != "$component") {
      return;
    }
    // A callee that has a symbol is a `$component` the script declares itself, and its calls say
    // nothing about the global one.
    const Reference* reference = analysis_.scopes.reference_at(callee);
    if (reference == nullptr || reference->symbol != kNoSymbol) {
      return;
    }
    const uint32_t arguments = tree_.child(call, Field::ArgumentsField);
    if (arguments == kNoNode || tree_.kind(arguments) != NodeKind::Arguments) {
      return;
    }
    const uint32_t first = tree_.first_named_child(arguments);
    if (first == kNoNode || tree_.kind(first) == NodeKind::SpreadElement) {
      return;
    }
    analyze_candidates(first);
  }

  // Nested objects are handled with an explicit stack, so deep `init` nesting does not deepen the
  // call stack.
  void analyze_candidates(uint32_t first) {
    std::vector<uint32_t> work{first};
    std::vector<uint32_t> found;
    while (!work.empty()) {
      const uint32_t candidate = tree_.skip_parentheses(work.back());
      work.pop_back();
      // A pair without a value node puts kNoNode on the stack, so the test is needed here as well
      // as for the first argument.
      if (candidate == kNoNode) {
        continue;
      }
      switch (tree_.kind(candidate)) {
        case NodeKind::Object:
          found.clear();
          for (uint32_t property = tree_.first_named_child(candidate); property != kNoNode;
               property = tree_.next_named_sibling(property)) {
            const NodeKind kind = tree_.kind(property);
            const uint32_t key = kind == NodeKind::Pair               ? tree_.child(property, Field::Key)
                                 : kind == NodeKind::MethodDefinition ? tree_.child(property, Field::Name)
                                                                      : kNoNode;
            if (key == kNoNode) {
              continue;
            }
            const auto name = key_literal_name(tree_, analysis_.names, key);
            // Each matching `init` is kept, repeated ones included. A pair contributes its value,
            // while a method is itself the function to analyse.
            if (name && *name == "init") {
              found.push_back(kind == NodeKind::Pair ? tree_.child(property, Field::Value) : property);
            }
          }
          // The stack pops from its end, so the matches go on reversed: for inits A then B it
          // receives B, A and yields A first, with whatever A contains handled before B.
          work.insert(work.end(), found.rbegin(), found.rend());
          break;
        case NodeKind::ArrowFunction:
        case NodeKind::FunctionExpression:
        case NodeKind::GeneratorFunction:
        case NodeKind::MethodDefinition:
          analyze_initializer(candidate);
          break;
        // Any other kind, such as an identifier that refers to a function, is dropped without
        // being followed to its declaration.
        default:
          break;
      }
    }
  }

  void analyze_initializer(uint32_t function) {
    // A method's span starts at its parameters, which leaves its key outside. In `{ init(a) {} }`
    // the method starts at 2 but the range at 6, the opening parenthesis.
    uint32_t start = tree_[function].start;
    if (tree_.kind(function) == NodeKind::MethodDefinition) {
      const uint32_t parameters = tree_.child(function, Field::Parameters);
      if (parameters != kNoNode) {
        start = tree_[parameters].start;
      }
    }
    // The range is recorded before the parameter is looked at, so an initializer that destructures
    // nothing still has its free references reported.
    ranges_.emplace_back(start, tree_[function].end);
    const uint32_t pattern = first_parameter_pattern(tree_, function);
    if (pattern != kNoNode) {
      for (uint32_t property = tree_.first_named_child(pattern); property != kNoNode;
           property = tree_.next_named_sibling(property)) {
        const uint32_t key = pattern_property_key(tree_, property);
        const uint32_t local = pattern_property_local(tree_, property);
        // Entries that lack a key or a local node give no fact, but the remaining entries are
        // still read.
        if (key == kNoNode || local == kNoNode) {
          continue;
        }
        if (auto name = key_literal_name(tree_, analysis_.names, key)) {
          raw_facts_.push_back({std::move(*name), local, analysis_.scopes.symbol_of_binding(local)});
        }
      }
    }
    // Writes do not depend on the pattern above: an initializer can give facts, writes, both or
    // neither.
    if (const auto binding = find_scope_binding(analysis_, function)) {
      std::vector<ScopeWrite> found = collect_scope_writes(analysis_, function, *binding);
      writes_.insert(writes_.end(), std::make_move_iterator(found.begin()), std::make_move_iterator(found.end()));
    }
  }

  std::vector<InitializerFact> finish_facts() {
    std::vector<InitializerFact> facts;
    facts.reserve(raw_facts_.size());
    for (RawFact& raw : raw_facts_) {
      InitializerFact fact{std::move(raw.key_name), std::string(analysis_.names.name(raw.local)),
                           tree_[raw.local].start, tree_[raw.local].end, {}};
      // A binding without a symbol is still reported, with an empty span list.
      if (raw.symbol != kNoSymbol) {
        // references_of yields positions in the `references()` list, not node indices, hence the
        // second lookup.
        for (const uint32_t index : analysis_.scopes.references_of(raw.symbol)) {
          const Node& node = tree_[analysis_.scopes.references()[index].node];
          fact.reference_spans.emplace_back(node.start, node.end);
        }
        // std::unique removes only neighbours, so the spans must be sorted first.
        std::sort(fact.reference_spans.begin(), fact.reference_spans.end());
        fact.reference_spans.erase(std::unique(fact.reference_spans.begin(), fact.reference_spans.end()),
                                   fact.reference_spans.end());
      }
      facts.push_back(std::move(fact));
    }
    // The key name and reference spans are not part of the order. Facts that tie here but differ
    // in those fields are both kept, in the order they were found.
    std::stable_sort(facts.begin(), facts.end(), [](const InitializerFact& a, const InitializerFact& b) {
      if (a.start != b.start) {
        return a.start < b.start;
      }
      if (a.end != b.end) {
        return a.end < b.end;
      }
      return a.local_name < b.local_name;
    });
    facts.erase(std::unique(facts.begin(), facts.end()), facts.end());
    return facts;
  }

  std::vector<ScopeWrite> finish_writes() {
    std::stable_sort(writes_.begin(), writes_.end(), [](const ScopeWrite& a, const ScopeWrite& b) {
      if (a.key_start != b.key_start) {
        return a.key_start < b.key_start;
      }
      if (a.key_end != b.key_end) {
        return a.key_end < b.key_end;
      }
      return a.name < b.name;
    });
    writes_.erase(std::unique(writes_.begin(), writes_.end()), writes_.end());
    // A member is not moved implicitly on return, so without std::move the whole vector would be
    // copied.
    return std::move(writes_);
  }

  std::vector<BrowserReference> finish_references() {
    std::vector<BrowserReference> references;
    if (ranges_.empty()) {
      return references;
    }
    std::sort(ranges_.begin(), ranges_.end());
    // `max_end[i]` is the furthest end among ranges 0 to i, needed because initializers can nest.
    // With [0, 50) and [10, 20) it holds 50, 50, so a reference at [30, 35) is found inside the
    // first range although the second starts nearer to it.
    std::vector<uint32_t> max_end(ranges_.size());
    uint32_t running = 0;
    for (size_t i = 0; i < ranges_.size(); ++i) {
      running = std::max(running, ranges_[i].second);
      max_end[i] = running;
    }
    for (const Reference& reference : analysis_.scopes.references()) {
      if (reference.symbol != kNoSymbol) {
        continue;
      }
      const Node& node = tree_[reference.node];
      if (node.start >= node.end) {
        continue;
      }
      // Pairing the start with UINT32_MAX places `after` beyond ranges that start exactly at the
      // reference, so those count as candidates too. If `after` is the first range, none starts
      // early enough.
      const auto after = std::upper_bound(ranges_.begin(), ranges_.end(), std::pair(node.start, UINT32_MAX));
      if (after == ranges_.begin() || max_end[static_cast<size_t>(after - ranges_.begin()) - 1] < node.end) {
        continue;
      }
      references.push_back({std::string(reference.name), node.start, node.end});
    }
    sort_browser_references(references);
    references.erase(std::unique(references.begin(), references.end()), references.end());
    return references;
  }

  const JavascriptAnalysis& analysis_;
  const SyntaxTree& tree_;
  // Half-open [start, end) spans in the order found, until finish_references sorts them in place.
  std::vector<std::pair<uint32_t, uint32_t>> ranges_;
  std::vector<RawFact> raw_facts_;
  std::vector<ScopeWrite> writes_;
};

}  // namespace

ComponentAnalysis analyze_component_script(std::string_view input) {
  JavascriptParser parser;
  return analyze_component_script(input, parser);
}

ComponentAnalysis analyze_component_script(std::string_view input, JavascriptParser& parser) {
  // The input is parsed without a prefix, so node offsets already are offsets in the caller's text
  // and need no shift. A failed analysis returns the default result, whose `ok` is false.
  std::optional<JavascriptAnalysis> analysis = analyze_javascript(parser, input);
  if (!analysis) {
    return {};
  }
  return ComponentScopeVisitor(*analysis).run();
}

}  // namespace zarvo::template_parser::browser
