// The first half of a compile, everything before the catalog graph: the
// request checks in their fixed order (schema, locales, link units,
// fallbacks, format registry), then the parse cache brought up to date
// (evictions first, then catalog by catalog) and the definitions list.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "i18n/artifact/i18n_error.hpp"
#include "i18n/artifact/records.hpp"
#include "i18n/compiler/checked_catalog.hpp"
#include "i18n/compiler/compile_request.hpp"
#include "i18n/compiler/compiler_state.hpp"

namespace zarvo::i18n {

// One catalog as the later stages see it: its spec (for a linked catalog,
// `source` is the diagnostic layout) and the shared checked form.
struct PreparedCatalog {
  CatalogSpec spec;
  std::shared_ptr<const CheckedCatalog> checked;
};

struct PreparedCompile {
  // The request with the link units' packages appended; its catalogs have
  // moved into `definitions`.
  CompileRequest request;
  // The link units' catalogs, then the request's in sorted order.
  std::vector<PreparedCatalog> definitions;
  // The checked form this compile used for each request catalog, in request
  // order (what a link unit of the request is built from).
  std::vector<std::shared_ptr<const CheckedCatalog>> request_checked;
  std::string formats_revision;
  CompileStats stats;
};

// Work counted by the duplicate checks of locales and fallbacks (one step
// per entry looked at), for tests that show it grows linearly.
struct PreparationCounters {
  uint64_t duplicate_checks = 0;
};

// Changes `cache` only after every request check passed; a later failure
// keeps what was done before it.
std::variant<PreparedCompile, I18nError> prepare_compile(ParseCache& cache, CompileRequest request,
                                                         PreparationCounters* counters = nullptr);

// The cache step alone, for a request whose checks are known to pass (an
// earlier compile of the very same request succeeded): `cache` changes as
// under prepare_compile, and the stats but `linked_outputs` are returned.
std::variant<CompileStats, I18nError> refresh_parse_cache(ParseCache& cache, CompileRequest request);

}  // namespace zarvo::i18n
