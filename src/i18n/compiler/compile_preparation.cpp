/*
 * Checks a compile request and turns its catalogs into parsed definitions, reusing parses from a
 * cache the caller owns. Link units are opened before the locale checks because their packages and
 * catalogs declare locales too, and the cache is touched only once the checks have passed. Both
 * entry points end in the same cache step, so a repeated request changes the cache and counts its
 * stats as a full compile does. Nothing here locks: the cache must not be used by another thread
 * meanwhile.
 */
#include "i18n/compiler/compile_preparation.hpp"

#include <algorithm>
#include <set>

#include "i18n/artifact/format_registry.hpp"
#include "i18n/artifact/loader.hpp"
#include "i18n/artifact/shared_checks.hpp"
#include "i18n/compiler/link_unit.hpp"
#include "support/sha256.hpp"

namespace zarvo::i18n {

namespace {

using LocaleSet = std::set<std::string, std::less<>>;

// Steps 2 to 7: the locales, the link units and the fallbacks.
std::optional<I18nError> check_locales(PreparedCompile& prepared, const std::vector<PreparedCatalog>& linked,
                                       uint64_t& steps) {
  // Collects the declared locales from the active list, the package sources and the catalogs,
  // linked ones included, and only then checks the fallbacks against them. A repeat is an error
  // only in the active list; the later inserts ignore whether the locale was already there.
  const CompileRequest& request = prepared.request;
  LocaleSet declared;
  for (const auto& locale : request.active_locales) {
    if (auto error = check_canonical_locale("active_locales", locale)) return error;
    // Counted before the test, so a refused entry counts too: en, de, en gives three steps and
    // fails on the third.
    ++steps;
    if (!declared.insert(locale).second) {
      return make_i18n_error("I18N_ACTIVE_LOCALE_DUPLICATE", "active locale " + quoted(locale) + " is declared more than once");
    }
  }
  for (const auto& package : request.packages) {
    if (auto error = check_canonical_locale("package " + quoted(package.name) + " source_locale", package.source_locale)) {
      return error;
    }
    declared.insert(package.source_locale);
  }
  auto check_catalog = [&](const CatalogSpec& catalog) {
    auto error = check_canonical_locale("catalog " + quoted(catalog.path) + " locale", catalog.locale);
    if (!error) declared.insert(catalog.locale);
    return error;
  };
  for (const auto& catalog : request.catalogs) {
    if (auto error = check_catalog(catalog)) return error;
  }
  for (const auto& catalog : linked) {
    if (auto error = check_catalog(catalog.spec)) return error;
  }
  for (const auto& [key, list] : request.fallbacks) {
    if (auto error = check_canonical_locale("fallback locale", key)) return error;
    if (!declared.contains(key)) {
      return make_i18n_error("I18N_FALLBACK_UNKNOWN_LOCALE", "fallback graph names undeclared locale " + quoted(key));
    }
    const std::string field = "fallbacks[" + quoted(key) + "]";
    // Starts empty for each key, so two locales may both fall back to en, but one list may not
    // name en twice.
    LocaleSet seen;
    for (const auto& fallback : list) {
      if (auto error = check_canonical_locale(field, fallback)) return error;
      if (!declared.contains(fallback)) {
        return make_i18n_error("I18N_FALLBACK_UNKNOWN_LOCALE", "fallback graph names undeclared locale " + quoted(fallback));
      }
      ++steps;
      if (!seen.insert(fallback).second) {
        return make_i18n_error("I18N_FALLBACK_DUPLICATE",
                               "fallback " + quoted(fallback) + " is repeated for " + quoted(key));
      }
    }
  }
  return std::nullopt;
}

// Step 3: every link unit accepted, its packages appended, its catalogs
// made definitions with the unit's layer and precedence.
std::optional<I18nError> accept_link_units(PreparedCompile& prepared, std::vector<PreparedCatalog>& linked) {
  // Packages join the request's own, so the locale checks cover both. An error midway leaves
  // `prepared` half filled, which is harmless because the caller then drops it.
  for (const auto& input : prepared.request.link_units) {
    auto accepted = accept_link_unit(input.artifact_json);
    if (auto* error = std::get_if<I18nError>(&accepted)) return std::move(*error);
    LinkUnit& unit = std::get<LinkUnit>(accepted);
    for (auto& package : unit.packages) prepared.request.packages.push_back(std::move(package));
    for (auto& catalog : unit.catalogs) {
      PreparedCatalog& definition = linked.emplace_back();
      definition.spec = make_catalog_spec(std::move(catalog.path), std::move(catalog.diagnostic_layout));
      definition.spec.package = std::move(catalog.package);
      definition.spec.locale = std::move(catalog.locale);
      definition.spec.layer = input.layer;
      definition.spec.precedence = input.precedence;
      definition.spec.missing_param_type = catalog.missing_param_type;
      // Has to come before the next line, which moves the parsed catalog away and leaves nothing
      // to index.
      definition.spec.definition_index = index_catalog_entries(*catalog.parsed);
      definition.checked = std::move(catalog.parsed);
    }
  }
  return std::nullopt;
}

// Precedence is compared as a number, so 2 comes before 10, and the locale before the layer. The
// identity text differs on both points, so sorting by it would give another order.
bool sorted_before(const CatalogSpec& a, const CatalogSpec& b) {
  if (a.package != b.package) return a.package < b.package;
  if (a.locale != b.locale) return a.locale < b.locale;
  if (a.precedence != b.precedence) return a.precedence < b.precedence;
  if (a.layer != b.layer) return a.layer < b.layer;
  return a.path < b.path;
}

// Step 9: evictions, then each catalog reused or parsed and stored. The
// definitions get their entry index unless only the cache and the stats
// are wanted.
std::optional<I18nError> refresh_cache(ParseCache& cache, PreparedCompile& prepared, bool index_definitions) {
  std::vector<CatalogSpec>& catalogs = prepared.request.catalogs;
  // Identities are built once, in request order, while the specs are still whole: the loop below
  // moves each spec away. The set after it holds views into these strings, so the vector must not
  // change while the set is in use.
  std::vector<std::string> identities;
  identities.reserve(catalogs.size());
  for (const auto& catalog : catalogs) identities.push_back(catalog_identity_text(catalog));
  const std::set<std::string_view> requested(identities.begin(), identities.end());
  for (auto entry = cache.begin(); entry != cache.end();) {
    if (requested.contains(entry->first)) {
      ++entry;
    } else {
      entry = cache.erase(entry);
      ++prepared.stats.evicted_catalogs;
    }
  }
  // Positions are sorted instead of the catalogs, so that `identities` and `request_checked` stay
  // in request order. For catalogs b, a the order is 1, 0: definitions receive a then b, while the
  // checked forms stay b, a.
  std::vector<size_t> order(catalogs.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::stable_sort(order.begin(), order.end(),
                   [&](size_t a, size_t b) { return sorted_before(catalogs[a], catalogs[b]); });
  prepared.request_checked.resize(catalogs.size());
  for (size_t index : order) {
    CatalogSpec& catalog = catalogs[index];
    const std::string digest = support::sha256_hex(catalog.source);
    std::shared_ptr<const CheckedCatalog> checked;
    auto cached = cache.find(identities[index]);
    // A known identity with a changed source counts as one invalidated and one parsed catalog; a
    // new identity counts as parsed only.
    if (cached != cache.end() && cached->second->digest == digest) {
      checked = cached->second;
      ++prepared.stats.reused_catalogs;
    } else {
      if (cached != cache.end()) ++prepared.stats.invalidated_catalogs;
      auto parsed = parse_authored_catalog(catalog, digest);
      // The catalogs stored before this one stay cached. An outdated entry for this one stays too,
      // but its digest differs from the refused source, so it cannot answer for it.
      if (auto* error = std::get_if<I18nError>(&parsed)) return std::move(*error);
      ++prepared.stats.parsed_catalogs;
      auto made = std::make_shared<CheckedCatalog>(std::move(std::get<CheckedCatalog>(parsed)));
      // Done while the catalog can still be changed: from the next line on it is shared as const.
      index_attributes(*made);
      checked = std::move(made);
      cache.insert_or_assign(identities[index], checked);
    }
    if (index_definitions && catalog.definition_index.empty()) {
      catalog.definition_index = index_catalog_entries(*checked);
    }
    // Copied here because the next line moves both the spec and this pointer into the definition.
    prepared.request_checked[index] = checked;
    prepared.definitions.push_back(PreparedCatalog{std::move(catalog), std::move(checked)});
  }
  catalogs.clear();
  return std::nullopt;
}

}  // namespace

// Returns the first failure in a fixed order, so a request with several faults reports the same
// one each time. `r` refers to the request inside `prepared`, and so sees the packages that link
// units append.
std::variant<PreparedCompile, I18nError> prepare_compile(ParseCache& cache, CompileRequest request,
                                                         PreparationCounters* counters) {
  PreparedCompile prepared;
  prepared.request = std::move(request);
  const CompileRequest& r = prepared.request;
  if (r.schema_version != kSchemaVersion) {
    return make_i18n_error("I18N_SCHEMA_VERSION", "expected schema_version " + std::to_string(kSchemaVersion) +
                                                      ", got " + std::to_string(r.schema_version));
  }
  if (r.active_locales.empty()) return make_i18n_error("I18N_NO_ACTIVE_LOCALES", "active_locales must not be empty");
  std::vector<PreparedCatalog> linked;
  if (auto error = accept_link_units(prepared, linked)) return std::move(*error);
  uint64_t steps = 0;
  auto error = check_locales(prepared, linked, steps);
  // Added before the error is returned, so the steps of a refused request count as well.
  if (counters != nullptr) counters->duplicate_checks += steps;
  if (error) return std::move(*error);
  auto revision = validate_format_registry(r.formats);
  if (auto* failure = std::get_if<I18nError>(&revision)) return std::move(*failure);
  prepared.formats_revision = std::move(std::get<std::string>(revision));
  // Linked definitions go in first; the cache step appends the request's own behind them.
  prepared.definitions = std::move(linked);
  if (auto failure = refresh_cache(cache, prepared, true)) return std::move(*failure);
  return prepared;
}

// Skips the entry indexes because the definitions are dropped on return. `linked_outputs` is not
// set here; compile_artifact takes it from the memo.
std::variant<CompileStats, I18nError> refresh_parse_cache(ParseCache& cache, CompileRequest request) {
  PreparedCompile prepared;
  prepared.request = std::move(request);
  if (auto failure = refresh_cache(cache, prepared, false)) return std::move(*failure);
  return prepared.stats;
}

}  // namespace zarvo::i18n
