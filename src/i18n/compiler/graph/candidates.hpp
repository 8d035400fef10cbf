// Translation candidates: for a locale and an output, the locale chain
// (the locale, its fallback closure, the owner's source locale) and the
// translation graph of the first complete locale: every output it reaches,
// selected among all catalogs of that locale, and every private term, in
// the catalog that references it. Then the checks on the chosen graph:
// referenced messages need no parameter the output lacks, and every
// required Slot is produced on every path.
#pragma once

#include <map>
#include <memory_resource>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

#include "i18n/compiler/graph/catalog_graph.hpp"

namespace zarvo::i18n {

// Its lookups take their nodes from a memory resource (the default one
// unless given), so a caller can free a candidate's nodes all at once.
struct TranslationCandidate {
  std::string bundle_locale;
  std::pmr::map<PublicOutput, size_t> messages;               // output -> definition
  std::pmr::set<std::pair<size_t, std::string>> private_terms;  // (definition, term id)
};

// Collects `output` and what it reaches into `candidate` (explicit stack).
// Leaves what it added on failure. `output_contract`, when given, is the
// contract of `output` (that of `known_output_contract`), already at hand;
// `output_number`, when given, its place in the graph's public outputs.
std::optional<I18nError> collect_translation_graph(const CatalogGraph& graph, std::string_view locale,
                                                   const PublicOutput& output, TranslationCandidate& candidate,
                                                   ReferencePath& path, const Contract* output_contract = nullptr,
                                                   size_t output_number = kNoDefinition);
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
std::optional<I18nError> check_required_slots(const CatalogGraph& graph, const PublicOutput& output,
                                              const TranslationCandidate& candidate, const Contract& contract);

}  // namespace zarvo::i18n
