// Shared pieces of the date and time tests: every ICU locale as a BCP 47
// tag, profiles of every length, and results written as text.
#pragma once

#include <unicode/locid.h>

#include <cstdlib>
#include <string>
#include <variant>
#include <vector>

#include "i18n/artifact/format_registry.hpp"
#include "i18n/artifact/i18n_error.hpp"

namespace zarvo::i18n::testing {

inline std::vector<std::string> icu_locale_tags() {
  int32_t count = 0;
  const icu::Locale* locales = icu::Locale::getAvailableLocales(count);
  std::vector<std::string> tags;
  for (int32_t i = 0; i < count; ++i) {
    UErrorCode status = U_ZERO_ERROR;
    std::string tag = locales[i].toLanguageTag<std::string>(status);
    if (U_SUCCESS(status)) tags.push_back(std::move(tag));
  }
  return tags;
}

// Sweeps over every locale run in full when ZARVO_FULL_LOCALE_SWEEP is set;
// otherwise every 25th locale, plus those whose calendar, digits or
// patterns stand out, keeps CI cheap.
inline std::vector<std::string> sweep_locale_tags() {
  std::vector<std::string> all = icu_locale_tags();
  if (std::getenv("ZARVO_FULL_LOCALE_SWEEP")) return all;
  std::vector<std::string> some;
  for (size_t i = 0; i < all.size(); i += 25) some.push_back(all[i]);
  for (const char* tag : {"en", "de", "ja", "zh-Hant", "zh-Hant-TW", "yue", "th", "fa", "ar-SA", "ar", "he", "hi", "bn"}) {
    some.emplace_back(tag);
  }
  return some;
}

inline constexpr FormatLength kLengths[] = {FormatLength::kShort, FormatLength::kMedium, FormatLength::kLong};

inline const char* length_name(FormatLength length) {
  return length == FormatLength::kShort ? "short" : length == FormatLength::kMedium ? "medium" : "long";
}

inline std::string shown(const std::variant<std::string, I18nError>& result) {
  if (auto* error = std::get_if<I18nError>(&result)) return std::string(error->code) + ": " + error->message;
  return std::get<std::string>(result);
}

}  // namespace zarvo::i18n::testing
