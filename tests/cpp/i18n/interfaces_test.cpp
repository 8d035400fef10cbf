// Typed interfaces: own variables, then public references, then private
// terms; the merge of declarations; the errors with their locations.
#include <gtest/gtest.h>

#include "graph_fixture.hpp"
#include "i18n/compiler/graph/interfaces.hpp"

namespace zarvo::i18n {
namespace {

using testing::describe;
using testing::FixtureCatalog;
using testing::GraphFixture;

// "name:type:direct" per entry, then each declaration as
// "path:start-end line:column annotated [description]".
std::string show_interface(const Interface& interface) {
  // An interface without variables prints as an empty string, which is what a row expecting ""
  // compares with.
  std::string out;
  for (const auto& [name, metadata] : interface) {
    out += name + ":" + metadata.type_name + (metadata.direct ? ":direct" : ":inherited");
    for (const auto& d : metadata.declarations) {
      out += " " + d.path + ":" + std::to_string(d.start) + "-" + std::to_string(d.end) + " " +
             std::to_string(d.line) + ":" + std::to_string(d.column) + (d.annotated ? " @" : " use");
      if (d.description) out += " [" + *d.description + "]";
    }
    out += ";";
  }
  return out;
}

// An error from building the graph gets the prefix "graph: ", so a row that expects an error from
// output_interface cannot pass on one raised earlier. Both results are compared as plain text.
std::string interface_of(const GraphFixture& fixture, PublicOutput output) {
  auto built = fixture.graph();
  if (auto* error = std::get_if<I18nError>(&built)) return "graph: " + describe(*error);
  auto result = output_interface(std::get<CatalogGraph>(built), output);
  if (auto* error = std::get_if<I18nError>(&result)) return describe(*error);
  return show_interface(std::get<Interface>(result));
}

// The catalog path en.ftl is the one that appears in the expected locations. Offsets there are
// bytes of `source`, counted from 0, while lines and columns count from 1.
GraphFixture one_catalog(std::string source, MissingParamType missing = MissingParamType::kWarning) {
  GraphFixture f;
  f.package("app", "en").catalog(FixtureCatalog{"en.ftl", "app", "en", std::move(source), "base", 0, missing});
  return f;
}

TEST(Interfaces, OwnVariables) {
  // The range 2-32 runs from the "@" after "# " to the end of the description, and column 3 is
  // offset 2 counted from 1.
  EXPECT_EQ(interface_of(one_catalog("# @param {int} $count - how many\nm = M\n    .title = { $count }\n"),
                         {"m", "title"}),
            "count:int:direct en.ftl:2-32 1:3 @ [how many];");
  // An attribute output uses its message's declarations; the value output
  // does not use $count and has none.
  EXPECT_EQ(interface_of(one_catalog("# @param {int} $count\nm = M\n    .title = { $count }\n"), {"m", std::nullopt}),
            "");
  // $other is written first, yet the error names $name, and the listing below also puts name
  // before other: the order goes by name. $name is used twice but yields one entry, at its first
  // use, the selector at 22-26.
  const std::string undeclared = "m = { $other } and { $name ->\n    *[x] { $name }\n}\n";
  EXPECT_EQ(interface_of(one_catalog(undeclared, MissingParamType::kError), {"m", std::nullopt}),
            "I18N_PARAM_MISSING: message \"m\" uses $name without an @param declaration @en.ftl:0-1 1:1 [m]");
  // Warning and ignoring give the same interface: type scalar, with the place of use standing in
  // for a declaration.
  for (auto missing : {MissingParamType::kWarning, MissingParamType::kIgnore}) {
    EXPECT_EQ(interface_of(one_catalog(undeclared, missing), {"m", std::nullopt}),
              "name:scalar:direct en.ftl:22-26 1:23 use;other:scalar:direct en.ftl:7-12 1:8 use;");
  }
  // Two declaration lines of 18 bytes each put "m" at offset 36, so the error points at the
  // message and not at the unused @param line.
  EXPECT_EQ(interface_of(one_catalog("# @param {str} $x\n# @param {str} $y\nm = { $x }\n"), {"m", std::nullopt}),
            "I18N_PARAM_UNUSED: source message \"m\" declares unused $y @en.ftl:36-37 3:1 [m]");
}

TEST(Interfaces, InheritedThroughReferencesAndTerms) {
  // `attribute` selects the output asked for; left empty, it is the value of m.
  struct Row {
    const char* name;
    std::string source;
    std::string expected;
    std::optional<std::string> attribute = std::nullopt;  // of output m
  };
  // In a conflict the type met first is named first: m's own before an inherited one, then
  // references in source order. In the first row both declarations are kept, n's at 2-17 and m's
  // at 31-46, and the entry is direct because m uses $x itself. The own-message row passes because
  // m and m.title are separate outputs, so that reference closes no cycle.
  const Row rows[] = {
      {"same type along two messages",
       "# @param {str} $x\nn = { $x }\n# @param {str} $x\nm = { $x } { n }\n",
       "x:str:direct en.ftl:2-17 1:3 @ en.ftl:31-46 3:3 @;"},
      {"declared and inherited types differ",
       "# @param {str} $x\nn = { $x }\n# @param {int} $x\nm = { NUMBER($x, profile: \"p\") } { n }\n",
       "I18N_TRANSITIVE_TYPE_CONFLICT: $x is inherited as both int and str @en.ftl:47-48 4:1 [m]"},
      {"two references disagree, the first one's type is stored",
       "# @param {int} $x\na = { NUMBER($x, profile: \"p\") }\n# @param {str} $x\nb = { $x }\nm = { a } { b }\n",
       "I18N_TRANSITIVE_TYPE_CONFLICT: $x is inherited as both int and str @en.ftl:80-81 5:1 [m]"},
      {"public cycle", "m = { n }\nn = { m }\n",
       "I18N_REFERENCE_CYCLE: public reference cycle reaches \"m\""},
      {"attribute cycle names the attribute", "m = { m.title }\n    .title = { m.title }\n",
       "I18N_REFERENCE_CYCLE: public reference cycle reaches \"m.title\"", "title"},
      {"an attribute may reference its own message", "# @param {str} $x\nm = { $x }\n    .title = { m }\n",
       "x:str:inherited en.ftl:2-17 1:3 @;", "title"},
      {"term cycle", "-t = { -t }\nm = { -t }\n",
       "I18N_REFERENCE_CYCLE: message/term reference cycle reaches \"-t\""},
      {"term with a variable, even a declared one", "-t = { $x }\n# @param {str} $x\nm = { $x }{ -t }\n",
       "I18N_UNSUPPORTED_TERM_VARIABLE: private term -t uses variables; parameterized private terms are not "
       "supported yet @en.ftl:30-31 3:1 [m]"},
      {"term through a message through a term",
       "# @param {str} $x\nn = { $x }\n-u = { n }\n-t = { -u }\nm = { -t }\n",
       "x:str:inherited en.ftl:2-17 1:3 @;"},
      {"warning scalar against a declaration", "n = { $x }\n# @param {int} $x\nm = { NUMBER($x, profile: \"p\") }{ n }\n",
       "I18N_TRANSITIVE_TYPE_CONFLICT: $x is inherited as both int and scalar @en.ftl:29-30 3:1 [m]"},
      {"one declaration reached twice",
       "# @param {str} $x\nc = { $x }\na = { c }\nb = { c }\nm = { a }{ b }{ c }\n",
       "x:str:inherited en.ftl:2-17 1:3 @;"},
      {"unowned reference", "m = { ghost }\n",
       "I18N_UNKNOWN_PUBLIC_MESSAGE: message \"ghost\" has no defining package"},
      {"missing attribute", "n = N\nm = { n.title }\n",
       "I18N_OWNER_SOURCE_OUTPUT_MISSING: owner source is missing output \"n.title\""},
  };
  for (const Row& row : rows) {
    // The package lists five public messages, while a row may define only some of them. pad.ftl
    // supplies a, b, c and n as plain text without variables, so it adds nothing to an interface,
    // and its -1 ranks it below the row's catalog. It has no m, so each row has to define that.
    GraphFixture f;
    f.package("app", "en", {"m", "n", "a", "b", "c"})
        .catalog("en.ftl", "app", "en", row.source)
        .catalog("pad.ftl", "app", "en", "a = a\nb = b\nc = c\nn = n\n", "pad", -1);
    EXPECT_EQ(interface_of(f, {"m", row.attribute}), row.expected) << row.name;
  }
}

TEST(Interfaces, TermsResolveOnlyInTheOwnerSourceCatalog) {
  GraphFixture f;
  // Both catalogs belong to the same package and locale, and -brand is still reported missing: a
  // private term is looked up beside the message that uses it. The location is the message's
  // identifier, not the reference.
  f.package("app", "en")
      .catalog("en.ftl", "app", "en", "m = { -brand }\n")
      .catalog("terms.ftl", "app", "en", "-brand = B\n", "terms");
  EXPECT_EQ(interface_of(f, {"m", std::nullopt}),
            "I18N_OWNER_SOURCE_OUTPUT_MISSING: source message references missing private term -brand @en.ftl:0-1 1:1 "
            "[m]");
}

TEST(Interfaces, MergeAndContract) {
  // Only supplies the location and message for a conflict, here a.ftl:0-1 at 1:1.
  CatalogDefinition d = testing::fixture_definition({"a.ftl", "app", "en", "m = x\n"});
  // Declarations built here differ only in path, start and description, so those three alone
  // decide which are equal and how they sort.
  auto declaration = [](std::string path, uint64_t start, std::optional<std::string> description) {
    return ParameterDeclarationMetadata{std::move(path), start, start + 1, 1, 1, std::move(description), true};
  };
  Interface interface;
  // A false result means no conflict. The first call creates the entry, as inherited and with its
  // declarations out of order.
  EXPECT_FALSE(merge_transitive_types(interface, "x",
                                      {"str", false, {declaration("b", 1, std::nullopt), declaration("a", 5, "z")}},
                                      d, "m"));
  // The second call brings the same type as direct. One of its declarations is new and the other,
  // b at 1, is already stored.
  EXPECT_FALSE(merge_transitive_types(
      interface, "x", {"str", true, {declaration("a", 5, std::nullopt), declaration("b", 1, std::nullopt)}}, d, "m"));
  // Four declarations went in and three remain. They sort by path before start, so a at 5 precedes
  // b at 1, and a missing description sorts before "z". Once direct, the entry stays direct.
  const auto& merged = interface.at("x");
  EXPECT_TRUE(merged.direct);
  ASSERT_EQ(merged.declarations.size(), 3u);
  EXPECT_EQ(merged.declarations[0], declaration("a", 5, std::nullopt));
  EXPECT_EQ(merged.declarations[1], declaration("a", 5, "z"));
  EXPECT_EQ(merged.declarations[2], declaration("b", 1, std::nullopt));
  // The stored type is named first and the arriving one second. An empty declaration list does not
  // exempt an entry from the type check.
  EXPECT_EQ(describe(merge_transitive_types(interface, "x", {"Slot", false, {}}, d, "m")),
            "I18N_TRANSITIVE_TYPE_CONFLICT: $x is inherited as both str and Slot @a.ftl:0-1 1:1 [m]");
  // The contract keeps names and types only. That it still says str shows the refused merge did
  // not overwrite the entry.
  EXPECT_EQ(interface_contract(interface), (Contract{{"x", "str"}}));
}

TEST(Interfaces, PathIsRestoredAndInterfacesAreMemoised) {
  // A diamond at each step: a uses b twice and b uses c twice.
  GraphFixture f = one_catalog("# @param {str} $x\nc = { $x }\nb = { c }{ c }\na = { b }{ b }\n");
  CatalogGraph graph = f.graph_or_fail();
  // The path starts with a frame of the caller's, so the size of 1 afterwards shows that the check
  // removes what it pushes and nothing else.
  ReferencePath path{TermFrame{"outer", 7}};
  auto result = check_owner_source_params(graph, {"a", std::nullopt}, path);
  ASSERT_TRUE(std::holds_alternative<Interface>(result));
  EXPECT_EQ(path.size(), 1u);
  // One expansion each for a, b and c. Without the memo it would be 1 + 2 + 4 = 7.
  EXPECT_EQ(graph.counters.interface_expansions, 3u);
  // b was expanded on the way to a, so its contract comes from the stored interface and the
  // counter stays at 3.
  EXPECT_EQ(std::get<Contract>(output_contract(graph, {"b", std::nullopt})), (Contract{{"x", "str"}}));
  EXPECT_EQ(graph.counters.interface_expansions, 3u);
}

}  // namespace
}  // namespace zarvo::i18n
