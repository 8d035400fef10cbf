// What every typed number or percent answer must be, whatever was typed:
// a state with a reason from the tables (none when valid), a valid value
// that is an exact decimal, and "bidi_control" for any embedding or
// isolate control. A broken rule aborts the fuzzer.
#pragma once

#include <unicode/locid.h>

#include <cstdlib>
#include <initializer_list>
#include <string_view>
#include <variant>
#include <vector>

#include "i18n/format/number_input.hpp"
#include "support/decimal.hpp"

namespace zarvo::i18n::fuzzing {

// What `load` gives for each tag, loaded once; a failure aborts.
template <typename Data, typename Load>
std::vector<Data> load_for_tags(std::initializer_list<const char*> tags, Load load) {
  std::vector<Data> out;
  for (const char* tag : tags) {
    UErrorCode status = U_ZERO_ERROR;
    auto loaded = load(icu::Locale::forLanguageTag(tag, status), "p");
    if (loaded.index() != 0) std::abort();
    out.push_back(std::get<Data>(std::move(loaded)));
  }
  return out;
}

inline bool known_reason(std::string_view reason) {
  constexpr std::string_view kReasons[] = {
      "empty", "whitespace", "sign_without_digits", "multiple_decimal_separators", "missing_integer_digits",
      "missing_fraction_digits", "unfinished_group", "empty_group", "grouping_not_allowed", "wrong_primary_group",
      "wrong_secondary_group", "wrong_leading_group", "foreign_or_invalid_digit", "grouping_in_fraction",
      "number_out_of_range", "multiple_exponents", "missing_exponent_digits", "foreign_or_invalid_exponent_digit",
      "exponent_out_of_range", "bidi_control", "wrong_percent_affix", "missing_percent_affix", "unfinished_percent_affix",
      "too_many_fraction_digits"};
  for (std::string_view known : kReasons) {
    if (reason == known) return true;
  }
  return false;
}

inline bool holds_embedding_or_isolate(std::string_view text) {
  // U+202A..U+202E are E2 80 AA..AE; U+2066..U+2069 are E2 81 A6..A9.
  for (size_t i = 0; i + 2 < text.size(); ++i) {
    const auto b1 = static_cast<unsigned char>(text[i + 1]);
    const auto b2 = static_cast<unsigned char>(text[i + 2]);
    if (static_cast<unsigned char>(text[i]) != 0xE2) continue;
    if ((b1 == 0x80 && b2 >= 0xAA && b2 <= 0xAE) || (b1 == 0x81 && b2 >= 0xA6 && b2 <= 0xA9)) return true;
  }
  return false;
}

inline void check_answer(const ParseResult& result, std::string_view typed, bool bidi_first) {
  if (result.state == ParseState::kAmbiguous) std::abort();
  if (result.state == ParseState::kValid) {
    if (!result.error.empty() || support::ExactDecimal::parse(result.value).index() != 0) std::abort();
  } else if (!known_reason(result.error)) {
    std::abort();
  }
  if (bidi_first && holds_embedding_or_isolate(typed) && result.error != "bidi_control") std::abort();
  if (write_number_parse_json(result).empty()) std::abort();
}

}  // namespace zarvo::i18n::fuzzing
