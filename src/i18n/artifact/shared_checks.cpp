/*
 * Scans UTF-8 text for bidirectional controls, tests decimal literals, and compares a locale id
 * with its canonical spelling. The scan that returns a position covers the implicit marks as well
 * as the embeddings, overrides and isolates; the plain yes-or-no scan leaves the marks out. No
 * state is kept between calls.
 */
#include "i18n/artifact/shared_checks.hpp"

#include <fmt/format.h>

#include "i18n/locale/locale_id.hpp"

namespace zarvo::i18n {

std::optional<std::pair<size_t, size_t>> find_bidi_control(std::string_view text) {
  for (size_t i = 0; i < text.size(); ++i) {
    const auto b0 = static_cast<unsigned char>(text[i]);
    // The bound is tested before the second byte is read, so a text that ends in a lone D8 is
    // passed over.
    if (b0 == 0xD8 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) == 0x9C) {
      return std::make_pair(i, size_t{2});  // U+061C
    }
    // What remains is three bytes long and starts with E2; a sequence cut off by the end of the
    // text is no match.
    if (b0 != 0xE2 || i + 2 >= text.size()) continue;
    const auto b1 = static_cast<unsigned char>(text[i + 1]);
    const auto b2 = static_cast<unsigned char>(text[i + 2]);
    // U+200E, U+200F: E2 80 8E/8F; U+202A..U+202E: E2 80 AA..AE; U+2066..U+2069: E2 81 A6..A9.
    if ((b1 == 0x80 && (b2 == 0x8E || b2 == 0x8F || (b2 >= 0xAA && b2 <= 0xAE))) ||
        (b1 == 0x81 && b2 >= 0xA6 && b2 <= 0xA9)) {
      return std::make_pair(i, size_t{3});
    }
  }
  return std::nullopt;
}

bool contains_bidi_control(std::string_view text) { return find_bidi_control(text).has_value(); }

bool contains_explicit_bidi_control(std::string_view text) {
  // Adding to i, not subtracting from the size, keeps texts shorter than two bytes from wrapping
  // the unsigned bound.
  for (size_t i = 0; i + 2 < text.size(); ++i) {
    if (static_cast<unsigned char>(text[i]) != 0xE2) continue;
    const auto b1 = static_cast<unsigned char>(text[i + 1]);
    const auto b2 = static_cast<unsigned char>(text[i + 2]);
    // U+202A..U+202E: E2 80 AA..AE; U+2066..U+2069: E2 81 A6..A9.
    if ((b1 == 0x80 && b2 >= 0xAA && b2 <= 0xAE) || (b1 == 0x81 && b2 >= 0xA6 && b2 <= 0xA9)) return true;
  }
  return false;
}

bool is_decimal_wire_literal(std::string_view text) {
  if (!text.empty() && text[0] == '-') text.remove_prefix(1);
  const size_t point = text.find('.');
  // Without a point, `point` is npos and the whole rest is the integer: "-12.50" gives "12", "-7"
  // gives "7".
  const std::string_view integer = text.substr(0, point);
  // "", "-" and ".5" fail as empty, "01" for its leading zero; "0" and "0.5" go on.
  if (integer.empty() || (integer.size() > 1 && integer[0] == '0')) return false;
  for (char c : integer) {
    if (c < '0' || c > '9') return false;
  }
  if (point == std::string_view::npos) return true;
  const std::string_view fraction = text.substr(point + 1);
  if (fraction.empty()) return false;
  // A second point fails here: "1.2.3" leaves "2.3".
  for (char c : fraction) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

std::optional<I18nError> check_canonical_locale(std::string_view label, std::string_view locale) {
  // Serves both a parse failure and a canonical form that is too long.
  const auto invalid = [&](locale::LocaleParseError reason) {
    return make_i18n_error("I18N_LOCALE_INVALID", fmt::format("{} contains invalid locale {}: {}", label,
                                                              quoted(locale), locale::locale_error_reason(reason)));
  };
  auto parsed = locale::parse_locale_id(locale);
  if (const auto* reason = std::get_if<locale::LocaleParseError>(&parsed)) return invalid(*reason);
  const std::string canonical = locale::canonical_locale_text(std::get<locale::LocaleId>(parsed));
  if (canonical == locale) return std::nullopt;
  // A canonical form past the bound is no id at all, so it is not named.
  if (canonical.size() > locale::kMaxLocaleIdLength) return invalid(locale::LocaleParseError::kInvalidSubtag);
  return make_i18n_error("I18N_LOCALE_NONCANONICAL", fmt::format("{} must use canonical locale {}, got {}", label,
                                                                 quoted(canonical), quoted(locale)));
}

}  // namespace zarvo::i18n
