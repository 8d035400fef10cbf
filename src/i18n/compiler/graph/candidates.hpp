// Translation candidates: for a locale and an output, the locale chain
// (the locale, its fallback closure, the owner's source locale) and the
// translation graph of the first complete locale: every output it reaches,
// selected among all catalogs of that locale, and every private term, in
// the catalog that references it. Then the checks on the chosen graph:
// referenced messages need no parameter the output lacks, and every
// required Slot is produced on every path.
#pragma once

#include <cstdint>
#include <map>
#include <memory_resource>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>
#include <variant>

#include "i18n/compiler/graph/catalog_graph.hpp"

namespace zarvo::i18n {

// How many times each Slot is produced on every path, at least.
using SlotCounts = std::map<std::string, uint64_t, std::less<>>;

// What earlier links in one bundle locale settled: outputs and private
// terms whose whole translation graph there was collected, found complete,
// checked and emitted, with what a graph reaching them needs to know.
struct LocaleSettlement {
  struct Output {
    size_t definition = 0;  // selected in the locale
    // Every output its graph reaches needs only parameters of its own
    // contract, with the same types (so it passes the reference check).
    bool closed = false;
  };
  struct Term {
    // Its graph reaches only closed outputs whose contracts agree; `needs`
    // holds them merged.
    bool consistent = false;
    Contract needs;
  };
  std::unordered_map<PublicOutput, Output, OutputFrameHash> outputs;
  std::map<std::pair<size_t, std::string>, Term, std::less<>> terms;  // (definition, term id)
  // Outputs and terms whose graph in the locale was found incomplete: a walk
  // that reaches one is incomplete too (read only when `incomplete_known`).
  std::unordered_set<ReferenceFrame, ReferenceFrameHash> incomplete;
};

// Its lookups take their nodes from a memory resource (the default one
// unless given), so a caller can free a candidate's nodes all at once.
struct TranslationCandidate {
  std::string bundle_locale;
  std::pmr::map<PublicOutput, size_t> messages;               // output -> definition
  std::pmr::set<std::pair<size_t, std::string>> private_terms;  // (definition, term id)
  // When set, the walk stops at what the bundle locale settled: `messages`
  // and `private_terms` then hold only what is new, and the rest of the
  // graph is read from here.
  const LocaleSettlement* settled = nullptr;
  // Whether a walk may end at once, incomplete, at what `settled` holds as
  // incomplete (only the search, which reports no incomplete text, does).
  bool incomplete_known = false;
};

// The definition that serves `output` in the candidate (its own, or settled
// in its bundle locale), or none.
std::optional<size_t> candidate_selection(const TranslationCandidate& candidate, const PublicOutput& output);

// What a walk collected that was new, children before their parents: each
// output or private term with its selected definition and what it references.
struct CollectedNode {
  ReferenceFrame frame;
  size_t definition = 0;
  std::vector<PublicOutput> references;
  std::vector<std::string> terms;  // in `definition`
};

// Collects `output` and what it reaches into `candidate` (explicit stack).
// Leaves what it added on failure. `output_contract`, when given, is the
// contract of `output` (that of `known_output_contract`), already at hand;
// `output_number`, when given, its place in the graph's public outputs.
// `collected`, when given, receives the nodes the walk completed.
std::optional<I18nError> collect_translation_graph(const CatalogGraph& graph, std::string_view locale,
                                                   const PublicOutput& output, TranslationCandidate& candidate,
                                                   ReferencePath& path, const Contract* output_contract = nullptr,
                                                   size_t output_number = kNoDefinition,
                                                   std::vector<CollectedNode>* collected = nullptr);

// Settles the nodes of a complete walk in `settlement`: whether each output
// is closed and what each term needs.
void settle_collected(const CatalogGraph& graph, std::vector<CollectedNode>& collected, LocaleSettlement& settlement);
std::optional<I18nError> resolve_private_terms(const CatalogGraph& graph, std::string_view locale, size_t definition,
                                               std::string_view term, TranslationCandidate& candidate,
                                               ReferencePath& path, std::string_view message);

// The locales tried for `output` from `locale`, in order.
std::vector<std::string> candidate_locales(const CatalogGraph& graph, std::string_view locale,
                                           const PublicOutput& output);
// The candidate's nodes come from `nodes`, which must outlive it;
// `output_contract` as for `collect_translation_graph`.
// `source_locale`, when given, is the source locale of the output's owner.
std::variant<TranslationCandidate, I18nError> resolve_public_message(
    const CatalogGraph& graph, std::string_view locale, const PublicOutput& output,
    std::pmr::memory_resource* nodes = std::pmr::get_default_resource(), const Contract* output_contract = nullptr,
    size_t output_number = kNoDefinition, const std::string* source_locale = nullptr);

// `contract_is_outputs`: `contract` is the output's own contract, so the
// output's own entry of the candidate is not looked up again.
std::optional<I18nError> check_translation_references(const CatalogGraph& graph, const PublicOutput& output,
                                                      const TranslationCandidate& candidate,
                                                      const Contract& contract, bool contract_is_outputs = false);
// `known`: as for `count_output_slots`.
std::optional<I18nError> check_required_slots(const CatalogGraph& graph, const PublicOutput& output,
                                              const TranslationCandidate& candidate, const Contract& contract,
                                              std::map<PublicOutput, SlotCounts>* known = nullptr);

}  // namespace zarvo::i18n
