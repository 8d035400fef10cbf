// The part of a locale id that decides what a formatter writes.
//
// Every formatter and parser is opened with a locale that ICU reads with
// its name as a key: its caches of zone names, symbols and patterns keep
// one entry per name they are asked for, some for minutes. Private-use
// subtags (`-x-`), the transform and other extensions, `-u-` attributes and
// the `-u-` keys no formatter reads change nothing that is written, and
// they come in unlimited supply (a web page passes its client's locale); so
// do values of the keys it reads that it takes for no value (a numbering
// system, a calendar, an hour cycle ICU does not know: "de-u-nu-j00001"
// formats as "de"), and so do variants ICU holds no data for ("de-a00001"
// formats as "de"; "ca-ES-valencia" and "en-US-posix" keep theirs). So
// formatters are cached by the id without them: ids
// that differ only there share one entry, in ICU's caches and in ours,
// while each value a formatter reads keeps its own.
//
// An alias id names the locale it stands for: "en-UK" formats as "en-GB",
// "cmn" as "zh", "ji" as "yi", "ca-islamicc" as "ca-islamic-civil". ICU
// looks data up by the name as given, and finds none for most aliases (it
// would write root's "2024 M07 10" for "cmn"), so the formatting part is
// taken of the id's canonical form, which `canonicalize_locale` gives out:
// every call formats an alias as its canonical form, and both share one
// cache entry.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "i18n/locale/locale_id.hpp"
#include "support/seeded_hash.hpp"

namespace zarvo::i18n::locale {

// The `-u-` keys a formatter or parser of ours reads (calendar, currency
// and its format, first day, hour cycle, measurement, numbering system,
// region, subdivision, and the variant ICU reads as one, `va-posix`).
bool is_formatting_key(std::string_view key);

// `locale` as given, with only what a formatter reads (below).
LocaleId formatting_part(const LocaleId& locale);

// The canonical form of `locale` with private use, the other extensions,
// the variants ICU holds no data for, `-u-` attributes, the `-u-` keys
// `is_formatting_key` refuses and the
// keywords whose value no formatter reads (a closed set of values ICU
// knows, for `nu`, `ca`, `hc`, `fw`, `ms`, `cf` and `va`; any value for the
// other keys) taken out.
LocaleId formatting_locale_id(const LocaleId& locale);

// The formatting keys of the locale texts one cache meets: the text of
// `formatting_locale_id` of a text ("en-US-x-a1" is "en-US"), or nothing
// when the text is no locale a formatter takes (it does not parse, or its
// canonical form is past the bound). Keys are remembered by the text's own
// formatting part, so ICU is asked for a canonical form once per part: a
// text that differs from a seen one only where no formatter reads
// ("de-u-fw-d00000" beside "de") costs a parse and a lookup. Bounded (a
// full table starts over); not thread-safe by itself, its owner's lock
// guards it.
class FormattingKeys {
 public:
  static constexpr size_t kCapacity = 4096;

  std::optional<std::string> key_of(std::string_view text);

  // How many formatting parts are remembered (for tests).
  size_t size() const { return by_part_.size(); }

 private:
  support::TextMap<std::string> by_part_;
};

}  // namespace zarvo::i18n::locale
