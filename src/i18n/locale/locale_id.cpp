/*
 * Reads locale ids by a hand-written subtag grammar, writes them back as text and asks ICU for
 * canonical forms. `parse` walks the split subtags once, left to right, into a case-normalised
 * LocaleId or an error kind. A text that fails may get a second reading: ICU's replacement for a
 * legacy or extended-language tag goes through the same grammar. The canonical functions run from
 * a LocaleId through its text to ICU, and fall back to the given id when that fails. No state is
 * kept between calls.
 */
#include "i18n/locale/locale_id.hpp"

#include <unicode/locid.h>
#include <unicode/uloc.h>

#include <algorithm>
#include <iterator>
#include <optional>

namespace zarvo::i18n::locale {

// ICU's capacity counts the terminating null, hence the one less; a changed ICU limit stops the
// build here.
static_assert(kMaxLocaleIdLength == ULOC_FULLNAME_CAPACITY - 1);

namespace {

// ASCII ranges by hand, so the answer does not depend on the C locale and bytes above 127 are
// refused.
bool is_alpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_alnum(char c) { return is_alpha(c) || is_digit(c); }

// True for an empty part, so the callers test the size as well.
bool all_of(std::string_view s, bool (*pred)(char)) { return std::all_of(s.begin(), s.end(), pred); }

// Four letters are left out because that length is a script: "Latn" cannot open an id.
bool is_language(std::string_view s) {
  return ((s.size() >= 2 && s.size() <= 3) || (s.size() >= 5 && s.size() <= 8)) && all_of(s, is_alpha);
}
bool is_script(std::string_view s) { return s.size() == 4 && all_of(s, is_alpha); }
bool is_region(std::string_view s) {
  return (s.size() == 2 && all_of(s, is_alpha)) || (s.size() == 3 && all_of(s, is_digit));
}
// A four-character variant must start with a digit ("1996"), which keeps it apart from a script.
bool is_variant(std::string_view s) {
  return (s.size() >= 5 && s.size() <= 8 && all_of(s, is_alnum)) ||
         (s.size() == 4 && is_digit(s[0]) && all_of(s, is_alnum));
}
bool is_alnum_of(std::string_view s, size_t min, size_t max) {
  return s.size() >= min && s.size() <= max && all_of(s, is_alnum);
}

std::string lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}
std::string upper(std::string_view s) {
  std::string out(s);
  for (char& c : out) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return out;
}

// The parts are views into `text`, which must outlive them. The loop runs one step past the last
// character to push the final part, so there is always at least one, and `parts[0]` exists even
// for empty text. "en--US" gives an empty middle part, which no subtag test accepts.
std::vector<std::string_view> split(std::string_view text) {
  std::vector<std::string_view> parts;
  size_t start = 0;
  for (size_t i = 0; i <= text.size(); ++i) {
    if (i == text.size() || text[i] == '-' || text[i] == '_') {
      parts.push_back(text.substr(start, i - start));
      start = i + 1;
    }
  }
  return parts;
}

// Reads the subtags of one extension after its singleton, [i, end); false
// when malformed.
bool valid_extension(char singleton, const std::vector<std::string_view>& parts, size_t i, size_t end) {
  // A bare singleton ("en-u") is malformed; this also makes the read of `parts[k]` in the `t`
  // branch valid.
  if (i == end) return false;
  if (singleton == 'x') {
    for (size_t k = i; k < end; ++k) {
      if (!is_alnum_of(parts[k], 1, 8)) return false;
    }
    return true;
  }
  if (singleton == 'u') {
    size_t k = i;
    while (k < end && is_alnum_of(parts[k], 3, 8)) ++k;  // attributes
    // Attributes and values have three to eight characters and keys two, so length alone tells
    // where the next keyword starts. A key may stand without a value.
    while (k < end) {
      const std::string_view key = parts[k];
      if (!(key.size() == 2 && is_alnum(key[0]) && is_alpha(key[1]))) return false;
      ++k;
      while (k < end && is_alnum_of(parts[k], 3, 8)) ++k;
    }
    return true;
  }
  if (singleton == 't') {
    size_t k = i;
    // The language part is optional, and its script, region and variants count only after a
    // language. In "t-en-us-m0-true", "m0" ends this part because it has a digit.
    if (is_language(parts[k])) {
      ++k;
      if (k < end && is_script(parts[k])) ++k;
      if (k < end && is_region(parts[k])) ++k;
      while (k < end && is_variant(parts[k])) ++k;
    }
    while (k < end) {
      const std::string_view key = parts[k];
      if (!(key.size() == 2 && is_alpha(key[0]) && is_digit(key[1]))) return false;
      ++k;
      const size_t values = k;
      while (k < end && is_alnum_of(parts[k], 3, 8)) ++k;
      // Unlike a `u` key, a `t` field needs at least one value.
      if (k == values) return false;
    }
    return true;
  }
  for (size_t k = i; k < end; ++k) {
    if (!is_alnum_of(parts[k], 2, 8)) return false;
  }
  return true;
}

std::variant<LocaleId, LocaleParseError> parse(std::string_view text, bool allow_extensions) {
  // Checked before splitting, so an overlong text costs no allocation.
  if (text.size() > kMaxLocaleIdLength) return LocaleParseError::kInvalidSubtag;
  const std::vector<std::string_view> parts = split(text);
  if (!is_language(parts[0])) return LocaleParseError::kInvalidLanguage;
  LocaleId id;
  id.language = lower(parts[0]);
  size_t i = 1;
  if (i < parts.size() && is_script(parts[i])) {
    id.script = lower(parts[i]);
    // `lower` has run, so the first letter is a to z and the shift is valid: "LATN" becomes
    // "latn", then "Latn".
    id.script[0] = static_cast<char>(id.script[0] - 'a' + 'A');
    ++i;
  }
  if (i < parts.size() && is_region(parts[i])) id.region = upper(parts[i++]);
  while (i < parts.size() && is_variant(parts[i])) id.variants.push_back(lower(parts[i++]));
  // Whatever is left must open an extension. "en-US-Latn" stops here, since a script is not looked
  // for after the region. Without `allow_extensions` any leftover is refused, so the loop below
  // never runs.
  if (i < parts.size() && !(allow_extensions && parts[i].size() == 1 && is_alnum(parts[i][0]))) {
    return LocaleParseError::kInvalidSubtag;
  }
  std::string seen;
  while (i < parts.size()) {
    // The part has exactly one character: the check above ensures it for the first extension, and
    // the scan for `end` stops only at such a part for later ones.
    const char singleton = lower(parts[i])[0];
    size_t end = i + 1;
    // Private use takes all the rest, single characters included. For "en-u-ca-gregory-x-a1" the
    // first pass has i = 1 and end = 4, giving "u-ca-gregory"; the second has i = 4 and end = 6,
    // giving "x-a1".
    if (singleton == 'x') {
      end = parts.size();
    } else {
      while (end < parts.size() && parts[end].size() != 1) ++end;
    }
    // Tested before the content, so a repeated singleton is reported as a duplicate even when its
    // own subtags are malformed.
    if (seen.find(singleton) != std::string::npos) return LocaleParseError::kDuplicatedExtension;
    seen += singleton;
    if (!valid_extension(singleton, parts, i + 1, end)) return LocaleParseError::kInvalidExtension;
    std::string extension(1, singleton);
    for (size_t k = i + 1; k < end; ++k) {
      extension += '-';
      extension += lower(parts[k]);
    }
    id.extensions.push_back(std::move(extension));
    i = end;
  }
  return id;
}

}  // namespace

