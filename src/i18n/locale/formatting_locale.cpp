// The formatting part of a locale id; see formatting_locale.hpp.
#include "i18n/locale/formatting_locale.hpp"

#include <algorithm>
#include <array>
#include <variant>

namespace zarvo::i18n::locale {

bool is_formatting_key(std::string_view key) {
  static constexpr std::array<std::string_view, 10> kKeys = {"ca", "cf", "cu", "fw", "hc",
                                                              "ms", "nu", "rg", "sd", "va"};
  return std::find(kKeys.begin(), kKeys.end(), key) != kKeys.end();
}

namespace {

// The `-u-` extension ("u-ca-gregory-nu-arab") with only its formatting
// keywords, or empty when none is left.
std::string formatting_keywords(std::string_view extension) {
  std::string kept;
  bool keeping = false;
  size_t start = 2;  // past "u-"
  while (start <= extension.size()) {
    size_t end = extension.find('-', start);
    if (end == std::string_view::npos) end = extension.size();
    const std::string_view subtag = extension.substr(start, end - start);
    // A key has two characters, a value or an attribute three to eight;
    // attributes come before the first key and are never kept.
    if (subtag.size() == 2) keeping = is_formatting_key(subtag);
    if (keeping) (kept += '-') += subtag;
    start = end + 1;
  }
  return kept.empty() ? std::string() : "u" + kept;
}

}  // namespace

LocaleId formatting_locale_id(const LocaleId& locale) {
  LocaleId kept = locale;
  kept.extensions.clear();
  for (const std::string& extension : locale.extensions) {
    if (extension.starts_with("u-")) {
      std::string keywords = formatting_keywords(extension);
      if (!keywords.empty()) kept.extensions.push_back(std::move(keywords));
    }
  }
  return kept;
}

std::optional<std::string> formatting_locale_key(std::string_view text) {
  auto parsed = parse_locale_id(text);
  const auto* locale = std::get_if<LocaleId>(&parsed);
  if (locale == nullptr || !canonical_form_fits(*locale, text)) return std::nullopt;
  return locale_id_text(formatting_locale_id(*locale));
}

}  // namespace zarvo::i18n::locale
