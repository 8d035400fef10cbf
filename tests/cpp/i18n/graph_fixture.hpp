// A small project for graph tests: packages, catalogs as FTL texts and
// fallbacks, turned into a request, parsed definitions (in the order
// added) and a catalog graph.
//
//   GraphFixture f;
//   f.package("app", "en").catalog("app/en.ftl", "app", "en", "hello = Hi\n");
//   CatalogGraph graph = f.graph_or_fail();
#pragma once

#include <cstdint>
#include <optional>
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

// One line for comparing errors in tables: "CODE: message", then
// " @path:start-end line:column" when located, " [message id]" when it has
// one, and " (note: message @path:start-end line:column)" per related note.
std::string describe(const I18nError& error);
// The same for a result: "ok", or the error's description.
template <typename T>
std::string describe(const std::variant<T, I18nError>& result) {
  if (const auto* error = std::get_if<I18nError>(&result)) return describe(*error);
  return "ok";
}
inline std::string describe(const std::optional<I18nError>& error) { return error ? describe(*error) : "ok"; }

// "prefix" followed by `i`: the names of generated messages and terms.
inline std::string numbered_name(const char* prefix, size_t i) { return prefix + std::to_string(i); }

}  // namespace zarvo::i18n::testing
