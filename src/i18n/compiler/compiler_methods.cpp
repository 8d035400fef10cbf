#include "i18n/compiler/compiler_methods.hpp"

#include <exception>
#include <mutex>
#include <utility>

#include "i18n/artifact/records.hpp"
#include "i18n/compiler/compile_driver.hpp"
#include "i18n/compiler/link_unit.hpp"
#include "i18n/artifact/loader.hpp"

namespace zarvo::i18n {

namespace {

// Declared after the lock guard, so it runs first on the way out: when an
// exception is leaving the locked section, the state is poisoned before the
// lock is released.
class PoisonOnUnwind {
 public:
  explicit PoisonOnUnwind(CompilerState& state) : state_(state), exceptions_(std::uncaught_exceptions()) {}
  PoisonOnUnwind(const PoisonOnUnwind&) = delete;
  PoisonOnUnwind& operator=(const PoisonOnUnwind&) = delete;
  ~PoisonOnUnwind() {
    if (std::uncaught_exceptions() > exceptions_) state_.poisoned = true;
  }

 private:
  CompilerState& state_;
  int exceptions_;
};

I18nError poisoned_error() {
  return make_i18n_error("I18N_COMPILER_POISONED", "i18n compiler state mutex is poisoned");
}

void run_probe(const LockedSectionProbe* probe) {
  if (probe != nullptr && *probe) (*probe)();
}

}  // namespace

I18nError request_json_error(const support::JsonFailure& failure) {
  return make_i18n_error("I18N_REQUEST_JSON", "invalid compile request: " + failure.description + " at line " +
                                                  std::to_string(failure.line) + " column " +
                                                  std::to_string(failure.column));
}

std::variant<WrittenArtifact, I18nError> compile_artifact(CompilerState& state, CompileRequest request,
                                                          const LockedSectionProbe* probe) {
  const support::Sha256Digest key = compile_request_key(request);
  // Declared before the lock: the memo this call replaces (and with it,
  // often, the last reference to an earlier runtime) is freed after unlocking.
  std::shared_ptr<const CompileMemo> replaced;
  std::lock_guard lock(state.lock);
  PoisonOnUnwind poison(state);
  if (state.poisoned) return poisoned_error();
  WrittenArtifact written;
  if (state.memo != nullptr && state.memo->key == key) {
    written.runtime = state.memo->runtime->get();
  }
  if (written.runtime != nullptr) {
    // The same request as the memo's: the cache is brought up to date as a
    // full compile would, and the artifact is the memo's with these stats.
    auto refreshed = refresh_parse_cache(state.cache, std::move(request));
    run_probe(probe);
    if (auto* error = std::get_if<I18nError>(&refreshed)) return std::move(*error);
    CompileStats stats = std::get<CompileStats>(refreshed);
    stats.linked_outputs = state.memo->stats.linked_outputs;
    auto updated = memo_with_stats(state.memo, stats);
    replaced = std::exchange(state.memo, std::move(updated));
    written.text = state.memo->text;
    return written;
  }
  auto outcome = compile_catalogs(state.cache, std::move(request));
  run_probe(probe);
  if (auto* error = std::get_if<I18nError>(&outcome)) return std::move(*error);
  auto memo = std::make_shared<CompileMemo>();
  written.result = std::move(std::get<CompileOutcome>(outcome).result);
  memo->key = key;
  memo->stats = written.result.stats;
  memo->text = std::make_shared<const std::string>(write_compile_result_with_revision(written.result, &memo->stats_at));
  written.text = memo->text;
  written.publish_to = memo->runtime;
  replaced = std::exchange(state.memo, std::move(memo));
  return written;
}

std::variant<std::string, I18nError> compile_artifact_text(CompilerState& state, CompileRequest request,
                                                           const LockedSectionProbe* probe) {
  auto written = compile_artifact(state, std::move(request), probe);
  if (auto* error = std::get_if<I18nError>(&written)) return std::move(*error);
  return *std::get<WrittenArtifact>(written).text;
}

std::variant<std::string, I18nError> compile_link_unit_text(CompilerState& state, CompileRequest request,
                                                            const LockedSectionProbe* probe) {
  if (!request.link_units.empty()) {
    return make_i18n_error("I18N_LINK_UNIT_NESTED",
                           "a package link unit must be compiled directly from authored catalogs");
  }
  const support::Sha256Digest key = compile_request_key(request);
  std::shared_ptr<const LinkUnitMemo> replaced;  // freed after unlocking
  std::lock_guard lock(state.lock);
  PoisonOnUnwind poison(state);
  if (state.poisoned) return poisoned_error();
  if (state.link_unit_memo != nullptr && state.link_unit_memo->key == key) {
    // The same request as the last unit's: the cache is brought up to date
    // as a full compile would, and the unit (which holds no stats) is kept.
    auto refreshed = refresh_parse_cache(state.cache, std::move(request));
    run_probe(probe);
    if (auto* error = std::get_if<I18nError>(&refreshed)) return std::move(*error);
    return state.link_unit_memo->text;
  }
  auto outcome = compile_catalogs(state.cache, request);
  run_probe(probe);
  if (auto* error = std::get_if<I18nError>(&outcome)) return std::move(*error);
  const auto& checked = std::get<CompileOutcome>(outcome).request_checked;
  LinkUnit unit;
  unit.compiler_version = std::string(kCompilerVersion);
  unit.packages = std::move(request.packages);
  for (size_t index : link_catalog_order(request.catalogs)) {
    const CatalogSpec& catalog = request.catalogs[index];
    if (index >= checked.size() || checked[index] == nullptr) {
      return make_i18n_error("I18N_LINK_UNIT_CACHE", "checked catalog " + quoted(catalog.path) + " was not retained");
    }
    unit.catalogs.push_back(make_link_catalog(catalog, checked[index]));
  }
  auto revision = link_unit_revision(unit.packages, unit.catalogs);
  if (auto* error = std::get_if<I18nError>(&revision)) return std::move(*error);
  unit.revision = std::move(std::get<std::string>(revision));
  auto written = write_link_unit(unit);
  if (auto* text = std::get_if<std::string>(&written)) {
    replaced = std::exchange(state.link_unit_memo, std::make_shared<const LinkUnitMemo>(LinkUnitMemo{key, *text}));
  }
  return written;
}

std::optional<I18nError> clear_compiler_cache(CompilerState& state, const LockedSectionProbe* probe) {
  // Declared before the lock: what is dropped is freed after unlocking.
  ParseCache dropped;
  std::shared_ptr<const CompileMemo> memo;
  std::shared_ptr<const LinkUnitMemo> unit;
  std::lock_guard lock(state.lock);
  PoisonOnUnwind poison(state);
  if (state.poisoned) return poisoned_error();
  run_probe(probe);
  dropped.swap(state.cache);
  memo.swap(state.memo);
  unit.swap(state.link_unit_memo);
  return std::nullopt;
}

}  // namespace zarvo::i18n
