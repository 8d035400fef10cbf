// The catalog graph: the build steps in order with their exact errors, the
// selection order, owner sources, missing-type warnings, public outputs,
// format operations, the fallback cycle check and closure, and internal ids.
#include <gtest/gtest.h>

#include "graph_fixture.hpp"
#include "i18n/compiler/graph/candidates.hpp"
#include "i18n/compiler/graph/fallback_graph.hpp"
#include "i18n/compiler/graph/output_lookups.hpp"
#include "support/sha256.hpp"

namespace zarvo::i18n {
namespace {

using testing::describe;
using testing::FixtureCatalog;
using testing::GraphFixture;
using namespace std::string_literals;

// An internal id is a fixed prefix plus the first 20 hex digits of a SHA-256 over a versioned key.
// The key strings below list locale, output or term name, package, layer and path in that order,
// so moving a catalog file changes its ids just as a change of locale does.
TEST(InternalIds, MessageAndTermKeys) {
  CatalogDefinition d;
  d.package = "app";
  d.layer = "base";
  d.path = "app/en.ftl";
  // NUL separates the fields, so the literal needs the s suffix: read as a plain C string, the key
  // would stop at the first NUL and be just v1. An octal escape takes up to three octal digits, so
  // a field starting with 0 to 7 would have to go into a literal of its own.
  std::string key = "v1\0en\0title.tooltip\0app\0base\0app/en.ftl"s;
  // The written-out digest pins the id itself, while the next check rebuilds it from the key. If
  // the hash helper changed, both sides of that second check could move together and only this
  // line would notice.
  EXPECT_EQ(message_internal_id("en", PublicOutput{"title", "tooltip"}, d), "zarvo-75fce21061ac2321ee16");
  EXPECT_EQ(message_internal_id("en", PublicOutput{"title", "tooltip"}, d),
            "zarvo-" + support::sha256_hex(key).substr(0, 20));
  std::string term_key = "v1-term\0en\0brand\0app\0base\0app/en.ftl"s;
  EXPECT_EQ(term_internal_id("en", "brand", d), "zarvo-term-" + support::sha256_hex(term_key).substr(0, 20));
  EXPECT_NE(message_internal_id("fr", PublicOutput{"title", "tooltip"}, d),
            message_internal_id("en", PublicOutput{"title", "tooltip"}, d));
}

// In the source, m has a value and an attribute, while the message called only has an attribute
// and no value. Pattern lookup gives null for a missing message and also for a missing part of an
// existing one; it does not answer m.aria with the value of m.
TEST(OutputLookups, PatternsAndSpans) {
  std::string source = "m = Value\n    .title = T\nonly =\n    .aria = A\n";
  CatalogDefinition d = testing::fixture_definition(FixtureCatalog{"a.ftl", "app", "en", source});
  const CheckedCatalog& c = *d.checked_catalog;
  EXPECT_NE(find_output_pattern(c, {"m", std::nullopt}), nullptr);
  EXPECT_NE(find_output_pattern(c, {"m", "title"}), nullptr);
  EXPECT_EQ(find_output_pattern(c, {"m", "aria"}), nullptr);
  EXPECT_EQ(find_output_pattern(c, {"only", std::nullopt}), nullptr);
  EXPECT_EQ(find_output_pattern(c, {"absent", std::nullopt}), nullptr);
  // The name starts at byte 15, after the ten bytes of the first line, four blanks and the dot,
  // and its span is 15 to 20 without the dot. For the absent m.aria the span falls back to the
  // message id at 0 to 1, so an error about it still has a place to point at.
  uint64_t title = source.find("title");
  EXPECT_EQ(output_definition_span(c, {"m", "title"}), (Span{title, title + 5}));
  EXPECT_EQ(output_definition_span(c, {"m", "aria"}), (Span{0, 1}));
  EXPECT_EQ(output_id_text({"m", "title"}), "m.title");
}

// Each row: a project and the first error of building its graph.
struct BuildCase {
  const char* name;
  GraphFixture fixture;
  // Either ok or the text of the error: code, message, then where known the path with byte range,
  // line and column, a note for the earlier definition, and the message id in brackets.
  std::string expected;
};

// Several rows carry more than one fault, and the error that comes out shows which check runs
// first. Reordering the build steps changes these texts even if each check still works alone.
TEST(CatalogGraph, BuildErrorsInStepOrder) {
  const std::string hello = "hello = Hi\n";
  std::vector<BuildCase> cases;
  cases.push_back({"duplicate package",
                   GraphFixture().package("app", "en").package("app", "en"),
                   "I18N_DUPLICATE_PACKAGE: package \"app\" is declared more than once"});
  // Duplicate owner, unknown package and a fallback cycle: the owner first.
  cases.push_back({"owner before package and cycle",
                   GraphFixture()
                       .package("a", "en", {"hello"})
                       .package("b", "en", {"hello"})
                       .catalog("x.ftl", "ghost", "en", hello)
                       .fallback("en", {"en"}),
                   "I18N_DUPLICATE_OWNER: message \"hello\" is exported by both \"a\" and \"b\""});
  // Both the package ghost and the loop from en to itself are wrong here. With the row above this
  // fixes the order as owners, then catalog packages, then fallback cycles.
  cases.push_back({"package before cycle",
                   GraphFixture().package("a", "en", {"hello"}).catalog("x.ftl", "ghost", "en", hello).fallback(
                       "en", {"en"}),
                   "I18N_UNKNOWN_PACKAGE: catalog \"x.ftl\" names unknown package \"ghost\""});
  cases.push_back({"no packages at all", GraphFixture().catalog("x.ftl", "app", "en", hello),
                   "I18N_UNKNOWN_PACKAGE: catalog \"x.ftl\" names unknown package \"app\""});
  // x.ftl and y.ftl define hello in the same slot, which would be refused as a duplicate if the
  // cycle were not found first.
  cases.push_back({"cycle before layer slots",
                   GraphFixture()
                       .package("a", "en")
                       .catalog("x.ftl", "a", "en", hello)
                       .catalog("y.ftl", "a", "en", hello)
                       .fallback("en", {"en"}),
                   "I18N_FALLBACK_CYCLE: fallback graph contains a cycle through \"en\""});
  // Package A has no export list, so it claims the messages of its source-locale catalog, hello
  // among them. B comes later and names hello outright, and an explicit export of a message that
  // already has an owner is an error.
  cases.push_back({"implicit then explicit",
                   GraphFixture()
                       .package("A", "en")
                       .package("B", "en", {"hello"})
                       .catalog("a.ftl", "A", "en", hello)
                       .catalog("b.ftl", "B", "en", hello, "other"),
                   "I18N_DUPLICATE_OWNER: message \"hello\" is exported by both \"A\" and \"B\""});
  // The same two packages in the other order build. B owns hello by name, and A, having no list,
  // takes only what is still unclaimed. The separate layer for b.ftl keeps the two definitions out
  // of one slot.
  cases.push_back({"explicit then implicit",
                   GraphFixture()
                       .package("B", "en", {"hello"})
                       .package("A", "en")
                       .catalog("a.ftl", "A", "en", hello)
                       .catalog("b.ftl", "B", "en", hello, "other"),
                   "ok"});
  // Listing a message twice counts as a second claim, so the package collides with itself and both
  // names in the text are p.
  cases.push_back({"export twice", GraphFixture().package("p", "en", {"hello", "hello"}),
                   "I18N_DUPLICATE_OWNER: message \"hello\" is exported by both \"p\" and \"p\""});
  cases.push_back({"export not defined",
                   GraphFixture().package("app", "en", {"nope"}).catalog("x.ftl", "app", "en", hello),
                   "I18N_OWNER_SOURCE_MISSING: owner \"app\" does not define exported message \"nope\" in source "
                   "locale \"en\""});
  // The definition must be in the owner's source locale; the French one does not count for a
  // package whose source locale is en.
  cases.push_back({"export defined only in a translation",
                   GraphFixture().package("app", "en", {"hello"}).catalog("x.ftl", "app", "fr", hello),
                   "I18N_OWNER_SOURCE_MISSING: owner \"app\" does not define exported message \"hello\" in source "
                   "locale \"en\""});
  cases.push_back({"two packages collide in one slot",
                   GraphFixture()
                       .package("a", "en")
                       .package("b", "en")
                       .catalog("a.ftl", "a", "en", "x = 1\ntitle = A\n")
                       .catalog("b.ftl", "b", "en", "title = B\n", "base", -3)
                       .catalog("c.ftl", "b", "en", "\ntitle = C\n", "base", -3),
                   "I18N_DUPLICATE_LAYER_OUTPUT: message \"title\" is defined more than once in locale \"en\", layer "
                   "\"base\", precedence -3 @c.ftl:1-6 2:1 (note: previous definition is here @b.ftl:0-5 1:1)"});
  cases.push_back({"precedences differ",
                   GraphFixture()
                       .package("a", "en")
                       .package("b", "en", {"other"})
                       .catalog("a.ftl", "a", "en", "title = A\n")
                       .catalog("b.ftl", "b", "en", "title = B\nother = O\n", "base", 1),
                   "ok"});
  cases.push_back({"param declared by a translation",
                   GraphFixture()
                       .package("app", "en")
                       .catalog("en.ftl", "app", "en", "# @param {str} $n\nm = { $n }\n")
                       .catalog("fr.ftl", "app", "fr", "\n# @param {str} $n\nm = { $n }\n"),
                   "I18N_TRANSLATION_PARAM_DECLARATION: only the defining owner's source message or an exact "
                   "source-locale override may declare @param values for \"m\" @fr.ftl:19-20 3:1"});
  // Exact means the same variables with the same types. The description is not compared: en.ftl
  // has one and ov.ftl has none, and the graph still builds.
  cases.push_back({"exact source-locale override",
                   GraphFixture()
                       .package("app", "en")
                       .catalog("en.ftl", "app", "en", "# @param {str} $n - a name\nm = { $n }\n")
                       .catalog("ov.ftl", "app", "en", "# @param {str} $n\nm = { $n }!\n", "override"),
                   "ok"});
  // Here en.ftl carries the override layer, and the error lands on ov.ftl: en.ftl is the source
  // that the other declaration is measured against, and int does not match its str.
  cases.push_back({"override that changes a type",
                   GraphFixture()
                       .package("app", "en")
                       .catalog("en.ftl", "app", "en", "# @param {str} $n\nm = { $n }\n", "override")
                       .catalog("ov.ftl", "app", "en", "# @param {int} $n\nm = { NUMBER($n, profile: \"p\") }\n"),
                   "I18N_TRANSLATION_PARAM_DECLARATION: only the defining owner's source message or an exact "
                   "source-locale override may declare @param values for \"m\" @ov.ftl:18-19 2:1"});
  cases.push_back({"override that adds a variable",
                   GraphFixture()
                       .package("app", "en")
                       .catalog("en.ftl", "app", "en", "# @param {str} $n\nm = { $n }\n", "override")
                       .catalog("ov.ftl", "app", "en", "# @param {str} $n\n# @param {str} $k\nm = { $n }{ $k }\n"),
                   "I18N_TRANSLATION_PARAM_DECLARATION: only the defining owner's source message or an exact "
                   "source-locale override may declare @param values for \"m\" @ov.ftl:36-37 3:1"});
  // The export list names only other, so m belongs to nobody. That is allowed for a message
  // without @param, as the message called private in PublicOutputs shows, but a declaration needs
  // an owner to be checked against.
  cases.push_back({"declaring message without an owner",
                   GraphFixture()
                       .package("app", "en", {"other"})
                       .catalog("en.ftl", "app", "en", "other = O\n# @param {str} $n\nm = { $n }\n"),
                   "I18N_UNKNOWN_PUBLIC_MESSAGE: message \"m\" has no defining package"});
  cases.push_back({"declaration syntax passes through",
                   GraphFixture().package("app", "en").catalog("en.ftl", "app", "en", "# @param {float} $n\nm = { $n }\n"),
                   "I18N_PARAM_TYPE_UNSUPPORTED: unsupported @param type \"float\" @en.ftl:2-19 1:3 [m]"});
  for (const auto& c : cases) EXPECT_EQ(describe(c.fixture.graph()), c.expected) << c.name;
}

// B is declared first and names hello, so A is left with bye. The owner check returns an index
// into the graph's definitions, in the order the catalogs were added: hello resolves to 1, which
// is b.ftl, although a.ftl defines it as well.
TEST(CatalogGraph, OwnersAndOwnerSources) {
  GraphFixture f;
  f.package("B", "en", {"hello"})
      .package("A", "en")
      .catalog("a.ftl", "A", "en", "hello = A\nbye = A\n")
      .catalog("b.ftl", "B", "en", "hello = B\n", "other");
  CatalogGraph graph = f.graph_or_fail();
  EXPECT_EQ(graph.owners.at("hello"), "B");
  EXPECT_EQ(graph.owners.at("bye"), "A");
  EXPECT_EQ(std::get<size_t>(check_owner_source_message(graph, "hello")), 1u);
  EXPECT_EQ(describe(check_owner_source_message(graph, "nope")),
            "I18N_UNKNOWN_PUBLIC_MESSAGE: message \"nope\" has no defining package");
  // The owner and its message exist, but that message has no title attribute, which gets its own
  // error code apart from the unknown message above.
  EXPECT_EQ(describe(check_owner_source_output(graph, {"hello", "title"})),
            "I18N_OWNER_SOURCE_OUTPUT_MISSING: owner source is missing output \"hello.title\"");
}

TEST(CatalogGraph, SelectionLadder) {
  // (precedence, layer, path) of two owner-source catalogs and the winner.
  struct Row {
    int32_t p1;
    const char* layer1;
    const char* path1;
    int32_t p2;
    const char* layer2;
    const char* path2;
    size_t winner;
  };
  // The first two rows are one pair in both list orders: the higher precedence wins although its
  // layer name sorts lower. The next two do the same for the layer, which decides once precedences
  // are equal. The last shows that negative precedences compare as numbers, so -1 beats -2.
  const Row rows[] = {
      {5, "a", "a.ftl", 3, "z", "z.ftl", 0},           {3, "z", "z.ftl", 5, "a", "a.ftl", 1},
      {0, "override", "a.ftl", 0, "base", "b.ftl", 0}, {0, "base", "b.ftl", 0, "override", "a.ftl", 1},
      {-1, "base", "a.ftl", -2, "base", "b.ftl", 0},
  };
  for (const Row& row : rows) {
    GraphFixture f;
    f.package("app", "en")
        .catalog("" + std::string(row.path1), "app", "en", "m = 1\n    .t = 1\n", row.layer1, row.p1)
        .catalog("" + std::string(row.path2), "app", "en", "m = 2\n    .t = 2\n", row.layer2, row.p2);
    CatalogGraph graph = f.graph_or_fail();
    EXPECT_EQ(select_definition(graph, "m", "app", "en"), row.winner) << row.path1 << row.layer1 << row.p1;
    EXPECT_EQ(std::get<size_t>(check_owner_source_output(graph, {"m", "t"})), row.winner);
    // Selection looks only at the exact package and locale. It does not follow fallbacks, so fr
    // finds nothing even though en has the message.
    EXPECT_EQ(select_definition(graph, "m", "app", "fr"), std::nullopt);
    EXPECT_EQ(select_definition(graph, "m", "other", "en"), std::nullopt);
  }
  // Equal precedence and layer for one message is a layer-slot collision,
  // so the path and the list position only break ties in the order itself.
  CatalogGraph tie;
  // The graph is filled by hand, because the build would refuse three definitions of m in one
  // slot.
  tie.definitions.push_back(testing::fixture_definition({"b.ftl", "app", "en", "m = 1\n"}));
  tie.definitions.push_back(testing::fixture_definition({"a.ftl", "app", "en", "m = 2\n"}));
  tie.definitions.push_back(testing::fixture_definition({"a.ftl", "app", "en", "m = 3\n"}));
  // Less means preferred: the smaller path wins, so index 1 (a.ftl) precedes index 0 (b.ftl).
  // Between the two a.ftl entries the lower index wins, and the reverse question must be false to
  // keep the order strict.
  EXPECT_TRUE(selection_less(tie, 1, 0));
  EXPECT_TRUE(selection_less(tie, 1, 2));
  EXPECT_FALSE(selection_less(tie, 2, 1));
}

// Only owner-source catalogs that do not ignore missing types are reported: c.ftl opts out with
// kIgnore and fr.ftl is a translation. In m, $a is declared, while $b, $c and $d are found in a
// selector, a variant and an attribute's function call.
TEST(CatalogGraph, MissingTypeWarnings) {
  GraphFixture f;
  f.package("app", "en")
      .catalog(FixtureCatalog{"b.ftl", "app", "en",
                              "# @param {str} $a\nm = { $a } { $b ->\n    *[x] { $c }\n}\n    .t = { UPPER($d) }\n"})
      .catalog(FixtureCatalog{"a.ftl", "app", "en", "n = { $z } { $y }\n", "other"})
      .catalog(FixtureCatalog{"c.ftl", "app", "en", "q = { $q }\n", "base", 0, MissingParamType::kIgnore})
      .catalog(FixtureCatalog{"fr.ftl", "app", "fr", "m = { $w }\n"});
  CatalogGraph graph = f.graph_or_fail();
  auto diagnostics = std::get<std::vector<CompilerDiagnostic>>(collect_missing_type_diagnostics(graph));
  std::vector<std::string> seen;
  for (const auto& d : diagnostics) {
    EXPECT_EQ(d.code, "zarvo.i18n.missing-param-type");
    EXPECT_EQ(d.severity, "warning");
    seen.push_back(d.path + ":" + std::to_string(d.start) + "-" + std::to_string(d.end) + " " +
                   std::to_string(d.line) + ":" + std::to_string(d.column) + " " + d.message_id + " " + d.message);
  }
  // Catalogs come out by path, so a.ftl leads although b.ftl was added first. Within a message the
  // order is that of the text, $z before $y. Each span covers the name without its dollar sign.
  EXPECT_EQ(seen, (std::vector<std::string>{
                      "a.ftl:7-8 1:8 n Message \"n\" uses $z without an @param type declaration.",
                      "a.ftl:14-15 1:15 n Message \"n\" uses $y without an @param type declaration.",
                      "b.ftl:32-33 2:15 m Message \"m\" uses $b without an @param type declaration.",
                      "b.ftl:49-50 3:13 m Message \"m\" uses $c without an @param type declaration.",
                      "b.ftl:73-74 5:19 m Message \"m\" uses $d without an @param type declaration.",
                  }));
}

TEST(CatalogGraph, PublicOutputs) {
  GraphFixture f;
  f.package("app", "en", {"M", "attrs"})
      .catalog("a.ftl", "app", "en", "M = v\n    .title = t\n    .aria = a\nattrs =\n    .x = x\nprivate = p\n")
      .catalog("b.ftl", "app", "en", "M = w\n    .zeta = z\n", "other");
  CatalogGraph graph = f.graph_or_fail();
  std::vector<std::string> ids;
  for (const auto& output : collect_public_outputs(graph)) ids.push_back(output_id_text(output));
  // The list is the sorted union over both catalogs, with M once although both give it a value.
  // attrs has no value, so only attrs.x appears, and private is left out because it is not
  // exported.
  EXPECT_EQ(ids, (std::vector<std::string>{"M", "M.aria", "M.title", "M.zeta", "attrs.x"}));
}

TEST(CatalogGraph, FormatOperations) {
  ProfileMap<NumberProfile> profiles;
  profiles.emplace("default", NumberProfile{});
  struct Row {
    const char* kind;
    std::optional<std::string> profile;
    std::string expected;
  };
  // Kinds are matched by case: number and datetime are checked, while NUMBER and DATETIME pass
  // like any other kind. An omitted profile is an error even though one called default exists, and
  // datetime is refused whatever profile it names.
  const Row rows[] = {
      {"datetime", "short",
       "I18N_FORMAT_UNRATIFIED: DATETIME in Fluent messages is not available until time-zone conversion and "
       "browser parity are checked"},
      {"number", std::nullopt, "I18N_FORMAT_PROFILE: number operation omitted its profile"},
      {"number", "compact", "I18N_FORMAT_PROFILE_UNKNOWN: unknown number format profile \"compact\""},
      {"number", "default", "ok"},
      {"NUMBER", std::nullopt, "ok"},
      {"DATETIME", std::nullopt, "ok"},
      {"scalar", std::nullopt, "ok"},
  };
  for (const Row& row : rows) EXPECT_EQ(describe(check_format_operation(profiles, row.kind, row.profile)), row.expected);
}

TEST(FallbackGraph, CycleCheck) {
  struct Row {
    FallbackMap map;
    std::string expected;
  };
  // The error names a locale on the cycle, not the one where the search began: from a through b
  // and c back to b it says b. In the fourth row d is reached by two routes, which is no cycle.
  // Targets without a key of their own, such as x, simply end the walk.
  const Row rows[] = {
      {{{"fr", {"fr"}}}, "I18N_FALLBACK_CYCLE: fallback graph contains a cycle through \"fr\""},
      {{{"de", {"fr"}}, {"fr", {"de"}}}, "I18N_FALLBACK_CYCLE: fallback graph contains a cycle through \"de\""},
      {{{"a", {"b"}}, {"b", {"c"}}, {"c", {"b"}}}, "I18N_FALLBACK_CYCLE: fallback graph contains a cycle through \"b\""},
      {{{"a", {"b", "c"}}, {"b", {"d"}}, {"c", {"d"}}}, "ok"},
      {{}, "ok"},
      {{{"a", {"x", "y"}}}, "ok"},
      {{{"a", {"b"}}, {"y", {"z"}}, {"z", {"y"}}}, "I18N_FALLBACK_CYCLE: fallback graph contains a cycle through \"y\""},
  };
  for (const Row& row : rows) {
    // The request holds nothing but fallbacks, so the steps before the cycle check have nothing to
    // refuse.
    CompileRequest request;
    request.fallbacks = row.map;
    EXPECT_EQ(describe(build_catalog_graph(request, {})), row.expected);
  }
  // Each key's search starts with a fresh visiting set; the finished set
  // spares the second search.
  FallbackMap map{{"a", {"d"}}, {"b", {"d"}}, {"d", {"e"}}};
  LocaleSet visiting, finished;
  // Starting at a, the search walks through d to e. Each locale leaves the visiting set when its
  // branch is done, and all three end up in the finished set, so a later search from b could stop
  // at d.
  EXPECT_FALSE(find_fallback_cycle("a", map, visiting, finished));
  EXPECT_TRUE(visiting.empty());
  EXPECT_EQ(finished, (LocaleSet{"a", "d", "e"}));
}

TEST(FallbackGraph, ClosureAndLocaleChain) {
  GraphFixture f;
  f.package("app", "de")
      .catalog("de.ftl", "app", "de", "m = x\n")
      .fallback("fr-CA", {"fr", "it"})
      .fallback("fr", {"en"})
      .fallback("it", {"en", "de"});
  CatalogGraph graph = f.graph_or_fail();
  // The list is seeded with the starting locale, and the closure adds each new locale depth first:
  // fr, then its en, then it. The en under it is already listed and is skipped, leaving de. Level
  // by level, it would have come before en.
  std::vector<std::string> list{"fr-CA"};
  collect_fallback_closure(graph.fallbacks, "fr-CA", list);
  EXPECT_EQ(list, (std::vector<std::string>{"fr-CA", "fr", "en", "it", "de"}));
  EXPECT_EQ(candidate_locales(graph, "fr-CA", {"m", std::nullopt}),
            (std::vector<std::string>{"fr-CA", "fr", "en", "it", "de"}));
  // The chain of fr ends at en, so de is appended as the source locale of the package that owns m.
  // For fr-CA the chain already holds de, and it is not added twice.
  EXPECT_EQ(candidate_locales(graph, "fr", {"m", std::nullopt}), (std::vector<std::string>{"fr", "en", "de"}));
  EXPECT_EQ(candidate_locales(graph, "de", {"m", std::nullopt}), (std::vector<std::string>{"de"}));
  // One cached chain for each of the three locales asked for. The direct closure call above adds
  // none.
  EXPECT_EQ(graph.memo.fallback_chains.size(), 3u);
}

}  // namespace
}  // namespace zarvo::i18n
