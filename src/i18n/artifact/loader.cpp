/*
 * Turns a compile result, read from JSON or handed over by the compile that wrote it, into a
 * CompiledRuntime. Both entry points end in load_values, which runs its checks from cheap to
 * costly, moves the values out of the result and builds one Fluent bundle per artifact. Later
 * steps depend on earlier ones: the manifest check makes the bundle lookups valid, and the output
 * index is built last because it points into the runtime's own manifest and bundles. The first
 * failure is returned and the half-built runtime is destroyed with its unique_ptr.
 */
#include "i18n/artifact/loader.hpp"

#include <fmt/format.h>

#include "i18n/artifact/shared_checks.hpp"
#include "i18n/fluent/source_slice.hpp"
#include "i18n/runtime/runtime_bundle.hpp"

namespace zarvo::i18n {

namespace {

// Walks locales and outputs in map order, so the error reported for a given manifest is the same
// each time. The step count grows by one per output plus one per interface member.
std::optional<I18nError> check_manifest(const CompileResult& artifact, uint64_t& steps) {
  for (const auto& [locale, outputs] : artifact.manifest) {
    if (auto error = check_canonical_locale("artifact manifest locale", locale)) return error;
    for (const auto& [output, entry] : outputs) {
      steps += 1 + entry.interface.size();
      // load_values relies on this: it later dereferences the bundle found for bundle_locale
      // without testing for the end of the map.
      if (artifact.artifacts.find(entry.bundle_locale) == artifact.artifacts.end()) {
        return make_i18n_error("I18N_ARTIFACT_MANIFEST", fmt::format("manifest output {} selects missing bundle {}",
                                                                     quoted(output), quoted(entry.bundle_locale)));
      }
      // The contract repeats the interface as name to type name. Equal sizes are required first,
      // which keeps the parallel walk below inside the contract. Both maps are walked in the same
      // name order, so a contract of a, c against an interface of a, b fails at the second pair.
      bool coherent = entry.contract.size() == entry.interface.size();
      if (coherent) {
        auto contract = entry.contract.begin();
        for (const auto& [name, metadata] : entry.interface) {
          if (contract->first != name || contract->second != metadata.type_name) coherent = false;
          ++contract;
        }
      }
      if (!coherent) {
        return make_i18n_error("I18N_ARTIFACT_INTERFACE",
                               fmt::format("manifest output {} has conflicting contract metadata", quoted(output)));
      }
      // Only owner, paths, ids and layer must be non-empty and the definition range must hold at
      // least one byte: start 5 with end 5 is refused, start 5 with end 6 passes.
      if (entry.owner.empty() || entry.owner_source_locale.empty() || entry.definition_path.empty() ||
          entry.internal_id.empty() || entry.selected_layer.empty() || entry.selected_path.empty() ||
          entry.definition_start >= entry.definition_end) {
        return make_i18n_error("I18N_ARTIFACT_MANIFEST",
                               fmt::format("manifest output {} has incomplete ownership metadata", quoted(output)));
      }
    }
  }
  return std::nullopt;
}

// Steps 2 to 11 on the values of an artifact; the revision (step 6) is
// recomputed only when `check_revision` is set.
std::variant<std::unique_ptr<CompiledRuntime>, I18nError> load_values(CompileResult& artifact, bool check_revision,
                                                                      uint64_t* steps) {
  uint64_t work = 0;
  // 2. and 3. Versions.
  if (artifact.schema_version != kSchemaVersion) {
    return make_i18n_error("I18N_ARTIFACT_VERSION",
                           fmt::format("expected compiled schema {}, got {}", kSchemaVersion, artifact.schema_version));
  }
  if (artifact.compiler_version != kCompilerVersion) {
    return make_i18n_error("I18N_COMPILER_VERSION",
                           fmt::format("artifact compiler version {} does not match runtime version {}",
                                       quoted(artifact.compiler_version), quoted(kCompilerVersion)));
  }
  // 4. and 5. The registry and its revision.
  auto validated = validate_format_registry(artifact.formats);
  // On success the variant holds the digest computed from the registry itself, which is then
  // compared with the one the artifact states.
  if (auto* error = std::get_if<I18nError>(&validated)) return std::move(*error);
  const std::string formats_revision = std::get<std::string>(std::move(validated));
  if (formats_revision != artifact.formats_revision) {
    return make_i18n_error("I18N_FORMAT_REVISION", "compiled format registry revision does not match its contents");
  }
  // 6. The artifact revision, from the content alone.
  if (check_revision &&
      revision_digest_hex(artifact.compiler_version, artifact.artifacts, artifact.manifest, artifact.source_maps,
                          artifact.diagnostics, artifact.formats, formats_revision) != artifact.revision) {
    return make_i18n_error("I18N_ARTIFACT_REVISION", "compiled artifact revision does not match its semantic contents");
  }
  // 7. The manifest.
  if (auto error = check_manifest(artifact, work)) return std::move(*error);
  // 8. and 9. The artifacts and their bundles.
  auto runtime = std::make_unique<CompiledRuntime>();
  // Moving out of the artifact starts only here, because the checks above still read its revision
  // and its registry.
  runtime->revision = std::move(artifact.revision);
  runtime->formats_revision = formats_revision;
  runtime->formats = std::make_shared<const FormatRegistrySpec>(std::move(artifact.formats));
  // Starts from the number of artifacts to leave room for the line feeds: three sources of 10
  // bytes reserve 33 and use 32.
  size_t joined_size = artifact.artifacts.size();
  for (const auto& entry : artifact.artifacts) joined_size += entry.second.size();
  runtime->joined_source.reserve(joined_size);
  bool first = true;
  for (const auto& entry : artifact.artifacts) {
    if (!first) runtime->joined_source += '\n';
    first = false;
    runtime->joined_source += entry.second;
  }
  for (const auto& [locale, source] : artifact.artifacts) {
    auto bundle = build_runtime_bundle(locale, source, runtime->formats, &work);
    if (auto* error = std::get_if<I18nError>(&bundle)) return std::move(*error);
    runtime->bundles.emplace(locale, std::get<std::unique_ptr<fluent::Bundle>>(std::move(bundle)));
  }
  // 10. Every output selects a message with a value.
  for (const auto& [locale, outputs] : artifact.manifest) {
    for (const auto& [output, entry] : outputs) {
      ++work;
      // The find cannot miss: check_manifest proved that bundle_locale is a key of the artifacts,
      // and the loop above stored a bundle for each of those keys.
      const auto& bundle = *runtime->bundles.find(entry.bundle_locale)->second;
      const auto found = bundle.lookup(entry.internal_id, false);
      if (!found || found->value == nullptr) {
        return make_i18n_error("I18N_ARTIFACT_MANIFEST",
                               fmt::format("manifest output {} for {} selects missing internal message {}",
                                           quoted(output), quoted(locale), quoted(entry.internal_id)));
      }
    }
  }
  // Reached only on success; after a failed check the caller's counter keeps its old value.
  if (steps != nullptr) *steps = work;
  runtime->artifacts = std::move(artifact.artifacts);
  runtime->manifest = std::move(artifact.manifest);
  // Must follow the move of the manifest, since the index is read from runtime.manifest and keeps
  // pointers to its entries.
  index_runtime_outputs(*runtime);
  return runtime;
}

}  // namespace

// Starts from an empty index, so it can be called again after a change. The keys are views of the
// manifest's strings and each entry pointer refers to a manifest node; removing or replacing those
// nodes leaves the index dangling until it is rebuilt.
void index_runtime_outputs(CompiledRuntime& runtime) {
  runtime.outputs.clear();
  runtime.outputs.reserve(runtime.manifest.size());
  for (const auto& [locale, outputs] : runtime.manifest) {
    auto& resolved = runtime.outputs[locale];
    resolved.reserve(outputs.size());
    for (const auto& [output, entry] : outputs) {
      const auto bundle = runtime.bundles.find(entry.bundle_locale);
      ResolvedOutput& one = resolved[output];
      one.entry = &entry;
      // An output whose bundle is absent stays in the index with a null bundle and no message,
      // instead of being left out.
      if (bundle != runtime.bundles.end()) {
        one.bundle = bundle->second.get();
        one.message = one.bundle->lookup(entry.internal_id, false);
      }
    }
  }
}

std::variant<std::unique_ptr<CompiledRuntime>, I18nError> load_compiled_artifact(std::string_view json, uint64_t* steps) {
  // Texts of 4 GiB or more cannot be sliced; refuse them before reading.
  if (!fluent::fits_slice_offsets(json.size())) {
    return make_i18n_error("I18N_ARTIFACT_JSON", "invalid compiled artifact: text of 4 GiB or more");
  }
  // 1. Read.
  auto read = read_compile_result(json);
  // internal_json_error is used for its text alone, the description with its position; its code is
  // replaced by I18N_ARTIFACT_JSON.
  if (auto* failure = std::get_if<support::JsonFailure>(&read)) {
    return make_i18n_error("I18N_ARTIFACT_JSON", "invalid compiled artifact: " +
                                                     internal_json_error(std::move(*failure)).message);
  }
  return load_values(std::get<CompileResult>(read), true, steps);
}

std::variant<std::unique_ptr<CompiledRuntime>, I18nError> load_written_artifact(CompileResult written,
                                                                               std::string_view json, uint64_t* steps) {
  if (!fluent::fits_slice_offsets(json.size())) {
    return make_i18n_error("I18N_ARTIFACT_JSON", "invalid compiled artifact: text of 4 GiB or more");
  }
  written.source_maps.clear();  // not part of the runtime
  // The revision check is switched off, yet versions, registry digest, manifest and bundles are
  // still checked.
  return load_values(written, false, steps);
}

std::string active_locales_text(const CompiledRuntime& runtime) {
  constexpr size_t kNamed = 8;
  std::string out;
  size_t named = 0;
  for (const auto& [active, outputs] : runtime.manifest) {
    // Tested before a name is added, so the suffix appears only when a ninth locale exists. Ten
    // locales give eight names and ", and 2 more"; exactly eight give no suffix.
    if (named == kNamed) {
      fmt::format_to(std::back_inserter(out), ", and {} more", runtime.manifest.size() - named);
      break;
    }
    if (named++ > 0) out += ", ";
    append_quoted(out, active);
  }
  return named == 0 ? std::string("none") : out;
}

}  // namespace zarvo::i18n
