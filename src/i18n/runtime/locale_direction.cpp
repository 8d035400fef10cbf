/*
 * Reads a locale id strictly, gives its canonical text, and finds its writing direction through
 * its script. `parse_strict_locale` is the shared entry: it parses, has ICU replace aliases, and
 * writes the tag. `canonicalize_locale` hands that tag out, while `locale_direction` uses the ICU
 * locale, takes or derives a script, and looks it up in two sorted tables. An error message means
 * the id was refused; an empty direction means it was read but not decided.
 */
#include "i18n/runtime/locale_direction.hpp"

#include <algorithm>
#include <array>

#include "i18n/artifact/i18n_error.hpp"
#include "i18n/locale/locale_id.hpp"

namespace zarvo::i18n {

namespace {

using Script = std::string_view;

// Codes are in title case and byte order, and the lookup is exact: "Arab" is found, "arab" is not.
// A new code must go in its sorted place, with the array size raised to match.
constexpr std::array<Script, 37> kRightToLeft = {
    "Adlm", "Arab", "Armi", "Avst", "Chrs", "Cprt", "Elym", "Gara", "Hatr", "Hebr", "Hung", "Khar", "Lydi",
    "Mand", "Mani", "Mend", "Merc", "Mero", "Narb", "Nbat", "Nkoo", "Orkh", "Ougr", "Palm", "Phli", "Phlp",
    "Phnx", "Prti", "Rohg", "Samr", "Sarb", "Sidt", "Sogd", "Sogo", "Syrc", "Thaa", "Yezi",
};

constexpr std::array<Script, 140> kLeftToRight = {
    "Aghb", "Ahom", "Armn", "Bali", "Bamu", "Bass", "Batk", "Beng", "Berf", "Bhks", "Bopo", "Brah", "Bugi", "Buhd",
    "Cakm", "Cans", "Cari", "Cham", "Cher", "Copt", "Cpmn", "Cyrl", "Deva", "Diak", "Dogr", "Dsrt", "Dupl", "Egyp",
    "Elba", "Ethi", "Geor", "Glag", "Gong", "Gonm", "Goth", "Gran", "Grek", "Gujr", "Gukh", "Guru", "Hanb", "Hang",
    "Hani", "Hano", "Hans", "Hant", "Hira", "Hluw", "Hmng", "Hmnp", "Ital", "Jamo", "Java", "Jpan", "Kali", "Kana",
    "Kawi", "Khmr", "Khoj", "Kits", "Knda", "Kore", "Krai", "Kthi", "Lana", "Laoo", "Latn", "Lepc", "Limb", "Lina",
    "Linb", "Lisu", "Lyci", "Mahj", "Maka", "Marc", "Medf", "Mlym", "Modi", "Mong", "Mroo", "Mtei", "Mult", "Mymr",
    "Nagm", "Nand", "Newa", "Nshu", "Ogam", "Olck", "Onao", "Orya", "Osge", "Osma", "Pauc", "Perm", "Phag", "Plrd",
    "Rjng", "Runr", "Saur", "Sgnw", "Shaw", "Shrd", "Sidd", "Sind", "Sinh", "Sora", "Soyo", "Sund", "Sunu", "Sylo",
    "Tagb", "Takr", "Tale", "Talu", "Taml", "Tang", "Tavt", "Tayo", "Telu", "Tfng", "Tglg", "Thai", "Tibt", "Tirh",
    "Tnsa", "Todr", "Tols", "Toto", "Tutg", "Ugar", "Vaii", "Vith", "Wara", "Wcho", "Xpeo", "Xsux", "Yiii", "Zanb",
};

// `std::binary_search` needs sorted tables and would otherwise miss entries silently, so a
// misplaced code stops the build. A size larger than the list does too, because it leaves empty
// views at the end.
static_assert(std::is_sorted(kRightToLeft.begin(), kRightToLeft.end()));
static_assert(std::is_sorted(kLeftToRight.begin(), kLeftToRight.end()));

// The script ICU's likely-subtags data gives `language` with `region`
// (either may be empty; ICU itself falls back from language and region to
// the language alone, never to "und").
std::string likely_script(const char* language, const char* region) {
  UErrorCode status = U_ZERO_ERROR;
  icu::Locale locale(language, region);
  locale.addLikelySubtags(status);
  if (U_FAILURE(status)) return {};
  // `getScript` points into the local `locale`, so the characters are copied into the returned
  // string before it goes.
  return locale.getScript();
}

}  // namespace

std::variant<StrictLocale, std::string> parse_strict_locale(std::string_view value) {
  const auto refused = [value](std::string_view reason) {
    return "invalid Unicode locale identifier " + quoted(value) + ": " + std::string(reason);
  };
  // Tested before the parser, which would refuse an empty text as an invalid language and so give
  // another message.
  if (value.empty()) return std::string("locale must not be empty");
  auto parsed = locale::parse_locale_id(value);
  if (auto* error = std::get_if<locale::LocaleParseError>(&parsed)) return refused(locale::locale_error_reason(*error));
  UErrorCode status = U_ZERO_ERROR;
  // ICU gets the text rebuilt from the parsed parts, not `value`, so separators and letter case
  // are already uniform.
  StrictLocale strict{icu::Locale::forLanguageTag(locale::locale_id_text(std::get<locale::LocaleId>(parsed)), status),
                      {}, U_ZERO_ERROR};
  // Skipped after a failure, so `status` still names the first error in the message.
  if (U_SUCCESS(status)) strict.locale.canonicalize(status);
  if (U_FAILURE(status) || strict.locale.isBogus()) return refused(u_errorName(status));
  // An alias may lengthen the id ("sh" is "sr-Latn"): one whose canonical
  // form passes the longest id read is refused like a longer id, so every
  // canonical form given out is read again.
  strict.tag = strict.locale.toLanguageTag<std::string>(strict.tag_status);
  // A failure to write the tag is no refusal here. It stays in `tag_status`: `canonicalize_locale`
  // reports it, while `locale_direction` does not need the tag and goes on.
  if (U_SUCCESS(strict.tag_status) && strict.tag.size() > locale::kMaxLocaleIdLength) {
    return refused(locale::locale_error_reason(locale::LocaleParseError::kInvalidSubtag));
  }
  return strict;
}

// Both alternatives are strings, so only the index tells them apart: 0 holds the tag, 1 the
// message. For the same reason each result is built with `std::in_place_index`.
std::variant<std::string, std::string> canonicalize_locale(std::string_view value) {
  auto parsed = parse_strict_locale(value);
  if (auto* message = std::get_if<std::string>(&parsed)) {
    return std::variant<std::string, std::string>(std::in_place_index<1>, std::move(*message));
  }
  StrictLocale& strict = std::get<StrictLocale>(parsed);
  if (U_FAILURE(strict.tag_status)) {
    return std::variant<std::string, std::string>(
        std::in_place_index<1>,
        "invalid Unicode locale identifier " + quoted(value) + ": " + u_errorName(strict.tag_status));
  }
  return std::variant<std::string, std::string>(std::in_place_index<0>, std::move(strict.tag));
}

std::optional<TextDirection> script_direction(std::string_view script) {
  if (std::binary_search(kLeftToRight.begin(), kLeftToRight.end(), script)) return TextDirection::kLeftToRight;
  if (std::binary_search(kRightToLeft.begin(), kRightToLeft.end(), script)) return TextDirection::kRightToLeft;
  // A script in neither table, "Zyyy" for example, has no decided direction.
  return std::nullopt;
}

std::variant<std::optional<TextDirection>, std::string> locale_direction(std::string_view value) {
  auto parsed = parse_strict_locale(value);
  if (auto* message = std::get_if<std::string>(&parsed)) return std::move(*message);
  const icu::Locale& locale = std::get<StrictLocale>(parsed).locale;
  // A script written in the id outranks the usual one of the language: "ar-Latn" is left to right.
  std::string script = locale.getScript();
  const std::string_view language = locale.getLanguage();
  const char* region = locale.getCountry();
  if (script.empty() && !language.empty() && language != "und") {
    // The region can change the script: "az" alone is likely Latin, but "az-IR" is likely Arabic
    // and so right to left.
    script = likely_script(locale.getLanguage(), region);
    if (script.empty() && region[0] != '\0') script = likely_script(locale.getLanguage(), "");
  }
  // Reached when the language is absent or gave no script. For "und-IL" the region alone leads to
  // Hebrew script.
  if (script.empty() && region[0] != '\0') script = likely_script("und", region);
  if (script.empty()) return std::optional<TextDirection>();
  return script_direction(script);
}

}  // namespace zarvo::i18n
