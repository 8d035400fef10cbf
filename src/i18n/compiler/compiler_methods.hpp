// What a catalog compiler does under its lock: compile to the artifact
// text, compile to a link unit, clear the cache.
//
// The lock is held from after the request was read (and, for a link unit,
// after the nested-unit check) until the text is written and the driver's
// result dropped. Nothing in the locked section calls Python or waits on
// anything but the lock. An I18nError is an ordinary return and leaves the
// compiler healthy; an internal failure (an exception) that leaves the
// locked section poisons it for good: the flag is set before the lock is
// released, and every later call answers I18N_COMPILER_POISONED.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <variant>

#include "i18n/artifact/i18n_error.hpp"
#include "i18n/artifact/records.hpp"
#include "i18n/compiler/compile_memo.hpp"
#include "i18n/compiler/compile_request.hpp"
#include "i18n/compiler/compiler_state.hpp"

namespace zarvo::i18n {

// Runs inside the locked section after the driver; tests use it to inject
// an internal failure there.
using LockedSectionProbe = std::function<void()>;

// The artifact text and either the values it was written from (revision
// filled), to be loaded, or, when the compiler's memo answered, the runtime
// already loaded from the same artifact.
struct WrittenArtifact {
  std::shared_ptr<const std::string> text;
  CompileResult result;                            // when written by this call
  std::shared_ptr<const CompiledRuntime> runtime;  // when reused
  // Where the runtime loaded from `result` is kept for later requests.
  std::shared_ptr<SharedRuntimeSlot> publish_to;
};

std::variant<WrittenArtifact, I18nError> compile_artifact(CompilerState& state, CompileRequest request,
                                                          const LockedSectionProbe* probe = nullptr);
std::variant<std::string, I18nError> compile_artifact_text(CompilerState& state, CompileRequest request,
                                                           const LockedSectionProbe* probe = nullptr);
std::variant<std::string, I18nError> compile_link_unit_text(CompilerState& state, CompileRequest request,
                                                            const LockedSectionProbe* probe = nullptr);
std::optional<I18nError> clear_compiler_cache(CompilerState& state, const LockedSectionProbe* probe = nullptr);

// I18N_REQUEST_JSON for a request that does not read.
I18nError request_json_error(const support::JsonFailure& failure);

}  // namespace zarvo::i18n
