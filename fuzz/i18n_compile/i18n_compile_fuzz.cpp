// The first byte picks the case. Even: the rest is a link unit's text,
// accepted on its own. Odd: the rest (when UTF-8) is the FTL of one catalog
// of a small project, compiled, written as a link unit, linked back into a
// second compile and, for good measure, given to that compile as a unit's
// text after one byte of it is changed. Every outcome is a text or an
// I18nError: an internal failure would poison the compiler, so it aborts,
// as does a loader refusing what a successful compile wrote.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "i18n/artifact/loader.hpp"
#include "i18n/compiler/compiler_methods.hpp"
#include "i18n/compiler/link_unit.hpp"

namespace {

using namespace zarvo::i18n;

bool is_utf8(std::string_view text) {
  size_t i = 0;
  while (i < text.size()) {
    const auto c = static_cast<unsigned char>(text[i]);
    const size_t length = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
    if (length == 0 || i + length > text.size()) return false;
    uint32_t value = length == 1 ? c : c & (0x7F >> length);
    for (size_t k = 1; k < length; ++k) {
      const auto next = static_cast<unsigned char>(text[i + k]);
      if ((next & 0xC0) != 0x80) return false;
      value = (value << 6) | (next & 0x3F);
    }
    const uint32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
    if (value < least[length] || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return false;
    i += length;
  }
  return true;
}

CompileRequest project(std::string_view source) {
  CompileRequest request;
  request.schema_version = 1;
  request.active_locales = {"en", "de"};
  request.fallbacks["de"] = {"en"};
  request.packages = {PackageSpec{"app", "en", {}}};
  request.formats.number["p"] = {};
  CatalogSpec fuzzed = make_catalog_spec("app/en.ftl", std::string(source));
  fuzzed.package = "app";
  fuzzed.layer = "base";
  fuzzed.locale = "en";
  CatalogSpec other = make_catalog_spec("app/de.ftl", "hello = Hallo { $name }\n-brand = B\n");
  other.package = "app";
  other.layer = "base";
  other.locale = "de";
  request.catalogs = {std::move(fuzzed), std::move(other)};
  return request;
}

void check_artifact(const std::variant<std::string, I18nError>& written) {
  if (const auto* text = std::get_if<std::string>(&written)) {
    if (load_compiled_artifact(*text).index() != 0) std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);
  if (data[0] % 2 == 0) {
    (void)accept_link_unit(text);
    return 0;
  }
  if (!is_utf8(text)) return 0;
  CompilerState state;
  try {
    check_artifact(compile_artifact_text(state, project(text)));
    auto unit = compile_link_unit_text(state, project(text));
    if (const auto* unit_text = std::get_if<std::string>(&unit)) {
      CompileRequest linked = project("");
      linked.catalogs.pop_back();
      linked.catalogs.pop_back();
      linked.packages.clear();
      linked.link_units.push_back({*unit_text, "base", 0});
      check_artifact(compile_artifact_text(state, linked));
      std::string changed = *unit_text;
      changed[data[0] % changed.size()] ^= 0x20;
      linked.link_units.back().artifact_json = std::move(changed);
      check_artifact(compile_artifact_text(state, std::move(linked)));
    }
  } catch (...) {
    std::abort();
  }
  if (state.poisoned) std::abort();
  return 0;
}
