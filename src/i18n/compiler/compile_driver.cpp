#include "i18n/compiler/compile_driver.hpp"

#include <algorithm>
#include <array>
#include <cstddef>
#include <map>
#include <memory_resource>

#include "i18n/compiler/graph/bundle_search.hpp"
#include "i18n/compiler/graph/candidates.hpp"
#include "i18n/compiler/graph/catalog_graph.hpp"
#include "i18n/compiler/graph/interfaces.hpp"
#include "i18n/compiler/output_assembly.hpp"
#include "support/internal_failure.hpp"

namespace zarvo::i18n {

namespace {

// What linking an output in a bundle locale chose: the same for every
// active locale whose search ends there.
struct LinkedOutputs {
  // (bundle locale, output number) -> the definition selected for the output.
  std::map<std::pair<std::string, size_t>, size_t, std::less<>> selected;
};

// Step 11 for one locale and output.
std::optional<I18nError> link_output(const CatalogGraph& graph, OutputAssembly& assembly, BundleSearch& search,
                                     LinkedOutputs& linked, const std::string& locale, size_t number, bool plain) {
  const PublicOutput& output = graph.public_outputs[number];
  // The interface and contract, worked out once for every locale.
  auto known = assembly.facts(number);
  if (auto* error = std::get_if<I18nError>(&known)) return std::move(*error);
  OutputAssembly::OutputFacts& facts = *std::get<OutputAssembly::OutputFacts*>(known);
  const std::string& source_locale = graph.packages.at(graph.owners.at(output.message)).source_locale;
  // The candidate's nodes, freed at once when the output is linked.
  std::array<std::byte, 2048> buffer;
  std::pmr::monotonic_buffer_resource nodes(buffer.data(), buffer.size());
  std::optional<TranslationCandidate> found;
  std::optional<std::string_view> bundle;
  if (!plain) bundle = search.find(locale, number, source_locale);
  if (bundle) {
    // The checks, the emission and the selection depend on the bundle
    // locale and the output alone: done once, whatever the active locale.
    auto done = linked.selected.find(std::make_pair(std::string(*bundle), number));
    if (done != linked.selected.end()) {
      return assembly.add_linked_manifest_entry(locale, output, facts, done->first.first, done->second);
    }
    // What earlier links in the bundle locale settled is not collected,
    // checked or emitted again: the candidate holds only what is new.
    BundleSearch::BundleState& state = search.bundle_state(*bundle);
    TranslationCandidate& candidate =
        found.emplace(TranslationCandidate{std::string(*bundle), decltype(TranslationCandidate::messages)(&nodes),
                                           decltype(TranslationCandidate::private_terms)(&nodes)});
    candidate.settled = &state.settlement;
    const bool root_settled = state.settlement.outputs.contains(output);
    if (!root_settled) {
      std::vector<CollectedNode> collected;
      ReferencePath path(&nodes);
      auto error =
          collect_translation_graph(graph, *bundle, output, candidate, path, facts.contract, number, &collected);
      support::check_invariant(!error, "a complete translation graph failed when collected again");
      settle_collected(graph, collected, state.settlement);
    }
    const LocaleSettlement::Output& root = state.settlement.outputs.at(output);
    // A closed graph passes the reference check; any other is checked
    // whole, as the check is written.
    if (!root.closed) {
      std::array<std::byte, 2048> whole_buffer;
      std::pmr::monotonic_buffer_resource whole_nodes(whole_buffer.data(), whole_buffer.size());
      TranslationCandidate whole{std::string(*bundle), decltype(TranslationCandidate::messages)(&whole_nodes),
                                 decltype(TranslationCandidate::private_terms)(&whole_nodes)};
      ReferencePath path(&whole_nodes);
      auto error = collect_translation_graph(graph, *bundle, output, whole, path, facts.contract, number);
      support::check_invariant(!error, "a complete translation graph failed when collected again");
      if (auto failed = check_translation_references(graph, output, whole, *facts.contract, true)) return failed;
    }
    if (auto error = check_required_slots(graph, output, candidate, *facts.contract, &state.slot_counts)) {
      return error;
    }
    linked.selected.emplace(std::make_pair(candidate.bundle_locale, number), root.definition);
    if (root_settled) {
      // Emitted with the graph that settled it.
      return assembly.add_linked_manifest_entry(locale, output, facts, candidate.bundle_locale, root.definition);
    }
    if (auto error = assembly.emit_candidate(output, facts, candidate)) return error;
    return assembly.add_manifest_entry(locale, output, facts, candidate);
  } else {
    // The facts' contract is the output's contract: the walk and the
    // reference check need not look it up again.
    auto candidate = resolve_public_message(graph, locale, output, &nodes, facts.contract, number, &source_locale);
    if (auto* error = std::get_if<I18nError>(&candidate)) return std::move(*error);
    found.emplace(std::move(std::get<TranslationCandidate>(candidate)));
  }
  const TranslationCandidate& chosen = *found;
  if (auto error = check_translation_references(graph, output, chosen, *facts.contract, true)) return error;
  if (auto error = check_required_slots(graph, output, chosen, *facts.contract)) return error;
  if (auto error = assembly.emit_candidate(output, facts, chosen)) return error;
  return assembly.add_manifest_entry(locale, output, facts, chosen);
}

}  // namespace

std::variant<CompileOutcome, I18nError> compile_catalogs(ParseCache& cache, CompileRequest request,
                                                        AssemblyCounters* counters, LinkingOptions linking) {
  auto prepared_or = prepare_compile(cache, std::move(request));
  if (auto* error = std::get_if<I18nError>(&prepared_or)) return std::move(*error);
  PreparedCompile& prepared = std::get<PreparedCompile>(prepared_or);
  CompileOutcome outcome;
  outcome.request_checked = std::move(prepared.request_checked);
  CompileResult& result = outcome.result;
  result.stats = prepared.stats;

  std::vector<CatalogDefinition> definitions;
  definitions.reserve(prepared.definitions.size());
  for (auto& catalog : prepared.definitions) {
    CatalogDefinition& definition = definitions.emplace_back();
    static_cast<CatalogSpec&>(definition) = std::move(catalog.spec);
    definition.checked_catalog = std::move(catalog.checked);
  }
  prepared.definitions.clear();
  auto graph_or = build_catalog_graph(prepared.request, std::move(definitions));
  if (auto* error = std::get_if<I18nError>(&graph_or)) return std::move(*error);
  const CatalogGraph& graph = std::get<CatalogGraph>(graph_or);
  auto diagnostics = collect_missing_type_diagnostics(graph);
  if (auto* error = std::get_if<I18nError>(&diagnostics)) return std::move(*error);
  const std::vector<PublicOutput>& outputs = graph.public_outputs;

  std::vector<std::string> locales = prepared.request.active_locales;
  std::sort(locales.begin(), locales.end());
  OutputAssembly assembly(graph);
  assembly.expect(outputs.size(), locales.size());
  BundleSearch search(graph);
  LinkedOutputs linked;
  for (const auto& locale : locales) {
    assembly.begin_locale(locale);
    for (size_t number = 0; number < outputs.size(); ++number) {
      if (auto error = link_output(graph, assembly, search, linked, locale, number, linking.plain)) {
        if (linking.work != nullptr) *linking.work = graph.counters;
        return std::move(*error);
      }
      ++result.stats.linked_outputs;
    }
  }
  result.formats = std::move(prepared.request.formats);
  result.formats_revision = std::move(prepared.formats_revision);
  result.diagnostics = std::move(std::get<std::vector<CompilerDiagnostic>>(diagnostics));
  if (linking.work != nullptr) *linking.work = graph.counters;
  if (auto error = assembly.finish(result, counters)) return std::move(*error);
  return outcome;
}

}  // namespace zarvo::i18n
