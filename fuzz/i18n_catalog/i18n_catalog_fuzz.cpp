// Reads any bytes as a compile request, and (when they are UTF-8, as every
// catalog source is) as an FTL catalog through the checked catalog, the
// @param checks of every message and the editor analysis. Every outcome is
// a value or an I18nError; the analysis must agree with the catalog check,
// and every position it reports must lie in the text.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "i18n/compiler/checked_catalog.hpp"
#include "i18n/compiler/compile_request.hpp"
#include "i18n/compiler/editor_analysis.hpp"
#include "i18n/compiler/param_declarations.hpp"
#include "i18n/compiler/pattern_walk.hpp"
#include "i18n/fluent/source_slice.hpp"

namespace {

bool is_utf8(std::string_view text) {
  size_t i = 0;
  while (i < text.size()) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    size_t length = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
    if (length == 0 || i + length > text.size()) return false;
    uint32_t value = length == 1 ? c : c & (0x7F >> length);
    for (size_t k = 1; k < length; ++k) {
      unsigned char next = static_cast<unsigned char>(text[i + k]);
      if ((next & 0xC0) != 0x80) return false;
      value = (value << 6) | (next & 0x3F);
    }
    static constexpr uint32_t kMin[] = {0, 0, 0x80, 0x800, 0x10000};
    if (value < kMin[length] || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return false;
    i += length;
  }
  return true;
}

void check_located(const zarvo::i18n::I18nError& error, size_t size) {
  if (error.start && (*error.start > *error.end || *error.end > size)) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace zarvo::i18n;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  (void)read_compile_request(text);
  if (!is_utf8(text)) return 0;

  CatalogSpec catalog = make_catalog_spec("f.ftl", std::string(text));
  auto checked = parse_authored_catalog(catalog);
  auto analysis = analyze_source("f.ftl", std::string(text));
  if (const auto* error = std::get_if<I18nError>(&checked)) {
    check_located(*error, size);
    // The analysis reports the same first failure.
    if (!std::holds_alternative<I18nError>(analysis) || std::get<I18nError>(analysis).message != error->message) {
      std::abort();
    }
    return 0;
  }
  if (const auto* error = std::get_if<I18nError>(&analysis)) check_located(*error, size);
  const auto& catalog_value = std::get<CheckedCatalog>(checked);
  catalog.definition_index = index_catalog_entries(catalog_value);
  for (const auto& [id, message] : catalog_value.messages) {
    auto declared = collect_param_declarations(message, catalog);
    if (const auto* error = std::get_if<I18nError>(&declared)) {
      check_located(*error, size);
      continue;
    }
    if (auto error = check_unused_params(message, std::get<DeclaredTypes>(declared), catalog)) {
      check_located(*error, size);
    }
    if (message.value) {
      (void)check_compiled_text_bidi(*message.value, catalog, id);
      (void)collect_message_references(*message.value);
    }
  }
  return 0;
}