std::string_view locale_error_reason(LocaleParseError error) {
  switch (error) {
    case LocaleParseError::kInvalidLanguage: return "The given language subtag is invalid";
    case LocaleParseError::kInvalidSubtag: return "Invalid subtag";
    case LocaleParseError::kInvalidExtension: return "Invalid extension";
    case LocaleParseError::kDuplicatedExtension: return "Duplicated extension";
  }
  return "Invalid subtag";
}

namespace {

// The tags BCP 47 keeps from before its grammar (its "grandfathered"
// tags), which the grammar above refuses.
constexpr std::string_view kLegacyTags[] = {
    "art-lojban", "cel-gaulish", "en-gb-oed", "i-ami",     "i-bnn",     "i-default", "i-enochian",
    "i-hak",      "i-klingon",   "i-lux",     "i-mingo",   "i-navajo",  "i-pwn",     "i-tao",
    "i-tay",      "i-tsu",       "no-bok",    "no-nyn",    "sgn-be-fr", "sgn-be-nl", "sgn-ch-de",
    "zh-guoyu",   "zh-hakka",    "zh-min",    "zh-min-nan", "zh-xiang"};

// ICU's canonical form of a tag, or nothing when ICU reads no language.
std::optional<std::string> icu_canonical_tag(const std::string& tag) {
  UErrorCode status = U_ZERO_ERROR;
  icu::Locale icu_locale = icu::Locale::forLanguageTag(tag, status);
  if (U_FAILURE(status)) return std::nullopt;
  // ICU calls do nothing once `status` holds a failure, so the one check after `toLanguageTag`
  // covers this call too.
  icu_locale.canonicalize(status);
  std::string out = icu_locale.toLanguageTag<std::string>(status);
  if (U_FAILURE(status) || out.empty() || out == "und") return std::nullopt;
  return out;
}

// A legacy tag or one with an extended language subtag ("zh-cmn-Hans",
// whose "cmn" stands for the language itself) as ICU canonicalises it.
std::optional<std::string> legacy_tag_replacement(std::string_view text) {
  std::string tag = lower(text);
  std::replace(tag.begin(), tag.end(), '_', '-');
  if (std::find(std::begin(kLegacyTags), std::end(kLegacyTags), tag) != std::end(kLegacyTags)) {
    return icu_canonical_tag(tag);
  }
  const std::vector<std::string_view> parts = split(tag);
  // Only a language of two or three letters followed by exactly three letters passes; such a
  // second part fits neither script, region nor variant in the grammar.
  if (parts.size() < 2 || parts[0].size() > 3 || !is_language(parts[0]) || parts[1].size() != 3 ||
      !all_of(parts[1], is_alpha)) {
    return std::nullopt;
  }
  // Cuts the first subtag and its hyphen: "zh-cmn-hans" is cut at 3, leaving "cmn-hans" for ICU.
  return icu_canonical_tag(tag.substr(parts[0].size() + 1));
}

}  // namespace

