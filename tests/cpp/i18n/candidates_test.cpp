// Translation candidates along the locale chain, private terms in their own
// catalog, and the checks on the chosen translation (references and Slots).
#include <gtest/gtest.h>

#include "graph_fixture.hpp"
#include "i18n/compiler/graph/candidates.hpp"
#include "i18n/compiler/graph/interfaces.hpp"
#include "i18n/compiler/graph/slot_counts.hpp"

namespace zarvo::i18n {
namespace {

using testing::describe;
using testing::GraphFixture;

// "locale: output=path ... | term@path ...", or the error.
std::string candidate_of(const CatalogGraph& graph, std::string_view locale, PublicOutput output) {
  // The result holds either an I18nError or a TranslationCandidate, so the get_if test must come
  // before the std::get below, which would throw on an error.
  auto result = resolve_public_message(graph, locale, output);
  if (auto* error = std::get_if<I18nError>(&result)) return describe(*error);
  const auto& candidate = std::get<TranslationCandidate>(result);
  std::string out = candidate.bundle_locale + ":";
  // Entries come out in key order, not in the order they were reached: a walk from m through
  // m.title to k prints as k, m, m.title. The index leads into graph.definitions, which shows the
  // catalog that supplied the text.
  for (const auto& [reached, index] : candidate.messages) {
    out += " " + (reached.attribute ? reached.message + "." + *reached.attribute : reached.message) + "=" +
           graph.definitions[index].path;
  }
  out += " |";
  // A private term is keyed by the definition it was found in as well as its name, and the name is
  // stored without its leading dash.
  for (const auto& [index, term] : candidate.private_terms) out += " -" + term + "@" + graph.definitions[index].path;
  return out;
}

// Errors from building the graph get a "graph: " prefix, so an expected string without it also
// proves that the graph was built and that resolving the message failed.
std::string candidate_of(const GraphFixture& fixture, std::string_view locale, PublicOutput output) {
  auto built = fixture.graph();
  if (auto* error = std::get_if<I18nError>(&built)) return "graph: " + describe(*error);
  return candidate_of(std::get<CatalogGraph>(built), locale, std::move(output));
}

TEST(Candidates, LocaleChainAndSelection) {
  GraphFixture f;
  // The last two catalog arguments are the layer and the order within it. Both lib-fr catalogs
  // define n in layer "lib", and the one with order 2 wins over order 1, hence n=lib-fr2.ftl
  // below.
  f.package("app", "en")
      .package("lib", "en", {"n"})
      .catalog("en.ftl", "app", "en", "m = M { n }\nsolo = S\n")
      .catalog("lib-en.ftl", "lib", "en", "n = N\n", "lib")
      .catalog("fr.ftl", "app", "fr", "m = Mf { n }\nsolo = Sf\n")
      .catalog("lib-fr.ftl", "lib", "fr", "n = Nf\n", "lib", 1)
      .catalog("lib-fr2.ftl", "lib", "fr", "n = Nf2\n", "lib", 2)
      .catalog("fr-CA.ftl", "app", "fr-CA", "m = Mc { n }\n")
      .fallback("fr-CA", {"fr"});
  CatalogGraph graph = f.graph_or_fail();
  // fr-CA lacks n, so fr serves m and everything it reaches.
  EXPECT_EQ(candidate_of(graph, "fr-CA", {"m", std::nullopt}), "fr: m=fr.ftl n=lib-fr2.ftl |");
  ReferencePath path;
  // Collecting directly for fr-CA shows the error that resolve_public_message passes over when it
  // falls back to fr. The candidate and the path are filled in by the call, so they start out
  // empty.
  TranslationCandidate partial{"fr-CA", {}, {}};
  EXPECT_EQ(describe(collect_translation_graph(graph, "fr-CA", {"m", std::nullopt}, partial, path)),
            "I18N_CANDIDATE_INCOMPLETE: locale \"fr-CA\" is missing \"n\"");
  EXPECT_EQ(candidate_of(graph, "fr-CA", {"solo", std::nullopt}), "fr: solo=fr.ftl |");
  // No catalog or fallback exists for de, so the chain goes straight to en, the locale the app
  // package was declared with.
  EXPECT_EQ(candidate_of(graph, "de", {"solo", std::nullopt}), "en: solo=en.ftl |");
  EXPECT_EQ(candidate_of(graph, "en", {"m", std::nullopt}), "en: m=en.ftl n=lib-en.ftl |");
}

TEST(Candidates, LastIncompleteLocaleIsReported) {
  GraphFixture f;
  // The chain for m is de, then en. Only the fr catalog has n.title, and although lib is declared
  // with fr, that locale is not tried. Both candidates are incomplete, and the error names en
  // because it was the last one tried.
  f.package("app", "en")
      .package("lib", "fr", {"n"})
      .catalog("en.ftl", "app", "en", "m = M { n.title }\n")
      .catalog("lib.ftl", "lib", "fr", "n = N\n    .title = T\n")
      .catalog("de.ftl", "app", "de", "m = D { n.title }\n");
  EXPECT_EQ(candidate_of(f, "de", {"m", std::nullopt}),
            "I18N_CANDIDATE_INCOMPLETE: locale \"en\" is missing \"n.title\"");
}

TEST(Candidates, ReferencesTermsAndCycles) {
  struct Row {
    const char* name;
    std::string translation;  // the fr catalog
    std::string expected;
  };
  const std::string source =
      "# @param {str} $n\nm = { $n }\n    .title = T\n# @param {str} $v\nk = { $v }\n-brand = B\n";
  // In the term variable row the span 0-1 is the name of message m, not a place inside -a, and the
  // variable is reported ahead of the unknown reference ghost. The next row shows that the ban
  // covers a term's own text only: -a may reach k, which uses $v. In the last row $count is
  // reported before $zz although it is written later, because "count" sorts first; the span 15-20
  // covers the name after the dollar sign at offset 14.
  const Row rows[] = {
      {"attribute reached twice is collected once", "m = { m.title } { m.title } { $n }\n    .title = { -brand }\n-brand = B\n",
       "fr: m=fr.ftl m.title=fr.ftl | -brand@fr.ftl"},
      {"translation cycle", "m = { k } { $n }\n    .title = t\nk = { m }\n",
       "I18N_REFERENCE_CYCLE: public reference cycle reaches \"m\""},
      {"term cycle through a term", "m = { -a } { $n }\n    .title = t\n-a = { -b }\n-b = { -a }\n",
       "I18N_REFERENCE_CYCLE: message/term reference cycle reaches \"-a\""},
      {"term with a variable", "m = { -a } { $n }\n    .title = t\n-a = { $n } { ghost }\n",
       "I18N_UNSUPPORTED_TERM_VARIABLE: private term -a uses variables; parameterized private terms are not "
       "supported yet @fr.ftl:0-1 1:1 [m]"},
      {"term reaching a message with variables", "m = { -a }\n    .title = t\n-a = { m.title }{ k }\nk = { $v }\n",
       "fr: k=fr.ftl m=fr.ftl m.title=fr.ftl | -a@fr.ftl"},
      {"added variable, first in byte order",
       "m = { $zz } { $count } { $count }\n    .title = t\n",
       "I18N_TRANSLATION_VARIABLE_ADDED: translation of \"m\" introduces undeclared variable $count @fr.ftl:15-20 "
       "1:16 [m]"},
  };
  for (const Row& row : rows) {
    GraphFixture f;
    // The "terms" layer defines -a and -brand again for the same locale. Rows that list private
    // terms expect them from fr.ftl, so a lookup that strayed into another catalog would change
    // the expected text.
    f.package("app", "en")
        .catalog("en.ftl", "app", "en", source)
        .catalog("fr.ftl", "app", "fr", row.translation)
        .catalog("fr-terms.ftl", "app", "fr", "-a = A\n-brand = B\n", "terms");
    EXPECT_EQ(candidate_of(f, "fr", {"m", std::nullopt}), row.expected) << row.name;
  }
}

TEST(Candidates, PrivateTermsStayInTheirCatalog) {
  GraphFixture f;
  // Definitions are indexed in the order the catalogs are added here: 1 is fr.ftl and 2 is
  // fr-b.ftl. The calls below pass these numbers, so reordering the catalogs means changing them
  // too.
  f.package("app", "en")
      .catalog("en.ftl", "app", "en", "m = M\nn = N\n")
      .catalog("fr.ftl", "app", "fr", "m = { -brand }\nn = { -brand }{ -brand }\n-brand = B\n")
      .catalog("fr-b.ftl", "app", "fr", "k = { -brand }\n", "other")
      .catalog("fr-c.ftl", "app", "fr", "-brand = C\n", "other", 1);
  CatalogGraph graph = f.graph_or_fail();
  EXPECT_EQ(candidate_of(graph, "fr", {"n", std::nullopt}), "fr: n=fr.ftl | -brand@fr.ftl");
  TranslationCandidate candidate{"fr", {}, {}};
  ReferencePath path;
  // The catalog fr-c.ftl does define -brand, in the same locale and layer as fr-b.ftl, yet the
  // lookup from definition 2 still fails: sharing a layer is not enough, the term must be in the
  // same catalog.
  EXPECT_EQ(describe(resolve_private_terms(graph, "fr", 2, "brand", candidate, path, "k")),
            "I18N_CANDIDATE_INCOMPLETE: locale \"fr\" layer \"other\" is missing private term -brand");
  // A false value means no error. The term is resolved for two different messages into one
  // candidate, which must still hold a single entry for it.
  EXPECT_FALSE(resolve_private_terms(graph, "fr", 1, "brand", candidate, path, "m"));
  EXPECT_FALSE(resolve_private_terms(graph, "fr", 1, "brand", candidate, path, "n"));
  EXPECT_EQ(candidate.private_terms.size(), 1u);
  // The path tracks the references being followed, and one path served all three calls, so it must
  // be empty again even after the call that failed.
  EXPECT_TRUE(path.empty());
}

// The reference checks and the Slot check, with their locations.
TEST(Candidates, OutputChecks) {
  struct Row {
    const char* name;
    std::string source;
    std::string translation;
    std::string expected;
  };
  // For an argument or type that comes in through a reference, the location is the name of the
  // referenced message: in the first row cart-items starts at offset 30, after 28 characters and
  // two line breaks. The Slot usage errors point at the variable itself, dollar sign included.
  // Required Slots are judged by the variant with the fewest: one and none gives none, so $s is
  // missing, while one and two gives one, which is enough. A Slot supplied by a referenced message
  // counts as well.
  const Row rows[] = {
      {"argument added through a reference", "cart = Cart\n# @param {int} $count\ncart-items = { NUMBER($count, profile: \"p\") }\n",
       "cart = Panier { cart-items }\n\ncart-items = { NUMBER($count, profile: \"p\") }\n",
       "I18N_TRANSLATION_REFERENCE_ARGUMENT_ADDED: translation graph for \"cart\" introduces $count through public "
       "reference \"cart-items\" @fr.ftl:30-40 3:1 [cart-items]"},
      {"type conflict through a reference",
       "# @param {int} $count\ncart = { NUMBER($count, profile: \"p\") }\n# @param {Decimal} $count\ncart-items = { "
       "NUMBER($count, profile: \"p\") }\n",
       "cart = { NUMBER($count, profile: \"p\") } { cart-items }\ncart-items = { NUMBER($count, profile: \"p\") }\n",
       "I18N_TRANSLATION_REFERENCE_TYPE_CONFLICT: translation graph for \"cart\" needs $count as Decimal, but its "
       "source interface declares int @fr.ftl:55-65 2:1 [cart-items]"},
      {"Slot in one variant only",
       "# @param {int} $n\n# @param {Slot} $s\ncart = { $n ->\n    [one] { $s }\n   *[other] { $s } { $s }\n}\n",
       "\ncart = { $n ->\n    [one] { $s }\n   *[other] none\n}\n",
       "I18N_REQUIRED_SLOT_MISSING: translation of \"cart\" omits required Slot $s on a reachable path @fr.ftl:1-5 2:1 "
       "[cart]"},
      {"Slot in every variant", "# @param {int} $n\n# @param {Slot} $s\ncart = { $s } { NUMBER($n, profile: \"p\") }\n",
       "cart = { $n ->\n    [one] { $s }\n   *[other] { $s } { $s }\n}\n", "ok"},
      {"Slot through a reference", "# @param {Slot} $s\ncart = { $s }\n# @param {Slot} $s\ncart-items = { $s }\n",
       "cart = { cart-items }\ncart-items = <{ $s }>\n", "ok"},
      {"Slot nested", "# @param {Slot} $s\ncart = { $s }\n", "cart = { { $s } }\n",
       "I18N_SLOT_NESTED: Slot values must be direct standalone placeables @fr.ftl:11-13 1:12 [cart]"},
      {"Slot passed to a function", "# @param {Slot} $s\ncart = { $s }\n", "cart = { $s }{ NUMBER($s, profile: \"p\") }\n",
       "I18N_SLOT_FUNCTION: Slot values cannot be passed to authored Fluent functions @fr.ftl:22-24 1:23 [cart]"},
      {"Slot as a selector", "# @param {Slot} $s\ncart = { $s }\n", "cart = { $s ->\n   *[x] { $s }\n}\n",
       "I18N_SLOT_SELECTOR: Slot values cannot be selectors @fr.ftl:9-11 1:10 [cart]"},
  };
  for (const Row& row : rows) {
    GraphFixture f;
    f.package("app", "en").catalog("en.ftl", "app", "en", row.source).catalog("fr.ftl", "app", "fr", row.translation);
    auto built = f.graph();
    // A failed ASSERT leaves the whole test, so later rows do not run. It is needed here because
    // the std::get below would throw on an error.
    ASSERT_TRUE(std::holds_alternative<CatalogGraph>(built)) << row.name << ": " << describe(built);
    const CatalogGraph& graph = std::get<CatalogGraph>(built);
    PublicOutput cart{"cart", std::nullopt};
    auto candidate = resolve_public_message(graph, "fr", cart);
    ASSERT_TRUE(std::holds_alternative<TranslationCandidate>(candidate)) << row.name << ": " << describe(candidate);
    // The contract is built from the source side of cart, and both checks measure the fr candidate
    // against it.
    Contract contract = std::get<Contract>(output_contract(graph, cart));
    std::optional<I18nError> error =
        check_translation_references(graph, cart, std::get<TranslationCandidate>(candidate), contract);
    // Slots are counted only when the references pass, so a row's expected text is the first error
    // of the two checks, or "ok" when neither finds one.
    if (!error) error = check_required_slots(graph, cart, std::get<TranslationCandidate>(candidate), contract);
    EXPECT_EQ(describe(error), row.expected) << row.name;
  }
}

TEST(SlotCounts, LeastCountsPerPath) {
  GraphFixture f;
  // Outside the select, $a appears twice. For $b the [one] variant has its own use plus the one
  // inside n, which makes 2, while [other] has 1. The least count per path is therefore a = 2 and
  // b = 1.
  f.package("app", "en")
      .catalog("en.ftl", "app", "en",
               "# @param {int} $n\n# @param {Slot} $a\n# @param {Slot} $b\n"
               "m = { $a }{ $a } { $n ->\n    [one] { $b }{ n }\n   *[other] { $b }\n}\n"
               "# @param {Slot} $b\nn = { $b }\n");
  CatalogGraph graph = f.graph_or_fail();
  PublicOutput m{"m", std::nullopt};
  auto candidate = std::get<TranslationCandidate>(resolve_public_message(graph, "en", m));
  Contract contract = std::get<Contract>(output_contract(graph, m));
  // The int parameter $n is left out, as only parameters declared as Slot are counted.
  EXPECT_EQ(slot_parameters(contract), (std::vector<std::string>{"a", "b"}));
  ReferencePath path;
  auto counts = count_output_slots(graph, m, candidate, contract, path);
  EXPECT_EQ(std::get<SlotCounts>(counts), (SlotCounts{{"a", 2}, {"b", 1}}));
  // Counting follows the reference to n through this path and must take it off again before
  // returning.
  EXPECT_TRUE(path.empty());
}

}  // namespace
}  // namespace zarvo::i18n
