// The runtime bundle of one compiled locale: the locale checked twice, the
// four functions registered in order (ZARVO_TEXT, SLOT, NUMBER,
// ZARVO_PLURAL) with the plural rules and prepared number formatters of the
// locale, and the compiled source as the only resource.
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>
#include <variant>

#include "i18n/artifact/format_registry.hpp"
#include "i18n/artifact/i18n_error.hpp"
#include "i18n/fluent/bundle.hpp"

namespace zarvo::i18n {

// Registers the four functions on a new bundle. Plural rules come with the
// bundle (Bundle::create loads them once).
std::optional<I18nError> build_runtime_bundles(fluent::Bundle& bundle, const icu::Locale& locale,
                                               std::shared_ptr<const FormatRegistrySpec> registry);

// The bundle of one artifact entry (locale key, compiled Fluent source):
// I18N_ARTIFACT_LOCALE, I18N_PLURAL_DATA, I18N_ARTIFACT_SOURCE or
// I18N_ARTIFACT_CONFLICT on failure, and nothing is left behind. `steps`,
// when given, gains the parser's reads and one step per entry added (tests
// show the work is linear).
std::variant<std::unique_ptr<fluent::Bundle>, I18nError> build_runtime_bundle(
    std::string_view locale_key, std::string_view source, std::shared_ptr<const FormatRegistrySpec> registry,
    uint64_t* steps = nullptr);

}  // namespace zarvo::i18n
