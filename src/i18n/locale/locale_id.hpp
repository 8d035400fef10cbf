// Unicode locale identifiers (UTS #35 unicode_locale_id), read strictly by
// our own parser, and their canonical form by ICU.
//
// Subtags are separated by "-" or "_", in any letter case. The four reasons
// a text is refused: the first subtag (or the empty text) is no language
// subtag; another subtag of the language identifier is invalid; an
// extension is malformed; a singleton is repeated. ICU's own tag reading is
// lenient, so it never decides validity here.
//
// A text longer than `kMaxLocaleIdLength` bytes is refused as an invalid
// subtag before any subtag is read.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace zarvo::i18n::locale {

enum class LocaleParseError { kInvalidLanguage, kInvalidSubtag, kInvalidExtension, kDuplicatedExtension };

// "The given language subtag is invalid", "Invalid subtag",
// "Invalid extension", "Duplicated extension".
std::string_view locale_error_reason(LocaleParseError error);

struct LocaleId {
  std::string language;               // lower case
  std::string script;                 // title case, or empty
  std::string region;                 // upper case, or empty
  std::vector<std::string> variants;  // lower case
  std::vector<std::string> extensions;  // each "u-...", "t-...", "x-..." in lower case, source order
};

// The longest locale id read: ULOC_FULLNAME_CAPACITY - 1. ICU keeps the
// variants of a locale only while its name fits in that many bytes (past
// it they are dropped without a word), and its tag reading is quadratic in
// the number of subtags; a real id (language, script, region, a variant and
// the -u- keywords a formatter reads) takes well under 100. Every call that
// takes a locale refuses a longer one before anything else looks at it.
inline constexpr size_t kMaxLocaleIdLength = 156;

std::variant<LocaleId, LocaleParseError> parse_locale_id(std::string_view text);

// The language identifier alone, subtags joined by "-": "sr-Latn-RS".
std::string language_id_text(const LocaleId& locale);
// The whole identifier joined by "-", extensions included.
std::string locale_id_text(const LocaleId& locale);

// ICU's canonical form: alias canonicalisation without likely subtags,
// written as a BCP 47 tag ("iw" gives "he", "EN-us" gives "en-US").
std::string canonical_locale_text(const LocaleId& locale);

// That canonical form read back by our parser ("en-UK" gives en-GB, "cmn"
// gives zh), or `locale` itself should ICU write one that does not read.
LocaleId canonical_locale_id(const LocaleId& locale);

// Whether the canonical form of `locale` (read from `text`) fits in
// `kMaxLocaleIdLength` bytes: an alias may lengthen an id ("sh" is
// "sr-Latn"), and an id whose canonical form does not fit is refused like a
// longer one, so every call agrees on which ids exist. Only a text longer
// than `kLengtheningReach` is canonicalised to find out: no alias adds
// anything near the rest of the bound.
inline constexpr size_t kLengtheningReach = 96;
bool canonical_form_fits(const LocaleId& locale, std::string_view text);

// The Fluent language identifier of a locale: its language identifier text
// read again as a language identifier. Failure reasons: "Parser error: "
// and the first two reasons above, or "Unknown error".
std::variant<LocaleId, std::string> fluent_language_id(const LocaleId& locale);

}  // namespace zarvo::i18n::locale
