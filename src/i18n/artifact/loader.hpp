// Loading a compiled artifact: the JSON text read and checked, trusting
// nothing in it, into the runtime data every CompiledCatalog formats with.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <variant>

#include "i18n/artifact/format_registry.hpp"
#include "i18n/artifact/i18n_error.hpp"
#include "i18n/artifact/records.hpp"
#include "i18n/fluent/bundle.hpp"
#include "support/seeded_hash.hpp"

namespace zarvo::i18n {

inline constexpr std::string_view kCompilerVersion = "0.1.0";
inline constexpr uint32_t kSchemaVersion = 1;

// One output of the manifest with what its entry selects, found once at
// load: the bundle of its bundle locale (null when there is none) and the
// bundle's entry under its internal id.
struct ResolvedOutput {
  const ManifestEntry* entry = nullptr;
  const fluent::Bundle* bundle = nullptr;
  std::optional<fluent::EntryRef> message;
};

struct CompiledRuntime {
  std::string revision;
  std::string joined_source;  // the artifacts in locale order, joined by one LF
  std::string formats_revision;
  std::shared_ptr<const FormatRegistrySpec> formats;
  Manifest manifest;
  TextMap artifacts;
  std::map<std::string, std::unique_ptr<fluent::Bundle>, std::less<>> bundles;
  // Every output of `manifest` by locale, then output name (views of the
  // manifest's keys): a call finds its output by hashing, not by searching
  // the ordered maps.
  support::TextViewMap<support::TextViewMap<ResolvedOutput>> outputs;
};

// The active locales, for a refusal of a locale that was not compiled: the
// manifest's locales in byte order, quoted and joined by ", ", the first
// eight, then ", and N more" (never longer than eight bounded ids), or
// "none".
std::string active_locales_text(const CompiledRuntime& runtime);

// Indexes `runtime.outputs` from its manifest and bundles (the loaders do;
// whoever changes either afterwards indexes again).
void index_runtime_outputs(CompiledRuntime& runtime);

// The eleven checks in order; the first failure is returned and nothing of
// the load survives. `steps`, when given, counts the work done (the Fluent
// parser's reads, one step per manifest output, contract entry and bundle
// entry), so tests can show it grows linearly.
std::variant<std::unique_ptr<CompiledRuntime>, I18nError> load_compiled_artifact(std::string_view json,
                                                                                 uint64_t* steps = nullptr);

// The artifact a compile has just written as `json` by
// `write_compile_result_with_revision`, loaded from the values it wrote
// instead of reading the text back: they are what the text holds (strings
// reach the writer as checked UTF-8, so reading them back gives them
// unchanged) and the revision was hashed from the very bytes written, so the
// read and the revision recomputation (steps 1 and 6) hold by construction.
// Every other check runs as for a text; the result is the same runtime.
std::variant<std::unique_ptr<CompiledRuntime>, I18nError> load_written_artifact(CompileResult written,
                                                                               std::string_view json,
                                                                               uint64_t* steps = nullptr);

}  // namespace zarvo::i18n
