/*
 * Builds the Fluent bundle for one locale key from its linked source text. `build_runtime_bundle`
 * parses the key, creates the bundle with its plural rules, has `build_runtime_bundles` register
 * the custom functions, then parses and adds the source. Creation must come before registration,
 * since the plural function takes its rules from the bundle. Bad keys, plural data or source come
 * back as an I18nError, while a failed registration throws.
 */
#include "i18n/runtime/runtime_bundle.hpp"

#include <fmt/format.h>

#include "i18n/fluent/parser.hpp"
#include "i18n/locale/data_locale.hpp"
#include "i18n/locale/locale_id.hpp"
#include "i18n/runtime/fluent_functions.hpp"
#include "support/internal_failure.hpp"

namespace zarvo::i18n {

std::optional<I18nError> build_runtime_bundles(fluent::Bundle& bundle, const icu::Locale& locale,
                                               std::shared_ptr<const FormatRegistrySpec> registry) {
  UErrorCode status = U_ZERO_ERROR;
  std::string locale_text = locale.toLanguageTag<std::string>(status);
  const icu::Locale with_data = locale::locale_with_data(locale);
  auto prepared = std::make_shared<const PreparedNumberFormats>(with_data);
  // Function names are fixed in this code, so a refused registration is a program fault and not
  // something the artifact's data caused.
  auto require = [](bool added, const char* message) {
    if (!added) throw support::InternalFailure(message);
  };
  require(bundle.add_function("ZARVO_TEXT", zarvo_text), "ZARVO_TEXT registration failed");
  require(bundle.add_function("SLOT", zarvo_slot), "SLOT registration failed");
  // The number function takes over the registry and the locale text by move, so neither may be
  // used after this statement.
  require(bundle.add_function("NUMBER", NumberFunction{std::move(registry), std::move(locale_text), std::move(prepared),
                                                  std::make_shared<const LearnedNumberShape>(with_data)}),
          "NUMBER registration failed");
  require(bundle.add_function("ZARVO_PLURAL", PluralFunction{bundle.plural_rules()}), "ZARVO_PLURAL registration failed");
  return std::nullopt;
}

std::variant<std::unique_ptr<fluent::Bundle>, I18nError> build_runtime_bundle(
    std::string_view locale_key, std::string_view source, std::shared_ptr<const FormatRegistrySpec> registry,
    uint64_t* steps) {
  // 1. The key as a Unicode locale identifier.
  auto parsed = locale::parse_locale_id(locale_key);
  if (auto* reason = std::get_if<locale::LocaleParseError>(&parsed)) {
    return make_i18n_error("I18N_ARTIFACT_LOCALE", fmt::format("invalid artifact locale {}: {}", quoted(locale_key),
                                                               locale::locale_error_reason(*reason)));
  }
  const auto& locale_id = std::get<locale::LocaleId>(parsed);
  // 2. Its language identifier as the bundle's Fluent locale.
  auto language = locale::fluent_language_id(locale_id);
  if (auto* reason = std::get_if<std::string>(&language)) {
    return make_i18n_error("I18N_ARTIFACT_LOCALE",
                           fmt::format("invalid Fluent locale {}: {}", quoted(locale_key), *reason));
  }
  UErrorCode status = U_ZERO_ERROR;
  // Built from the whole identifier, not the language identifier given to Fluent, so extensions
  // such as a numbering system stay in the ICU locale.
  const icu::Locale icu_locale = icu::Locale::forLanguageTag(locale::locale_id_text(locale_id), status);
  // 3. and 4.4-4.5: the bundle loads the cardinal, then the ordinal rules.
  auto created = fluent::Bundle::create(std::get<locale::LocaleId>(language));
  if (auto* error = std::get_if<fluent::Bundle::CreateError>(&created)) {
    // Creation loads two rule sets, and the error says which one failed.
    const bool cardinal = error->rules == fluent::PluralRules::Type::kCardinal;
    return make_i18n_error("I18N_PLURAL_DATA", fmt::format("could not load {} plural rules for {}: {}",
                                                           cardinal ? "cardinal" : "ordinal",
                                                           locale::locale_id_text(locale_id), error->reason));
  }
  auto bundle = std::get<std::unique_ptr<fluent::Bundle>>(std::move(created));
  if (auto error = build_runtime_bundles(*bundle, icu_locale, std::move(registry))) return std::move(*error);
  // 5. The source parses without any error.
  uint64_t reads = 0;
  auto resource = std::make_shared<fluent::Resource>(fluent::parse_resource(source, 0, &reads));
  // Added before the error check, so a rejected source counts as well: 500 reads and 12 entries
  // add 512.
  if (steps != nullptr) *steps += reads + resource->entries.size();
  // The Fluent parser recovers after a bad entry and continues, so one error among many good
  // entries still rejects the source.
  if (!resource->errors.empty()) {
    return make_i18n_error("I18N_ARTIFACT_SOURCE",
                           fmt::format("invalid linked artifact: {}", fluent::error_list_text(resource->errors, [](const fluent::ParseError& e) {
                                         return fluent::parse_error_text(e);
                                       })));
  }
  // 6. Every entry name is free.
  auto conflicts = bundle->add_resource(std::move(resource));
  // On a conflict the bundle is destroyed on return, so a partly filled one does not reach the
  // caller.
  if (!conflicts.empty()) {
    return make_i18n_error("I18N_ARTIFACT_CONFLICT", fmt::format("artifact resource conflict: {}",
                                                                 fluent::error_list_text(conflicts, fluent::bundle_error_text)));
  }
  return bundle;
}

}  // namespace zarvo::i18n
