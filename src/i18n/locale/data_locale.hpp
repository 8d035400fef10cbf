// The locale that formatters, parsers and plural rules are opened with.
//
// ICU looks a locale's data up by truncation ("xx_Latn_DE", "xx_Latn",
// "xx"); when no truncation has data of its own it does not stop at root
// but takes the process's default locale, which it reads from LANG,
// LC_ALL and LC_MESSAGES. A locale without data would then format as
// German in one process and Japanese in another. `locale_with_data` asks
// first: a locale that ICU holds data for (itself or a truncation, aliases
// included) comes back unchanged; any other becomes root, keeping its
// keywords (`nu`, `hc`, `ca`, ...), so the answer is root's whatever the
// environment says. So does a locale whose lookup ICU's parent rules send
// past its truncations to the default ("en_Arab": an unusual script's
// parent is root, and root reached that way counts as no data). ICU's
// default locale is never read or changed. A `nu` keyword naming a
// numbering system ICU does not hold is dropped (the locale's default
// digits), as ICU drops an unknown `ca` or `hc` itself; one naming a
// rule-based system ("roman") becomes "latn", the digits ICU's number
// formatter writes for it, so dates and times are written in them too.
//
// Plural rules are another matter: CLDR keys them by language, and by a few
// regions ("pt_PT"), never by script. `plural_rules_locale` is the locale
// they are asked for by, so "en_Arab" selects by English rules while it
// formats as root, and "pt_Latn_PT" by those of "pt_PT".
#pragma once

#include <unicode/locid.h>

namespace zarvo::i18n::locale {

// One direct lookup per truncation of the base name (ICU caches them, found
// or not). Every data tree the formatters read (main, currencies, units,
// zones) holds a truncation of each main-tree locale, so asking the main
// tree decides for all of them.
icu::Locale locale_with_data(const icu::Locale& locale);

// The language and region of `locale` alone. ICU reads plural rules from a
// table keyed by such names, stripping the region when it has none for it
// ("pt_BR" to "pt"), and gives root's rules (every number "other") to a
// language CLDR has none for ("xx", "tlh", "und", "qaa"); that lookup
// never reaches the default locale.
icu::Locale plural_rules_locale(const icu::Locale& locale);

}  // namespace zarvo::i18n::locale
