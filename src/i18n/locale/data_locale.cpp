// Root in place of a locale ICU has no data for; see data_locale.hpp.
#include "i18n/locale/data_locale.hpp"

#include <unicode/ures.h>

#include <cstring>
#include <string>

namespace zarvo::i18n::locale {

namespace {

// Whether the main tree has a bundle of exactly this name. A direct open
// never falls back, neither to a parent nor to the default locale.
bool has_own_data(const std::string& name) {
  UErrorCode status = U_ZERO_ERROR;
  UResourceBundle* bundle = ures_openDirect(nullptr, name.c_str(), &status);
  ures_close(bundle);
  return U_SUCCESS(status);
}

}  // namespace

icu::Locale locale_with_data(const icu::Locale& locale) {
  if (locale.isBogus()) return locale;
  std::string name = locale.getBaseName();
  // The empty base name is root itself ("und", or keywords alone).
  if (name.empty()) return locale;
  // The truncations ICU tries, longest first; a name reduced to nothing (as
  // "_DE" of "und-DE" is) is not root to ICU, so it ends the search.
  while (!name.empty()) {
    if (has_own_data(name)) return locale;
    const size_t cut = name.rfind('_');
    if (cut == std::string::npos) break;
    name.resize(cut);
    while (!name.empty() && name.back() == '_') name.pop_back();
  }
  const char* keywords = std::strchr(locale.getName(), '@');
  return icu::Locale::createFromName(keywords != nullptr ? keywords : "");
}

}  // namespace zarvo::i18n::locale
