/*
 * Collects packages, catalogs and fallbacks through chained calls and turns them into compiler
 * input or a finished catalog graph. The setters only store; request(), definitions() and graph()
 * rebuild their results from the stored data on each call, so a fixture can be extended and asked
 * again. The request and the parsed definitions get their specs from the same helper and so agree.
 * Errors travel as the I18nError side of a variant, and graph_or_fail() and fixture_definition()
 * turn them into exceptions.
 */
#include "graph_fixture.hpp"

#include <set>

#include "support/internal_failure.hpp"

namespace zarvo::i18n::testing {

GraphFixture& GraphFixture::package(std::string name, std::string source_locale, std::vector<std::string> exports) {
  packages_.push_back(PackageSpec{std::move(name), std::move(source_locale), std::move(exports)});
  return *this;
}

GraphFixture& GraphFixture::catalog(FixtureCatalog catalog) {
  catalogs_.push_back(std::move(catalog));
  return *this;
}

GraphFixture& GraphFixture::catalog(std::string path, std::string package, std::string locale, std::string source,
                                    std::string layer, int32_t precedence) {
  return catalog(FixtureCatalog{std::move(path), std::move(package), std::move(locale), std::move(source),
                                std::move(layer), precedence, MissingParamType::kWarning});
}

GraphFixture& GraphFixture::fallback(std::string locale, std::vector<std::string> fallbacks) {
  // Assignment replaces the whole chain, so a second call for the same locale drops the first
  // one's fallbacks.
  fallbacks_[std::move(locale)] = std::move(fallbacks);
  return *this;
}

namespace {

CatalogSpec spec_of(const FixtureCatalog& catalog) {
  CatalogSpec spec = make_catalog_spec(catalog.path, catalog.source);
  spec.package = catalog.package;
  spec.layer = catalog.layer;
  spec.precedence = catalog.precedence;
  spec.locale = catalog.locale;
  spec.missing_param_type = catalog.missing_param_type;
  return spec;
}

std::variant<CatalogDefinition, I18nError> parse_definition(const FixtureCatalog& catalog) {
  CatalogDefinition definition;
  // Fills only the CatalogSpec base of the definition. The index and the checked catalog are added
  // once parsing has succeeded.
  static_cast<CatalogSpec&>(definition) = spec_of(catalog);
  auto parsed = parse_authored_catalog(definition);
  if (auto* error = std::get_if<I18nError>(&parsed)) return std::move(*error);
  auto checked = std::make_shared<const CheckedCatalog>(std::move(std::get<CheckedCatalog>(parsed)));
  // The index has to be built before the next line moves `checked` away and leaves it null.
  definition.definition_index = index_catalog_entries(*checked);
  definition.checked_catalog = std::move(checked);
  return definition;
}

}  // namespace

CompileRequest GraphFixture::request() const {
  CompileRequest request;
  request.schema_version = 1;
  // The set removes duplicates and sorts: catalogs for "en", "de" and "en" give the active locales
  // "de", "en", whatever the order added.
  std::set<std::string> locales;
  for (const auto& catalog : catalogs_) {
    request.catalogs.push_back(spec_of(catalog));
    locales.insert(catalog.locale);
  }
  request.active_locales.assign(locales.begin(), locales.end());
  request.packages = packages_;
  request.fallbacks = fallbacks_;
  return request;
}

std::variant<std::vector<CatalogDefinition>, I18nError> GraphFixture::definitions() const {
  std::vector<CatalogDefinition> definitions;
  for (const auto& catalog : catalogs_) {
    auto definition = parse_definition(catalog);
    // Stops at the first catalog that fails, so the order in which catalogs were added decides
    // which error is returned.
    if (auto* error = std::get_if<I18nError>(&definition)) return std::move(*error);
    definitions.push_back(std::move(std::get<CatalogDefinition>(definition)));
  }
  return definitions;
}

std::variant<CatalogGraph, I18nError> GraphFixture::graph() const {
  auto parsed = definitions();
  if (auto* error = std::get_if<I18nError>(&parsed)) return std::move(*error);
  return build_catalog_graph(request(), std::move(std::get<std::vector<CatalogDefinition>>(parsed)));
}

CatalogGraph GraphFixture::graph_or_fail() const {
  auto built = graph();
  if (auto* error = std::get_if<I18nError>(&built)) {
    throw support::InternalFailure("fixture graph failed: " + std::string(error->code) + " " + error->message);
  }
  return std::move(std::get<CatalogGraph>(built));
}

CatalogDefinition fixture_definition(const FixtureCatalog& catalog) {
  auto definition = parse_definition(catalog);
  if (auto* error = std::get_if<I18nError>(&definition)) {
    throw support::InternalFailure("fixture catalog failed: " + std::string(error->code) + " " + error->message);
  }
  return std::move(std::get<CatalogDefinition>(definition));
}

std::string describe(const I18nError& error) {
  std::string text = std::string(error.code) + ": " + error.message;
  auto position = [](const std::string& path, uint64_t start, uint64_t end, uint64_t line, uint64_t column) {
    return " @" + path + ":" + std::to_string(start) + "-" + std::to_string(end) + " " + std::to_string(line) + ":" +
           std::to_string(column);
  };
  // A path alone is enough for a position; offsets, line or column that are not set print as 0, as
  // in " @app/en.ftl:0-0 0:0".
  if (error.path) {
    text += position(*error.path, error.start.value_or(0), error.end.value_or(0), error.line.value_or(0),
                     error.column.value_or(0));
  }
  if (error.message_id) text += " [" + *error.message_id + "]";
  for (const auto& note : error.related) {
    text += " (note: " + note.message + position(note.path, note.start, note.end, note.line, note.column) + ")";
  }
  return text;
}

}  // namespace zarvo::i18n::testing
