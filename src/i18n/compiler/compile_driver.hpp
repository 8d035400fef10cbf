// The compile driver: one request, checked and prepared against the parse
// cache, then the catalog graph, every active locale and public output
// resolved, checked, lowered and emitted, and the result assembled.
#pragma once

#include <memory>
#include <variant>
#include <vector>

#include "i18n/artifact/i18n_error.hpp"
#include "i18n/artifact/records.hpp"
#include "i18n/compiler/compile_preparation.hpp"
#include "i18n/compiler/compiler_state.hpp"
#include "i18n/compiler/output_assembly.hpp"

namespace zarvo::i18n {

struct CompileOutcome {
  CompileResult result;
  // The checked form used for each request catalog, in request order.
  std::vector<std::shared_ptr<const CheckedCatalog>> request_checked;
};

// How the outputs are linked, for tests. `plain`: every (active locale,
// output) pair searches its whole chain, collects every graph whole and
// checks it, with nothing kept between pairs; the settled linking must give
// the same result. `work`, when given, receives the graph's work counters.
struct LinkingOptions {
  bool plain = false;
  GraphCounters* work = nullptr;
};

// Changes `cache` in place (see prepare_compile); consumes the request.
// `counters`, when given, receive the work of the source-map step.
std::variant<CompileOutcome, I18nError> compile_catalogs(ParseCache& cache, CompileRequest request,
                                                        AssemblyCounters* counters = nullptr,
                                                        LinkingOptions linking = {});

}  // namespace zarvo::i18n
