#include "i18n/compiler/compile_driver.hpp"

#include <algorithm>
#include <array>
#include <cstddef>
#include <memory_resource>

#include "i18n/compiler/graph/candidates.hpp"
#include "i18n/compiler/graph/catalog_graph.hpp"
#include "i18n/compiler/graph/interfaces.hpp"
#include "i18n/compiler/output_assembly.hpp"

namespace zarvo::i18n {

namespace {

// Step 11 for one locale and output.
std::optional<I18nError> link_output(const CatalogGraph& graph, OutputAssembly& assembly, const std::string& locale,
                                     size_t number) {
  const PublicOutput& output = graph.public_outputs[number];
  // The interface and contract, worked out once for every locale.
  auto known = assembly.facts(number);
  if (auto* error = std::get_if<I18nError>(&known)) return std::move(*error);
  OutputAssembly::OutputFacts& facts = *std::get<OutputAssembly::OutputFacts*>(known);
  // The candidate's nodes, freed at once when the output is linked.
  std::array<std::byte, 2048> buffer;
  std::pmr::monotonic_buffer_resource nodes(buffer.data(), buffer.size());
  // The facts' contract is the output's contract: the walk and the
  // reference check need not look it up again.
  auto candidate =
      resolve_public_message(graph, locale, output, &nodes, facts.contract, number, facts.owner_source_locale);
  if (auto* error = std::get_if<I18nError>(&candidate)) return std::move(*error);
  const auto& chosen = std::get<TranslationCandidate>(candidate);
  if (auto error = check_translation_references(graph, output, chosen, *facts.contract, true)) return error;
  if (auto error = check_required_slots(graph, output, chosen, *facts.contract)) return error;
  if (auto error = assembly.emit_candidate(output, facts, chosen)) return error;
  return assembly.add_manifest_entry(locale, output, facts, chosen);
}

}  // namespace

std::variant<CompileOutcome, I18nError> compile_catalogs(ParseCache& cache, CompileRequest request,
                                                        AssemblyCounters* counters) {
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
  for (const auto& locale : locales) {
    assembly.begin_locale(locale);
    for (size_t number = 0; number < outputs.size(); ++number) {
      if (auto error = link_output(graph, assembly, locale, number)) return std::move(*error);
      ++result.stats.linked_outputs;
    }
  }
  result.formats = std::move(prepared.request.formats);
  result.formats_revision = std::move(prepared.formats_revision);
  result.diagnostics = std::move(std::get<std::vector<CompilerDiagnostic>>(diagnostics));
  if (auto error = assembly.finish(result, counters)) return std::move(*error);
  return outcome;
}

}  // namespace zarvo::i18n
