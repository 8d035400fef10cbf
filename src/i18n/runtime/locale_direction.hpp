// The host's view of a locale: its canonical text and its writing
// direction. Both start from `parse_strict_locale`: not empty, our strict
// parser, then ICU's alias canonicalisation. Failures are ValueError texts.
#pragma once

#include <unicode/locid.h>

#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace zarvo::i18n {

// A locale read strictly and canonicalised, with its canonical BCP 47 text
// (`tag`, when `tag_status` is a success).
struct StrictLocale {
  icu::Locale locale;
  std::string tag;
  UErrorCode tag_status = U_ZERO_ERROR;
};

// The canonicalised locale, or "locale must not be empty" /
// "invalid Unicode locale identifier {quoted}: {reason}". An id longer than
// `locale::kMaxLocaleIdLength`, or whose canonical form is, is refused as
// an invalid subtag.
std::variant<StrictLocale, std::string> parse_strict_locale(std::string_view value);

// The locale written as BCP 47 ("iw-il" gives "he-IL").
std::variant<std::string, std::string> canonicalize_locale(std::string_view value);

enum class TextDirection : uint8_t { kLeftToRight, kRightToLeft };

// The direction of an ISO 15924 script code, when the tables decide it.
std::optional<TextDirection> script_direction(std::string_view script);

// The script of the locale, else the likely script of language and region,
// of the language alone, of the region alone (never of "und" alone); then
// its direction. Nothing when no script or the tables do not decide.
std::variant<std::optional<TextDirection>, std::string> locale_direction(std::string_view value);

}  // namespace zarvo::i18n
