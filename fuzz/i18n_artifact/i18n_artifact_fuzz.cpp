// Reads any bytes as a format registry, as a compiled artifact (loaded end
// to end) and as a browser artifact request against a small sound catalog.
// A registry that reads must write text that reads back to the same text;
// every other call succeeds or returns its error, and nothing crashes.
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>

#include "i18n/artifact/browser_artifact.hpp"
#include "i18n/artifact/format_registry.hpp"
#include "i18n/artifact/loader.hpp"

namespace {

// A catalog of three messages, one referencing another.
const zarvo::i18n::CompiledRuntime& catalog() {
  static const std::unique_ptr<zarvo::i18n::CompiledRuntime> runtime = [] {
    using namespace zarvo::i18n;
    CompileResult r;
    r.schema_version = 1;
    r.compiler_version = "0.1.0";
    r.artifacts["en"] = "a = A { b }\n    .t = T\nb = B\nc = C\n";
    for (const char* output : {"a", "a.t", "b", "c"}) {
      ManifestEntry& e = r.manifest["en"][output];
      e.owner = e.owner_source_locale = e.definition_path = e.selected_layer = e.selected_path = "x";
      e.definition_end = 1;
      e.bundle_locale = "en";
      e.internal_id = std::string(output).substr(0, 1);
    }
    auto loaded = load_compiled_artifact(std::get<std::string>(write_sealed_compile_result(std::move(r))));
    if (loaded.index() != 0) std::abort();
    return std::get<std::unique_ptr<CompiledRuntime>>(std::move(loaded));
  }();
  return *runtime;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  auto registry = zarvo::i18n::read_format_registry(text);
  if (const auto* read = std::get_if<zarvo::i18n::FormatRegistrySpec>(&registry)) {
    const std::string written = zarvo::i18n::format_registry_json(*read);
    auto again = zarvo::i18n::read_format_registry(written);
    if (again.index() != 0 || zarvo::i18n::format_registry_json(std::get<0>(again)) != written) std::abort();
  }
  (void)zarvo::i18n::load_compiled_artifact(text);
  (void)zarvo::i18n::build_browser_artifact(catalog(), "en", text);
  return 0;
}
