/*
 * Ranks the locales a browser asks for and lets ICU's matcher choose the active locale that serves
 * them best. `wanted_locales` cuts the header into weighted entries, and `request_locale` turns
 * the active list into ICU locales by the same steps: strict parse, canonical text, language tag.
 * With both sides canonical, an alias on one side meets its replacement on the other. An entry
 * that fails a step is dropped, and an empty side or an ICU failure ends in the fallback.
 */
#include "i18n/locale/request_locale.hpp"

#include <unicode/localematcher.h>
#include <unicode/locid.h>

#include <algorithm>
#include <optional>
#include <utility>

#include "i18n/locale/locale_id.hpp"

namespace zarvo::i18n::locale {

namespace {

std::string_view trimmed(std::string_view text) {
  const auto blank = [](char c) { return c == ' ' || c == '\t'; };
  while (!text.empty() && blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && blank(text.back())) text.remove_suffix(1);
  return text;
}

// A weight in thousandths: "1", "0.5", "1.000"; nothing when malformed.
std::optional<int> weight_of(std::string_view text) {
  if (text.empty() || (text[0] != '0' && text[0] != '1')) return std::nullopt;
  int thousandths = (text[0] - '0') * 1000;
  if (text.size() == 1) return thousandths;
  // At most a digit, a point and three decimals, so `scale` is still 1 at the last digit allowed.
  // "0.25" gives 0 + 200 + 50 = 250.
  if (text[1] != '.' || text.size() > 5) return std::nullopt;
  int scale = 100;
  for (const char c : text.substr(2)) {
    if (c < '0' || c > '9') return std::nullopt;
    thousandths += (c - '0') * scale;
    scale /= 10;
  }
  // "1.001" passes the length check but adds up to 1001, so the sum itself is checked too.
  return thousandths <= 1000 ? std::optional<int>(thousandths) : std::nullopt;
}

bool is_weight_name(std::string_view name) { return name.size() == 1 && (name[0] == 'q' || name[0] == 'Q'); }

struct Wanted {
  int weight;
  size_t position;
  icu::Locale locale;
};

// The entries of the header a browser ranks, best first.
std::vector<Wanted> wanted_locales(std::string_view header) {
  std::vector<Wanted> wanted;
  size_t position = 0;
  while (!header.empty()) {
    const size_t comma = header.find(',');
    std::string_view entry = header.substr(0, comma);
    header = comma == std::string_view::npos ? std::string_view() : header.substr(comma + 1);
    const size_t semicolon = entry.find(';');
    const std::string_view range = trimmed(entry.substr(0, semicolon));
    // An entry without a weight parameter counts as 1, the highest weight.
    std::optional<int> weight = 1000;
    for (std::string_view rest = semicolon == std::string_view::npos ? std::string_view() : entry.substr(semicolon);
         !rest.empty();) {
      rest.remove_prefix(1);
      const size_t next = rest.find(';');
      const std::string_view parameter = rest.substr(0, next);
      // `rest` keeps its leading semicolon, because the next pass begins by dropping one
      // character.
      rest = next == std::string_view::npos ? std::string_view() : rest.substr(next);
      const size_t equals = parameter.find('=');
      if (equals == std::string_view::npos || !is_weight_name(trimmed(parameter.substr(0, equals)))) continue;
      // The first weight parameter decides, even a malformed one: it leaves `weight` empty and the
      // entry is skipped below.
      weight = weight_of(trimmed(parameter.substr(equals + 1)));
      break;
    }
    if (range.empty() || !weight || *weight == 0) continue;
    auto parsed = parse_locale_id(range);
    if (!std::holds_alternative<LocaleId>(parsed)) continue;
    UErrorCode status = U_ZERO_ERROR;
    icu::Locale locale = icu::Locale::forLanguageTag(canonical_locale_text(std::get<LocaleId>(parsed)), status);
    if (U_FAILURE(status) || locale.isBogus()) continue;
    wanted.push_back(Wanted{*weight, position++, std::move(locale)});
  }
  // The sort must be stable to keep the header's order among equal weights: "de;q=0.5, fr, en"
  // gives fr, en, de.
  std::stable_sort(wanted.begin(), wanted.end(), [](const Wanted& a, const Wanted& b) { return a.weight > b.weight; });
  return wanted;
}

}  // namespace

std::string request_locale(std::string_view accept_language, const std::vector<std::string>& active,
                           std::string_view fallback) {
  std::vector<icu::Locale> supported;
  // Links a place in `supported` to its place in `active`, since refused ids leave gaps. If the
  // first of three active ids is refused, the indexes are 1 and 2, and a match at 0 means
  // `active[1]`.
  std::vector<size_t> supported_index;
  for (size_t i = 0; i < active.size(); ++i) {
    auto parsed = parse_locale_id(active[i]);
    if (!std::holds_alternative<LocaleId>(parsed)) continue;
    UErrorCode status = U_ZERO_ERROR;
    icu::Locale locale = icu::Locale::forLanguageTag(canonical_locale_text(std::get<LocaleId>(parsed)), status);
    if (U_FAILURE(status) || locale.isBogus()) continue;
    supported.push_back(std::move(locale));
    supported_index.push_back(i);
  }
  const std::vector<Wanted> wanted = wanted_locales(accept_language);
  if (supported.empty() || wanted.empty()) return std::string(fallback);
  std::vector<icu::Locale> desired;
  desired.reserve(wanted.size());
  for (const Wanted& one : wanted) desired.push_back(one.locale);
  UErrorCode status = U_ZERO_ERROR;
  icu::Locale::RangeIterator<std::vector<icu::Locale>::const_iterator> supported_range(supported.begin(),
                                                                                       supported.end());
  // Without a default locale the matcher reports index -1 when nothing is near enough; otherwise
  // it would offer a supported locale even then, and `fallback` would not be reached.
  const icu::LocaleMatcher matcher =
      icu::LocaleMatcher::Builder().setSupportedLocales(supported_range).setNoDefaultLocale().build(status);
  if (U_FAILURE(status)) return std::string(fallback);
  icu::Locale::RangeIterator<std::vector<icu::Locale>::const_iterator> desired_range(desired.begin(), desired.end());
  const icu::LocaleMatcher::Result result = matcher.getBestMatchResult(desired_range, status);
  if (U_FAILURE(status) || result.getSupportedIndex() < 0) return std::string(fallback);
  return active[supported_index[static_cast<size_t>(result.getSupportedIndex())]];
}

}  // namespace zarvo::i18n::locale
