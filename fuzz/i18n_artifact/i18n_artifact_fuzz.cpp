// Reads any bytes as a format registry and as a compiled artifact, and
// loads them end to end. A registry that reads must write text that reads
// back to the same text; a load either succeeds or returns its error, and
// nothing crashes.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "i18n/artifact/format_registry.hpp"
#include "i18n/artifact/loader.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  auto registry = zarvo::i18n::read_format_registry(text);
  if (const auto* read = std::get_if<zarvo::i18n::FormatRegistrySpec>(&registry)) {
    const std::string written = zarvo::i18n::format_registry_json(*read);
    auto again = zarvo::i18n::read_format_registry(written);
    if (again.index() != 0 || zarvo::i18n::format_registry_json(std::get<0>(again)) != written) std::abort();
  }
  (void)zarvo::i18n::load_compiled_artifact(text);
  return 0;
}
