// A small project for graph tests: packages, catalogs as FTL texts and
// fallbacks, turned into a request, parsed definitions (in the order
// added) and a catalog graph.
//
//   GraphFixture f;
//   f.package("app", "en").catalog("app/en.ftl", "app", "en", "hello = Hi\n");
//   CatalogGraph graph = f.graph_or_fail();
#pragma once

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

#include "i18n/compiler/graph/catalog_graph.hpp"

namespace zarvo::i18n::testing {

struct FixtureCatalog {
  std::string path;
  std::string package;
  std::string locale;
  std::string source;
  std::string layer = "base";
  int32_t precedence = 0;
  MissingParamType missing_param_type = MissingParamType::kWarning;
};

class GraphFixture {
 public:
  GraphFixture& package(std::string name, std::string source_locale, std::vector<std::string> exports = {});
  GraphFixture& catalog(FixtureCatalog catalog);
  GraphFixture& catalog(std::string path, std::string package, std::string locale, std::string source,
                        std::string layer = "base", int32_t precedence = 0);
  GraphFixture& fallback(std::string locale, std::vector<std::string> fallbacks);

  // The request: packages, catalogs (with their position indexes) and
  // fallbacks; one active locale per distinct catalog locale.
  CompileRequest request() const;
  // Every catalog parsed and indexed, in the order added; the first parse
  // error otherwise.
  std::variant<std::vector<CatalogDefinition>, I18nError> definitions() const;
  std::variant<CatalogGraph, I18nError> graph() const;
  // The graph; a failure is an InternalFailure naming the error (tests
  // that expect success).
  CatalogGraph graph_or_fail() const;

 private:
  std::vector<PackageSpec> packages_;
  std::vector<FixtureCatalog> catalogs_;
  FallbackMap fallbacks_;
};

// A definition built straight from one catalog (parsed and indexed).
CatalogDefinition fixture_definition(const FixtureCatalog& catalog);

}  // namespace zarvo::i18n::testing
