// The locales the ICU comparisons run over: every ICU locale as a BCP 47
// tag, one in `step` (all of them when ZARVO_FULL_LOCALE_SWEEP is set, as
// `make number-sweep` does), with the numbering systems the tests name.
#pragma once

#include <unicode/locid.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace zarvo::i18n::testing {

inline bool full_locale_sweep() { return std::getenv("ZARVO_FULL_LOCALE_SWEEP") != nullptr; }

inline std::vector<std::string> sweep_locales(int step) {
  std::vector<std::string> tags = {"en", "de", "de-AT", "fr", "ar", "fa", "hi", "bn", "ja", "ru", "pl", "cs",
                                   "ar-u-nu-latn", "ar-u-nu-arab", "en-u-nu-arab", "fa-u-nu-arabext", "hi-u-nu-deva",
                                   "bn-u-nu-beng", "zh-u-nu-hanidec", "en-u-nu-roman"};
  if (full_locale_sweep()) step = 1;
  int32_t count = 0;
  const icu::Locale* all = icu::Locale::getAvailableLocales(count);
  for (int32_t i = 0; i < count; i += step) {
    UErrorCode status = U_ZERO_ERROR;
    const std::string tag = all[i].toLanguageTag<std::string>(status);
    if (U_SUCCESS(status)) tags.push_back(tag);
  }
  return tags;
}

}  // namespace zarvo::i18n::testing
