// The formatting part of a locale id; see formatting_locale.hpp.
#include "i18n/locale/formatting_locale.hpp"

#include <unicode/calendar.h>
#include <unicode/locid.h>
#include <unicode/numsys.h>
#include <unicode/strenum.h>
#include <unicode/uloc.h>

#include <algorithm>
#include <array>
#include <memory>
#include <set>
#include <variant>

namespace zarvo::i18n::locale {

bool is_formatting_key(std::string_view key) {
  static constexpr std::array<std::string_view, 10> kKeys = {"ca", "cf", "cu", "fw", "hc",
                                                              "ms", "nu", "rg", "sd", "va"};
  return std::find(kKeys.begin(), kKeys.end(), key) != kKeys.end();
}

namespace {

// The values ICU takes for a key whose values form a closed set; any other
// value is read as no value at all. Keys not listed keep any value (a
// currency code, a region or subdivision is written or looked up as given).
std::set<std::string, std::less<>> icu_values(std::string_view key) {
  std::set<std::string, std::less<>> values;
  UErrorCode status = U_ZERO_ERROR;
  if (key == "nu") {
    std::unique_ptr<icu::StringEnumeration> names(icu::NumberingSystem::getAvailableNames(status));
    // The three that name the locale's own systems.
    values.insert({"native", "traditio", "finance"});
    for (const char* name = names ? names->next(nullptr, status) : nullptr; U_SUCCESS(status) && name != nullptr;
         name = names->next(nullptr, status)) {
      values.insert(name);
    }
  } else if (key == "ca") {
    std::unique_ptr<icu::StringEnumeration> names(
        icu::Calendar::getKeywordValuesForLocale("calendar", icu::Locale::getRoot(), false, status));
    for (const char* name = names ? names->next(nullptr, status) : nullptr; U_SUCCESS(status) && name != nullptr;
         name = names->next(nullptr, status)) {
      // The legacy names ("gregorian", "ethiopic-amete-alem") as the tag
      // writes them ("gregory", "ethioaa").
      const char* type = uloc_toUnicodeLocaleType("ca", name);
      values.insert(type != nullptr ? type : name);
    }
  }
  return values;
}

// The sets of ICU's values, read on first use.
const std::set<std::string, std::less<>>& numbering_systems() {
  static const auto values = icu_values("nu");
  return values;
}

const std::set<std::string, std::less<>>& calendar_types() {
  static const auto values = icu_values("ca");
  return values;
}

// Whether a formatter reads `value` (its subtags joined by "-") under `key`.
bool is_read_value(std::string_view key, std::string_view value) {
  static constexpr std::array<std::string_view, 4> kHourCycles = {"h11", "h12", "h23", "h24"};
  static constexpr std::array<std::string_view, 7> kWeekdays = {"sun", "mon", "tue", "wed", "thu", "fri", "sat"};
  static constexpr std::array<std::string_view, 3> kMeasures = {"metric", "ussystem", "uksystem"};
  static constexpr std::array<std::string_view, 2> kCurrencyFormats = {"standard", "account"};
  const auto known = [key](std::string_view text) {
    const auto among = [text](const auto& list) { return std::find(list.begin(), list.end(), text) != list.end(); };
    if (key == "nu") return numbering_systems().contains(text);
    if (key == "ca") return calendar_types().contains(text);
    if (key == "hc") return among(kHourCycles);
    if (key == "fw") return among(kWeekdays);
    if (key == "ms") return among(kMeasures);
    if (key == "cf") return among(kCurrencyFormats);
    if (key == "va") return text == "posix";
    return true;
  };
  if (known(value)) return true;
  // An alias ICU reads as another value ("ca-islamicc", "ms-imperial").
  const std::string key_text(key);
  const std::string value_text(value);
  const char* legacy = uloc_toLegacyType(key_text.c_str(), value_text.c_str());
  const char* type = legacy != nullptr ? uloc_toUnicodeLocaleType(key_text.c_str(), legacy) : nullptr;
  return type != nullptr && value != type && known(type);
}

// The `-u-` extension ("u-ca-gregory-nu-arab") with only its formatting
// keywords whose values a formatter reads, or empty when none is left.
std::string formatting_keywords(std::string_view extension) {
  std::string kept;
  std::string_view key;     // the keyword being read, or empty
  size_t value_start = 0;   // where its value starts in `extension`
  size_t value_end = 0;
  const auto keep_keyword = [&] {
    if (key.empty() || !is_formatting_key(key)) return;
    const std::string_view value =
        value_end > value_start ? extension.substr(value_start, value_end - value_start) : std::string_view();
    if (!is_read_value(key, value)) return;
    ((kept += '-') += key);
    if (!value.empty()) (kept += '-') += value;
  };
  size_t start = 2;  // past "u-"
  while (start <= extension.size()) {
    size_t end = extension.find('-', start);
    if (end == std::string_view::npos) end = extension.size();
    const std::string_view subtag = extension.substr(start, end - start);
    // A key has two characters, a value or an attribute three to eight;
    // attributes come before the first key and are never kept.
    if (subtag.size() == 2) {
      keep_keyword();
      key = subtag;
      value_start = value_end = end + 1;
    } else if (!key.empty()) {
      value_end = end;
    }
    start = end + 1;
  }
  keep_keyword();
  return kept.empty() ? std::string() : "u" + kept;
}

// The variants ICU holds locale data for ("valencia", "posix", …), read
// from its available locales on first use.
const std::set<std::string, std::less<>>& variants_with_data() {
  static const auto variants = [] {
    std::set<std::string, std::less<>> found;
    int32_t count = 0;
    const icu::Locale* locales = icu::Locale::getAvailableLocales(count);
    for (int32_t i = 0; i < count; ++i) {
      std::string variant = locales[i].getVariant();
      if (variant.empty()) continue;
      std::transform(variant.begin(), variant.end(), variant.begin(),
                     [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; });
      found.insert(std::move(variant));
    }
    return found;
  }();
  return variants;
}

// `locale` without the variants ICU holds no data for: it formats as the id
// without them, and so shares its formatters.
LocaleId without_unread_variants(LocaleId locale) {
  std::erase_if(locale.variants, [](const std::string& variant) { return !variants_with_data().contains(variant); });
  return locale;
}

}  // namespace

LocaleId formatting_part(const LocaleId& locale) {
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

LocaleId formatting_locale_id(const LocaleId& locale) {
  // Cut first, so ICU canonicalises a short id; a keyword value may change
  // there ("ms-imperial" is "ms-uksystem"), so the canonical id is cut again.
  // Variants go last: some are aliases ("hy-arevmda" is "hyw").
  return without_unread_variants(formatting_part(canonical_locale_id(formatting_part(locale))));
}

std::optional<std::string> FormattingKeys::key_of(std::string_view text) {
  auto parsed = parse_locale_id(text);
  const auto* locale = std::get_if<LocaleId>(&parsed);
  if (locale == nullptr || !canonical_form_fits(*locale, text)) return std::nullopt;
  // The canonical form depends on the formatting part alone (what
  // `formatting_locale_id` gives ICU), so the part's text finds it.
  const LocaleId part = formatting_part(*locale);
  std::string part_text = locale_id_text(part);
  if (auto it = by_part_.find(part_text); it != by_part_.end()) return it->second;
  std::string key = locale_id_text(without_unread_variants(formatting_part(canonical_locale_id(part))));
  if (by_part_.size() >= kCapacity) by_part_.clear();
  by_part_.emplace(std::move(part_text), key);
  return key;
}

}  // namespace zarvo::i18n::locale