std::variant<LocaleId, LocaleParseError> parse_locale_id(std::string_view text) {
  auto parsed = parse(text, true);
  // An overlong text is not retried, so ICU never sees one from here.
  if (std::holds_alternative<LocaleId>(parsed) || text.size() > kMaxLocaleIdLength) return parsed;
  if (auto replacement = legacy_tag_replacement(text)) {
    auto reread = parse(*replacement, true);
    if (std::holds_alternative<LocaleId>(reread)) return reread;
  }
  // When no replacement parses, the caller gets the error of its own text, not that of the
  // replacement.
  return parsed;
}

// Empty parts are skipped with their hyphen, so the text has no empty subtag to fail on when read
// again.
std::string language_id_text(const LocaleId& locale) {
  std::string out = locale.language;
  if (!locale.script.empty()) out += '-' + locale.script;
  if (!locale.region.empty()) out += '-' + locale.region;
  for (const auto& variant : locale.variants) out += '-' + variant;
  return out;
}

std::string locale_id_text(const LocaleId& locale) {
  std::string out = language_id_text(locale);
  // Each extension already starts with its singleton, so a hyphen is all that is added.
  for (const auto& extension : locale.extensions) out += '-' + extension;
  return out;
}

// Has no failure result: when any ICU step fails, the id's own text comes back uncanonicalised.
std::string canonical_locale_text(const LocaleId& locale) {
  UErrorCode status = U_ZERO_ERROR;
  icu::Locale icu_locale = icu::Locale::forLanguageTag(locale_id_text(locale), status);
  if (U_FAILURE(status)) return locale_id_text(locale);
  icu_locale.canonicalize(status);
  if (U_FAILURE(status)) return locale_id_text(locale);
  std::string tag = icu_locale.toLanguageTag<std::string>(status);
  if (U_FAILURE(status)) return locale_id_text(locale);
  return tag;
}

LocaleId canonical_locale_id(const LocaleId& locale) {
  // ICU's text is read again by the grammar here, so a form that is too long or does not parse
  // leaves the id as given.
  auto reread = parse_locale_id(canonical_locale_text(locale));
  if (auto* canonical = std::get_if<LocaleId>(&reread)) return std::move(*canonical);
  return locale;
}

bool canonical_form_fits(const LocaleId& locale, std::string_view text) {
  // The length test comes first so that short texts cost no ICU call; only longer ones have their
  // canonical form measured.
  return text.size() <= kLengtheningReach || canonical_locale_text(locale).size() <= kMaxLocaleIdLength;
}

std::variant<LocaleId, std::string> fluent_language_id(const LocaleId& locale) {
  // Extensions are dropped by writing only the language part. The fields are parsed again because
  // a LocaleId can be filled in without `parse`.
  auto parsed = parse(language_id_text(locale), false);
  if (auto* error = std::get_if<LocaleParseError>(&parsed)) {
    if (*error == LocaleParseError::kInvalidLanguage || *error == LocaleParseError::kInvalidSubtag) {
      return "Parser error: " + std::string(locale_error_reason(*error));
    }
    return std::string("Unknown error");
  }
  return std::get<LocaleId>(std::move(parsed));
}

}  // namespace zarvo::i18n::locale
