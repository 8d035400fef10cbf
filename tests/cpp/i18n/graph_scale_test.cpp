// Depth and growth: deep reference and fallback chains on a small stack,
// Slot counts that would wrap, diamonds that would explode without the
// memo, and selections that would scan every catalog per query. Work is
// counted, never timed.
#include <gtest/gtest.h>

#include "../shared/small_stack.hpp"
#include "graph_fixture.hpp"
#include "i18n/compiler/graph/candidates.hpp"
#include "i18n/compiler/graph/interfaces.hpp"
#include "i18n/compiler/graph/lowering.hpp"
#include "i18n/compiler/graph/output_lookups.hpp"
#include "i18n/compiler/graph/slot_counts.hpp"

namespace zarvo::i18n {
namespace {

using parser_test::run_on_small_stack;
using testing::describe;
using testing::GraphFixture;

using testing::numbered_name;

// Interface, candidate, both checks and every lowering of one output.
std::string link(const CatalogGraph& graph, std::string_view locale, const PublicOutput& output,
                 std::string* bundle_locale = nullptr) {
  auto contract = output_contract(graph, output);
  if (auto* error = std::get_if<I18nError>(&contract)) return describe(*error);
  auto candidate = resolve_public_message(graph, locale, output);
  if (auto* error = std::get_if<I18nError>(&candidate)) return describe(*error);
  const auto& chosen = std::get<TranslationCandidate>(candidate);
  if (bundle_locale != nullptr) *bundle_locale = chosen.bundle_locale;
  const Contract& types = std::get<Contract>(contract);
  if (auto error = check_translation_references(graph, output, chosen, types)) return describe(*error);
  if (auto error = check_required_slots(graph, output, chosen, types)) return describe(*error);
  for (const auto& [reached, index] : chosen.messages) {
    const fluent::Pattern* pattern = find_output_pattern(*graph.definitions[index].checked_catalog, reached);
    auto lowered = lower_message(*pattern, reached, index, chosen, graph,
                                 std::get<Contract>(output_contract(graph, reached)));
    if (auto* error = std::get_if<I18nError>(&lowered)) return describe(*error);
  }
  for (const auto& [index, term] : chosen.private_terms) {
    auto lowered = lower_message(graph.definitions[index].checked_catalog->terms.at(term).value, output, index,
                                 chosen, graph, {});
    if (auto* error = std::get_if<I18nError>(&lowered)) return describe(*error);
  }
  return "ok " + std::to_string(chosen.messages.size()) + "+" + std::to_string(chosen.private_terms.size());
}

TEST(GraphScale, DeepReferenceAndFallbackChainsOnASmallStack) {
  constexpr size_t kDepth = 2000;
  std::string source = "# @param {Slot} $s\n" + numbered_name("m", kDepth) + " = { $s }\n" + numbered_name("-t", kDepth) + " = T\n";
  for (size_t i = 0; i < kDepth; ++i) {
    source += numbered_name("m", i) + " = a { " + numbered_name("m", i + 1) + " } { " + numbered_name("-t", i) + " }\n";
    source += numbered_name("-t", i) + " = { " + numbered_name("-t", i + 1) + " }\n";
  }
  GraphFixture f;
  f.package("app", "en").catalog("en.ftl", "app", "en", source);
  for (size_t i = 0; i < kDepth; ++i) f.fallback(numbered_name("l", i), {numbered_name("l", i + 1)});
  f.fallback(numbered_name("l", kDepth), {"en"});
  run_on_small_stack([&] {
    CatalogGraph graph = f.graph_or_fail();
    PublicOutput top{"m0", std::nullopt};
    std::string bundle;
    const std::string reached = std::to_string(kDepth + 1);
    EXPECT_EQ(link(graph, "l0", top, &bundle), "ok " + reached + "+" + reached);
    EXPECT_EQ(bundle, "en");
    // Each output and term expanded once, though every output needs the
    // interface of all below it.
    EXPECT_EQ(graph.counters.interface_expansions, 2 * kDepth + 2);
    // The last one closes a cycle through two thousand frames.
    std::string closing = source;
    const std::string bottom = numbered_name("m", kDepth) + " = { $s }";
    closing.replace(closing.find(bottom), bottom.size(), bottom + "{ m0 }");
    GraphFixture cyclic;
    cyclic.package("app", "en").catalog("en.ftl", "app", "en", closing);
    CatalogGraph cycle = cyclic.graph_or_fail();
    EXPECT_EQ(describe(output_interface(cycle, top)), "I18N_REFERENCE_CYCLE: public reference cycle reaches \"m0\"");
  });
}

// A ladder m0 .. m{levels}: every level references the next one twice; the
// last one places the Slot $s and the text $x.
CatalogGraph ladder(size_t levels) {
  std::string source = "# @param {Slot} $s\n# @param {str} $x\n" + numbered_name("m", levels) + " = { $s }{ $x }\n";
  for (size_t i = 0; i < levels; ++i) {
    source += numbered_name("m", i) + " = { " + numbered_name("m", i + 1) + " } { " + numbered_name("m", i + 1) + " }\n";
  }
  GraphFixture f;
  f.package("app", "en").catalog("en.ftl", "app", "en", source);
  return f.graph_or_fail();
}

TEST(GraphScale, DoublingLadderOfSlotsSaturates) {
  constexpr size_t kLevels = 64;
  CatalogGraph graph = ladder(kLevels);
  PublicOutput top{"m0", std::nullopt};
  EXPECT_EQ(link(graph, "en", top), "ok 65+0");
  auto candidate = std::get<TranslationCandidate>(resolve_public_message(graph, "en", top));
  ReferencePath path;
  auto counts = count_output_slots(graph, top, candidate, {{"s", "Slot"}, {"x", "str"}}, path);
  EXPECT_EQ(std::get<SlotCounts>(counts).at("s"), UINT64_MAX);
  EXPECT_EQ(graph.counters.slot_expansions, 2 * (kLevels + 1));  // the check's walk and this one
}

struct LadderWork {
  uint64_t interfaces;
  uint64_t candidates;
  uint64_t slots;
};

LadderWork diamond_ladder(size_t levels) {
  CatalogGraph graph = ladder(levels);
  EXPECT_EQ(link(graph, "en", {"m0", std::nullopt}), "ok " + std::to_string(levels + 1) + "+0");
  return {graph.counters.interface_expansions, graph.counters.candidate_steps, graph.counters.slot_expansions};
}

TEST(GraphScale, DiamondLadderExpandsEachLevelOnce) {
  LadderWork small = diamond_ladder(20);
  LadderWork large = diamond_ladder(40);
  EXPECT_EQ(large.interfaces, 41u);
  EXPECT_LE(large.interfaces, 2.2 * small.interfaces);
  EXPECT_LE(large.candidates, 2.2 * small.candidates);
  EXPECT_LE(large.slots, 2.2 * small.slots);
}

// `catalogs` source catalogs of two messages each (one referencing the
// other), a translation of each in fr, and fr falling back to en; every
// output linked for fr and en. The definitions looked at by selections.
uint64_t definitions_examined(size_t catalogs) {
  GraphFixture f;
  f.package("app", "en").fallback("fr", {"en"});
  for (size_t k = 0; k < catalogs; ++k) {
    std::string a = numbered_name("a", k), b = numbered_name("b", k);
    f.catalog(numbered_name("en", k) + ".ftl", "app", "en", a + " = x { " + b + " }\n" + b + " = y\n    .t = z\n",
              numbered_name("layer", k));
    f.catalog(numbered_name("fr", k) + ".ftl", "app", "fr", a + " = X { " + b + " }\n", numbered_name("layer", k));
  }
  CatalogGraph graph = f.graph_or_fail();
  EXPECT_EQ(std::get<std::vector<CompilerDiagnostic>>(collect_missing_type_diagnostics(graph)).size(), 0u);
  auto outputs = collect_public_outputs(graph);
  EXPECT_EQ(outputs.size(), 3 * catalogs);
  for (const auto& output : outputs) {
    for (const char* locale : {"en", "fr"}) EXPECT_TRUE(link(graph, locale, output).starts_with("ok"));
    EXPECT_TRUE(std::holds_alternative<size_t>(check_owner_source_output(graph, output)));
  }
  return graph.counters.definitions_examined;
}

TEST(GraphScale, SelectionsStayLinearAsCatalogsAndMessagesDouble) {
  uint64_t small = definitions_examined(100);
  uint64_t large = definitions_examined(200);
  EXPECT_GT(small, 0u);
  EXPECT_LE(large, 2.2 * small);
}

}  // namespace
}  // namespace zarvo::i18n
