// Results of the i18n engines written as text for comparisons: a value or
// "CODE: message", the JSON envelopes of the input parsers, and ICU's
// strings and locales as the oracles give them.
#pragma once

#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <string>
#include <variant>

#include "i18n/artifact/i18n_error.hpp"

namespace zarvo::i18n::testing {

inline std::string text_of(const std::variant<std::string, I18nError>& result) {
  if (auto* error = std::get_if<I18nError>(&result)) return std::string(error->code) + ": " + error->message;
  return std::get<std::string>(result);
}

// A parse result's JSON: a valid value, or a state and its reason.
inline std::string valid(const std::string& value) {
  return "{\"state\":\"valid\",\"value\":\"" + value + "\",\"error\":null}";
}
inline std::string judged(const char* state, const char* reason) {
  return std::string("{\"state\":\"") + state + "\",\"value\":null,\"error\":\"" + reason + "\"}";
}

inline std::string utf8(const icu::UnicodeString& text) {
  std::string out;
  text.toUTF8String(out);
  return out;
}

inline icu::Locale icu_locale(const char* tag) {
  UErrorCode status = U_ZERO_ERROR;
  return icu::Locale::forLanguageTag(tag, status);
}

}  // namespace zarvo::i18n::testing
