// The checks before the graph in their order, with their exact texts, and
// the parse cache: what a compile reuses, parses, invalidates and evicts,
// and what a failure leaves behind.
#include <gtest/gtest.h>

#include "i18n/compiler/compile_preparation.hpp"
#include "i18n/compiler/link_unit.hpp"

namespace {

using namespace zarvo::i18n;

// Leaves missing_param_type as make_catalog_spec sets it; a test that needs another level changes
// the returned spec.
CatalogSpec catalog(std::string path, std::string source, std::string locale = "en", std::string package = "app",
                    int32_t precedence = 0) {
  CatalogSpec spec = make_catalog_spec(std::move(path), std::move(source));
  spec.package = std::move(package);
  spec.layer = "base";
  spec.locale = std::move(locale);
  spec.precedence = precedence;
  return spec;
}

// A request that passes the checks as it stands, so a test breaks only what it means to break.
// Preparation does not ask that a catalog's package be declared here: later tests prepare "lib"
// and "aa" catalogs against this single "app" package.
CompileRequest request(std::vector<CatalogSpec> catalogs, std::vector<std::string> locales = {"en"}) {
  CompileRequest r;
  r.schema_version = 1;
  r.active_locales = std::move(locales);
  r.packages = {PackageSpec{"app", "en", {}}};
  r.catalogs = std::move(catalogs);
  return r;
}

// The cache comes in by reference so that the caller can look at what the failed compile left in
// it. An unexpected success is recorded without ending the test, and the empty error returned then
// fails the caller's comparisons as well.
I18nError error_of(ParseCache& cache, CompileRequest r) {
  auto prepared = prepare_compile(cache, std::move(r));
  if (auto* error = std::get_if<I18nError>(&prepared)) return *error;
  ADD_FAILURE() << "prepared";
  return {};
}

PreparedCompile prepared_or_fail(ParseCache& cache, CompileRequest r) {
  auto prepared = prepare_compile(cache, std::move(r));
  if (auto* error = std::get_if<I18nError>(&prepared)) {
    ADD_FAILURE() << error->code << " " << error->message;
    return {};
  }
  return std::move(std::get<PreparedCompile>(prepared));
}

// The first three cases each carry two faults, and the expected code shows which check runs first:
// schema version, then empty active locales, then link units, then canonical locale names.
// Swapping two of those checks changes the reported code.
TEST(CompilePreparation, ChecksInOrderWithTheirTexts) {
  auto base = [] { return request({catalog("app/en.ftl", "a = A\n")}); };
  struct Case {
    CompileRequest request;
    std::string_view code;
    std::string message;
  };
  std::vector<Case> cases;
  {
    CompileRequest r = base();
    r.schema_version = 2;
    r.active_locales.clear();
    cases.push_back({r, "I18N_SCHEMA_VERSION", "expected schema_version 1, got 2"});
  }
  {
    CompileRequest r = base();
    r.active_locales.clear();
    r.link_units.push_back({"not json", "l", 0});
    cases.push_back({r, "I18N_NO_ACTIVE_LOCALES", "active_locales must not be empty"});
  }
  {
    CompileRequest r = base();
    // "EN" is not canonical either, yet the link unit is what gets reported, so units are read
    // before locale names are checked.
    r.active_locales = {"EN"};
    r.link_units.push_back({"[]", "l", 0});
    cases.push_back({r, "I18N_LINK_UNIT_JSON",
                     "invalid compiled link unit: invalid length 0, expected struct LinkUnit with 5 elements at line 1 "
                     "column 1"});
  }
  {
    CompileRequest r = base();
    // Both names have the canonical form "en-US", but the second is refused for its spelling, not
    // as a duplicate.
    r.active_locales = {"en-US", "en-us"};
    cases.push_back({r, "I18N_LOCALE_NONCANONICAL", "active_locales must use canonical locale \"en-US\", got \"en-us\""});
  }
  {
    CompileRequest r = base();
    // The repeated name is not next to its first use, so comparing neighbours would miss it.
    r.active_locales = {"en-US", "en", "en-US"};
    cases.push_back({r, "I18N_ACTIVE_LOCALE_DUPLICATE", "active locale \"en-US\" is declared more than once"});
  }
  {
    CompileRequest r = base();
    r.packages[0].source_locale = "EN";
    cases.push_back({r, "I18N_LOCALE_NONCANONICAL", "package \"app\" source_locale must use canonical locale \"en\", got \"EN\""});
  }
  {
    CompileRequest r = base();
    r.catalogs[0].locale = "EN";
    cases.push_back({r, "I18N_LOCALE_NONCANONICAL", "catalog \"app/en.ftl\" locale must use canonical locale \"en\", got \"EN\""});
  }
  {
    CompileRequest r = base();
    // "EN" is also undeclared as written; the spelling is reported before the unknown locale. The
    // empty list leaves only the key to be at fault.
    r.fallbacks["EN"] = {};
    cases.push_back({r, "I18N_LOCALE_NONCANONICAL", "fallback locale must use canonical locale \"en\", got \"EN\""});
  }
  {
    CompileRequest r = base();
    // Declaring "de-CH" keeps the key valid, so the error has to come from the entry "DE".
    r.active_locales = {"en", "de-CH"};
    r.fallbacks["de-CH"] = {"DE"};
    cases.push_back(
        {r, "I18N_LOCALE_NONCANONICAL", "fallbacks[\"de-CH\"] must use canonical locale \"de\", got \"DE\""});
  }
  {
    CompileRequest r = base();
    r.fallbacks["fr"] = {"en"};
    cases.push_back({r, "I18N_FALLBACK_UNKNOWN_LOCALE", "fallback graph names undeclared locale \"fr\""});
  }
  {
    CompileRequest r = base();
    // Both locales are declared, which leaves the repetition as the only fault.
    r.active_locales = {"fr-CA", "fr"};
    r.fallbacks["fr-CA"] = {"fr", "fr"};
    cases.push_back({r, "I18N_FALLBACK_DUPLICATE", "fallback \"fr\" is repeated for \"fr-CA\""});
  }
  {
    CompileRequest r = base();
    r.formats.number["bad name"] = {};
    cases.push_back({r, "I18N_FORMAT_PROFILE_NAME",
                     "number format profile name \"bad name\" must use only ASCII letters, digits, '-' and '_'"});
  }
  for (auto& c : cases) {
    // A new cache for each case makes the emptiness check below mean that this very request stored
    // no parsed catalog before it was refused.
    ParseCache cache;
    I18nError error = error_of(cache, std::move(c.request));
    EXPECT_EQ(error.code, c.code) << c.message;
    EXPECT_EQ(error.message, c.message);
    EXPECT_FALSE(error.path.has_value());
    EXPECT_TRUE(cache.empty());
  }
}

// Declared locales are gathered from three places: "fr" from the active list, "de" from the
// package's source locale, "it" and "en" from the catalogs. The fallback uses only names outside
// the active list, so checking against that list alone would refuse it.
TEST(CompilePreparation, FallbacksMayNameAnyDeclaredLocale) {
  ParseCache cache;
  CompileRequest r = request({catalog("app/en.ftl", "a = A\n"), catalog("app/it.ftl", "a = A\n", "it")}, {"fr"});
  r.packages[0].source_locale = "de";
  r.fallbacks["it"] = {"de", "en"};
  prepared_or_fail(cache, std::move(r));
}

TEST(CompilePreparation, CacheCountsAcrossCompiles) {
  ParseCache cache;
  auto first = prepared_or_fail(cache, request({catalog("a.ftl", "a = A\n"), catalog("b.ftl", "b = B\n")}));
  EXPECT_EQ(first.stats, (CompileStats{2, 0, 0, 0, 0}));
  auto again = prepared_or_fail(cache, request({catalog("a.ftl", "a = A\n"), catalog("b.ftl", "b = B\n")}));
  EXPECT_EQ(again.stats, (CompileStats{0, 2, 0, 0, 0}));
  EXPECT_EQ(again.definitions[0].checked, first.definitions[0].checked);  // shared, not copied
  CatalogSpec level = catalog("a.ftl", "a = A\n");
  // The level is not part of what decides reuse: a.ftl counts as reused although its level
  // changed. b.ftl has new text, so it is both parsed and invalidated, and c.ftl is new, which
  // gives 2 parsed, 1 reused, 1 invalidated.
  level.missing_param_type = MissingParamType::kError;
  auto changed = prepared_or_fail(cache, request({level, catalog("b.ftl", "b = C\n"), catalog("c.ftl", "c = C\n", "en",
                                                                                              "app", 1)}));
  EXPECT_EQ(changed.stats, (CompileStats{2, 1, 1, 0, 0}));
  // The path belongs to the identity, so the same text under a2.ftl is parsed again, and the three
  // entries this request does not name are evicted.
  auto moved = prepared_or_fail(cache, request({catalog("a2.ftl", "a = A\n")}));
  EXPECT_EQ(moved.stats, (CompileStats{1, 0, 0, 3, 0}));
  EXPECT_EQ(cache.size(), 1u);
}

TEST(CompilePreparation, DefinitionsInSortedOrderLinkedFirst) {
  ParseCache cache;
  std::vector<CatalogSpec> unit_catalogs = {catalog("lib/en.ftl", "l = L\n", "en", "lib")};
  // This compile also puts lib/en.ftl in the shared cache, which matters for the eviction count at
  // the end.
  auto unit_checked = prepared_or_fail(cache, request(unit_catalogs)).request_checked;
  LinkUnit unit;
  unit.compiler_version = "0.1.0";
  unit.packages = {PackageSpec{"lib", "en", {"l"}}};
  unit.catalogs = {make_link_catalog(unit_catalogs[0], unit_checked[0])};
  // The revision is computed from the packages and catalogs, so both must be filled in first.
  unit.revision = std::get<std::string>(link_unit_revision(unit.packages, unit.catalogs));
  CompileRequest r = request({catalog("p10", "a = A\n", "en", "app", 10), catalog("p9", "a = A\n", "en", "app", 9),
                              catalog("m", "a = A\n", "de", "app", 10), catalog("z", "a = A\n", "en", "aa", -1)});
  r.link_units.push_back({std::get<std::string>(write_link_unit(unit)), "vendor", 3});
  auto prepared = prepared_or_fail(cache, std::move(r));
  std::vector<std::string> paths;
  for (const auto& definition : prepared.definitions) paths.push_back(definition.spec.path);
  // Request catalogs sort by package, locale, then precedence as a number: 9 comes before 10,
  // where text order would put "p10" first. "lib" would sort last by package but leads because it
  // is linked.
  EXPECT_EQ(paths, (std::vector<std::string>{"lib/en.ftl", "z", "m", "p9", "p10"}));
  // Layer and precedence come from the link input, replacing the "base" and 0 the catalog was
  // built with.
  EXPECT_EQ(prepared.definitions[0].spec.layer, "vendor");
  EXPECT_EQ(prepared.definitions[0].spec.precedence, 3);
  EXPECT_EQ(prepared.definitions[0].spec.source, diagnostic_layout("l = L\n"));
  EXPECT_EQ(prepared.request.packages.size(), 2u);
  // The one eviction is the lib/en.ftl entry from the first compile; the linked catalog of the
  // same path does not keep it alive.
  EXPECT_EQ(prepared.stats, (CompileStats{4, 0, 0, 1, 0}));  // the unit's catalogs count for nothing
}

TEST(CompilePreparation, FailuresKeepWhatWasDone) {
  ParseCache cache;
  prepared_or_fail(cache, request({catalog("old.ftl", "o = O\n")}));
  CompileRequest bad_registry = request({catalog("a.ftl", "a = A\n")});
  bad_registry.formats.date["d"].input.emplace().two_digit_year_start = 0;
  EXPECT_EQ(error_of(cache, std::move(bad_registry)).code, "I18N_FORMAT_PROFILE");
  ASSERT_EQ(cache.size(), 1u);  // nothing evicted before the checks passed
  // Sorted by package, locale, precedence: the third catalog fails.
  I18nError error = error_of(cache, request({catalog("c", "c = {", "en", "app", 3), catalog("a", "a = A\n", "en", "app", 1),
                                             catalog("b", "b = B\n", "en", "app", 2)}));
  // "c" stands first in the request but is reached last, after "a" and "b" have been parsed and
  // stored.
  EXPECT_EQ(error.code, "I18N_FTL_SYNTAX");
  EXPECT_EQ(error.path, "c");
  // The two entries are "a" and "b": old.ftl was evicted although the compile failed, and the
  // failed catalog left no entry. The next compile confirms it with two reuses and no eviction.
  EXPECT_EQ(cache.size(), 2u);
  auto next = prepared_or_fail(cache, request({catalog("a", "a = A\n", "en", "app", 1), catalog("b", "b = B\n", "en", "app", 2)}));
  EXPECT_EQ(next.stats, (CompileStats{0, 2, 0, 0, 0}));
}

TEST(CompilePreparation, SameIdentityTwice) {
  ParseCache cache;
  auto same = prepared_or_fail(cache, request({catalog("a.ftl", "a = A\n"), catalog("a.ftl", "a = A\n")}));
  // The second catalog finds the entry the first has just stored. Preparation does not refuse the
  // repetition; both definitions are kept.
  EXPECT_EQ(same.stats, (CompileStats{1, 1, 0, 0, 0}));
  EXPECT_EQ(same.definitions.size(), 2u);
  // Without this the first catalog would be reused and the counts would differ.
  cache.clear();
  auto differ = prepared_or_fail(cache, request({catalog("a.ftl", "a = A\n"), catalog("a.ftl", "b = B\n")}));
  EXPECT_EQ(differ.stats, (CompileStats{2, 0, 1, 0, 0}));  // the second replaces the first
  ASSERT_EQ(differ.request_checked.size(), 2u);  // each catalog keeps the form it was compiled with
  EXPECT_TRUE(differ.request_checked[0]->messages.contains("a"));
  EXPECT_TRUE(differ.request_checked[1]->messages.contains("b"));
  EXPECT_TRUE(cache.begin()->second->messages.contains("b"));
}

TEST(CompilePreparation, DuplicateChecksAreLinear) {
  for (size_t n : {1000, 2000}) {
    CompileRequest r = request({catalog("a.ftl", "a = A\n")});
    r.active_locales.clear();
    // The names are all distinct, so the duplicate check runs through the whole list. The fallback
    // key "en" stays declared through the package and the catalog.
    for (size_t i = 0; i < n; ++i) r.active_locales.push_back("en-x-l" + std::to_string(i));
    r.fallbacks["en"] = r.active_locales;
    ParseCache cache;
    PreparationCounters counters;
    ASSERT_TRUE(std::holds_alternative<PreparedCompile>(prepare_compile(cache, std::move(r), &counters)));
    // One check for each active locale and one for each fallback entry: 2000 for n = 1000 and 4000
    // for n = 2000. Comparing every pair would roughly quadruple the count when n doubles.
    EXPECT_EQ(counters.duplicate_checks, 2 * n);
  }
}

}  // namespace
