// The browser parser artifact: for one locale, the number and percent
// parser data of every number and percent profile of a registry, with a
// revision over [1, locale, formats_revision, number, percent]. The locale
// is echoed as given (it must parse); each profile's data is loaded on its
// own, and the same registry and locale give the same bytes.
#pragma once

#include <string>
#include <string_view>
#include <variant>

#include "i18n/artifact/format_registry.hpp"
#include "i18n/artifact/i18n_error.hpp"

namespace zarvo::i18n {

std::variant<std::string, I18nError> build_browser_parser_artifact(const FormatRegistrySpec& registry,
                                                                   std::string_view formats_revision,
                                                                   std::string_view locale);

}  // namespace zarvo::i18n
