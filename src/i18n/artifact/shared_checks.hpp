// Checks shared by the catalog subsystems.
#pragma once

#include <optional>
#include <string_view>

#include "i18n/artifact/i18n_error.hpp"

namespace zarvo::i18n {

// True at the first U+061C, U+200E, U+200F, U+202A..U+202E or U+2066..U+2069.
bool contains_bidi_control(std::string_view text);
// The offset and byte length of the first such character.
std::optional<std::pair<size_t, size_t>> find_bidi_control(std::string_view text);
// True at the first embedding, override or isolate control (U+202A..U+202E,
// U+2066..U+2069): what an argument refuses. The implicit marks U+200E,
// U+200F and U+061C pass: they change the direction of no text around them,
// the package's own right-to-left output carries them, and an argument is
// placed between isolation marks anyway.
bool contains_explicit_bidi_control(std::string_view text);

// An optional "-", then "0" or a digit 1-9 and digits, then optionally "."
// and one or more digits. Nothing else.
bool is_decimal_wire_literal(std::string_view text);

// Success (nullopt) when `locale` parses and equals its canonical form byte
// for byte; else I18N_LOCALE_INVALID or I18N_LOCALE_NONCANONICAL, naming
// `label` unchanged.
std::optional<I18nError> check_canonical_locale(std::string_view label, std::string_view locale);

}  // namespace zarvo::i18n
