// Root in place of a locale ICU has no data for; see data_locale.hpp.
#include "i18n/locale/data_locale.hpp"

#include <unicode/numsys.h>
#include <unicode/ures.h>

#include <cstring>
#include <memory>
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

// Whether ICU's own lookup of this name, which follows its parent rules
// (a script that is not the language's usual one, as in "en_Arab", has
// root for its parent, not "en"), ends at the default locale instead of
// data of the name's own line: then the name has no data of its own.
bool ends_at_default(const char* name) {
  UErrorCode status = U_ZERO_ERROR;
  UResourceBundle* bundle = ures_open(nullptr, name, &status);
  bool at_default = false;
  if (U_SUCCESS(status) && status == U_USING_DEFAULT_WARNING) {
    UErrorCode actual_status = U_ZERO_ERROR;
    const char* actual = ures_getLocaleByType(bundle, ULOC_ACTUAL_LOCALE, &actual_status);
    at_default = U_SUCCESS(actual_status) && actual != nullptr && std::strcmp(actual, "root") != 0;
  }
  ures_close(bundle);
  return at_default;
}

// The locale without its `nu` keyword when ICU holds no numbering system
// of that name ("nu-bogus"), so the locale's default digits are used, as
// ICU itself ignores a calendar or hour cycle it does not know; a name it
// resolves to decimal digits ("native", "arab") is kept. A rule-based
// system ("roman", "hebr", "jpan", "finance" in zh) becomes "latn": ICU's
// number formatter writes numbers so, while its date formatter would spell
// dates and times out ("Jul X, MMXXIV") in a form no typed date is read
// in, so numbers, dates and times agree and what they write reads back.
icu::Locale with_known_numbering(const icu::Locale& locale) {
  UErrorCode status = U_ZERO_ERROR;
  char value[ULOC_KEYWORDS_CAPACITY];
  const int32_t length = locale.getKeywordValue("numbers", value, sizeof value, status);
  if (U_FAILURE(status) || length <= 0) return locale;
  std::unique_ptr<icu::NumberingSystem> system(icu::NumberingSystem::createInstance(locale, status));
  const bool known = U_SUCCESS(status) && system;
  if (known && !system->isAlgorithmic()) return locale;
  icu::Locale changed = locale;
  status = U_ZERO_ERROR;
  changed.setKeywordValue("numbers", known ? "latn" : nullptr, status);
  return U_SUCCESS(status) ? changed : locale;
}

}  // namespace

icu::Locale locale_with_data(const icu::Locale& given) {
  if (given.isBogus()) return given;
  const icu::Locale locale = with_known_numbering(given);
  std::string name = locale.getBaseName();
  // The empty base name is root itself ("und", or keywords alone).
  if (name.empty()) return locale;
  // The truncations ICU tries, longest first; a name reduced to nothing (as
  // "_DE" of "und-DE" is) is not root to ICU, so it ends the search.
  const bool own_line = !ends_at_default(locale.getBaseName());
  while (own_line && !name.empty()) {
    if (has_own_data(name)) return locale;
    const size_t cut = name.rfind('_');
    if (cut == std::string::npos) break;
    name.resize(cut);
    while (!name.empty() && name.back() == '_') name.pop_back();
  }
  const char* keywords = std::strchr(locale.getName(), '@');
  return icu::Locale::createFromName(keywords != nullptr ? keywords : "");
}

icu::Locale plural_rules_locale(const icu::Locale& locale) {
  if (locale.isBogus()) return locale;
  // "und" reads as the empty language; a name of a region alone ("_DE")
  // finds no rules, and neither does the empty name: both are root's.
  std::string name = locale.getLanguage();
  const char* region = locale.getCountry();
  if (!name.empty() && *region != '\0') (name += '_') += region;
  return icu::Locale::createFromName(name.c_str());
}

}  // namespace zarvo::i18n::locale
