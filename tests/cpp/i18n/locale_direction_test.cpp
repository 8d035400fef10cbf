// Locale canonicalisation and direction over every ICU locale, plus the
// direction tables themselves.
#include <gtest/gtest.h>
#include <unicode/uscript.h>

#include "i18n/artifact/shared_checks.hpp"
#include "i18n/locale/data_locale.hpp"
#include "i18n/runtime/locale_direction.hpp"

namespace {

using namespace zarvo::i18n;

// The result is read by position: the first alternative is the canonical form, the second the
// reason for refusal. The "! " in front marks a refusal for the callers, which test the first two
// characters.
std::string canonical(std::string_view value) {
  auto result = canonicalize_locale(value);
  return result.index() == 0 ? std::get<0>(result) : "! " + std::get<1>(result);
}

// Keeps three answers apart from a refusal: "None" means that the locale is valid but its
// direction is not decided.
std::string direction(std::string_view value) {
  auto result = locale_direction(value);
  if (auto* message = std::get_if<std::string>(&result)) return "! " + *message;
  const auto& found = std::get<std::optional<TextDirection>>(result);
  if (!found) return "None";
  return *found == TextDirection::kRightToLeft ? "rtl" : "ltr";
}

TEST(LocaleFunctions, CanonicalFormsAndRefusals) {
  // The accepted cases show replaced languages (iw to he), a replaced region (DD to DE), corrected
  // case and separator, and a replacement that adds a script (sh to sr-Latn). A repeated script or
  // extension is refused and not merged.
  const std::pair<const char*, const char*> cases[] = {
      {"", "! locale must not be empty"},
      {" ", "! invalid Unicode locale identifier \" \": The given language subtag is invalid"},
      {"en-Latn-Latn", "! invalid Unicode locale identifier \"en-Latn-Latn\": Invalid subtag"},
      {"en-u-x", "! invalid Unicode locale identifier \"en-u-x\": Invalid extension"},
      {"en-u-nu-arab-u-ca-gregory", "! invalid Unicode locale identifier \"en-u-nu-arab-u-ca-gregory\": Duplicated extension"},
      {"iw-il", "he-IL"},
      {"EN_us", "en-US"},
      {"in", "id"},
      {"de-DD", "de-DE"},
      {"sh", "sr-Latn"},
      {"und", "und"},
      {"en-u-nu-arab", "en-u-nu-arab"},
  };
  for (const auto& [value, expected] : cases) EXPECT_EQ(canonical(value), expected) << value;
}

TEST(LocaleFunctions, Directions) {
  // A script in the tag outweighs the language, so en-Arab is rtl. The region can matter as well:
  // az is ltr but az-IQ is rtl, and the unknown xyz gets a direction only with IL.
  const std::pair<const char*, const char*> cases[] = {
      {"ar", "rtl"}, {"he", "rtl"}, {"fa", "rtl"}, {"en", "ltr"}, {"ja", "ltr"}, {"en-Arab", "rtl"},
      {"az-IQ", "rtl"}, {"az", "ltr"}, {"und", "None"}, {"und-IL", "rtl"}, {"und-Zyyy", "None"},
      {"en-Brai", "None"}, {"und-AQ", "ltr"}, {"xyz", "None"}, {"xyz-IL", "rtl"}, {"iw", "rtl"},
      {"", "! locale must not be empty"},
  };
  for (const auto& [value, expected] : cases) EXPECT_EQ(direction(value), expected) << value;
}

TEST(LocaleFunctions, TablesAgreeWithIcuScriptData) {
  // Every script the tables decide has that direction in ICU's own data.
  for (int32_t code = 0; code < USCRIPT_CODE_LIMIT; ++code) {
    const char* name = uscript_getShortName(static_cast<UScriptCode>(code));
    // ICU may have no name for a code, and the tables are looked up by name.
    if (name == nullptr) continue;
    const auto decided = script_direction(name);
    // Scripts without an entry are passed over, so this compares the decided ones only.
    if (!decided) continue;
    const bool rtl = uscript_isRightToLeft(static_cast<UScriptCode>(code));
    EXPECT_EQ(*decided == TextDirection::kRightToLeft, rtl) << name;
  }
}

// The locale formatters are opened with: unchanged where ICU has data for it
// or a truncation (aliases included), root with the keywords kept otherwise,
// so ICU never reaches for the process's default locale.
TEST(LocaleFunctions, LocaleWithData) {
  // de-XX stays because its truncation de has data, while xx has none and becomes root, whose name
  // is empty. In the last case the language, script and region go but both keywords stay, listed
  // by name with calendar first.
  const std::pair<const char*, const char*> cases[] = {
      {"de", "de"}, {"de-XX", "de_XX"}, {"sh", "sh"}, {"iw-IL", "iw_IL"}, {"ca-valencia", "ca__VALENCIA"},
      {"sr-Latn-ZZ", "sr_Latn_ZZ"}, {"en-u-nu-arab", "en@numbers=arab"}, {"und", ""},
      {"und-u-hc-h23", "@hours=h23"}, {"xx", ""}, {"tlh-DE", ""}, {"und-DE", ""}, {"und-Latn", ""},
      {"xx-Latn-DE-u-nu-arab-ca-japanese", "@calendar=japanese;numbers=arab"},
  };
  for (const auto& [tag, expected] : cases) {
    UErrorCode status = U_ZERO_ERROR;
    const icu::Locale chosen = locale::locale_with_data(icu::Locale::forLanguageTag(tag, status));
    ASSERT_TRUE(U_SUCCESS(status)) << tag;
    EXPECT_FALSE(chosen.isBogus()) << tag;
    EXPECT_STREQ(chosen.getName(), expected) << tag;
  }
  int32_t count = 0;
  const icu::Locale* locales = icu::Locale::getAvailableLocales(count);
  // Each locale ICU lists has data of its own, so it must come back under the same name.
  for (int32_t i = 0; i < count; ++i) {
    EXPECT_STREQ(locale::locale_with_data(locales[i]).getName(), locales[i].getName());
  }
}

// Over every ICU locale: the canonical form is accepted as canonical, a
// second pass changes nothing, and the direction agrees with ICU wherever
// the tables decide.
TEST(LocaleFunctions, EveryIcuLocale) {
  int32_t count = 0;
  const icu::Locale* locales = icu::Locale::getAvailableLocales(count);
  int checked = 0;
  for (int32_t i = 0; i < count; ++i) {
    UErrorCode status = U_ZERO_ERROR;
    const std::string tag = locales[i].toLanguageTag<std::string>(status);
    ASSERT_TRUE(U_SUCCESS(status));
    const std::string once = canonical(tag);
    ASSERT_NE(once.substr(0, 2), "! ") << tag << " " << once;
    EXPECT_EQ(canonical(once), once) << tag;
    // An empty result means accepted, so the check used on artifacts and the canonicaliser must
    // agree on what is canonical.
    EXPECT_FALSE(check_canonical_locale("locale", once).has_value()) << tag;
    const std::string found = direction(tag);
    if (found == "None") continue;
    EXPECT_EQ(found == "rtl", locales[i].isRightToLeft()) << tag;
    ++checked;
  }
  // Undecided locales are skipped above; this bound keeps the test from passing with hardly any
  // comparison made.
  EXPECT_GT(checked, 500);
}

// Generated tags mixing alias languages, scripts, deprecated and numeric
// regions, variants, extensions, letter case and separators.
TEST(LocaleFunctions, GeneratedTagsAreIdempotent) {
  // The lists make 12 * 5 * 7 * 6 = 2520 tags. Each part can trigger its own replacement, and one
  // replacement may open the way for another, which a second pass would then reveal.
  const char* languages[] = {"en", "iw", "in", "sh", "mo", "und", "zh", "sgn", "aar", "tl", "no", "cmn"};
  const char* scripts[] = {"", "-Latn", "_hant", "-CYRL", "-Qaai"};
  const char* regions[] = {"", "-US", "_dd", "-830", "-YU", "-419", "-BU"};
  const char* tails[] = {"", "-polyton", "-u-nu-arab", "-x-private", "_hepburn-heploc", "-t-en-h0-hybrid"};
  int tried = 0;
  for (const char* language : languages) {
    for (const char* script : scripts) {
      for (const char* region : regions) {
        for (const char* tail : tails) {
          const std::string tag = std::string(language) + script + region + tail;
          const std::string once = canonical(tag);
          // Some combinations are not valid identifiers and are left out; the bound at the end
          // makes sure that more than 1500 remain.
          if (once.substr(0, 2) == "! ") continue;
          ++tried;
          EXPECT_EQ(canonical(once), once) << tag;
          EXPECT_FALSE(check_canonical_locale("locale", once).has_value()) << tag << " " << once;
        }
      }
    }
  }
  EXPECT_GT(tried, 1500);
}

}  // namespace
