/*
 * Picks the cheapest way to recognise a locale's digits once, at construction, then decodes text
 * by that choice. The constructor tries ASCII, then ten consecutive code points, and otherwise
 * leaves the string-by-string default.
 */
#include "i18n/format/digit_reader.hpp"

#include <unicode/utf8.h>

#include <algorithm>

namespace zarvo::i18n {

namespace {

// The code point a one-character string holds, or -1.
UChar32 only_code_point(const std::string& text) {
  int32_t at = 0;
  UChar32 c = -1;
  U8_NEXT(reinterpret_cast<const uint8_t*>(text.data()), at, static_cast<int32_t>(text.size()), c);
  // Ill-formed bytes leave c negative, and a string of several characters, or an empty one, fails
  // the length comparison.
  return static_cast<size_t>(at) == text.size() ? c : -1;
}

}  // namespace

DigitReader::DigitReader(const std::array<std::string, 10>& digits) : digits_(digits) {
  bool ascii = true;
  for (size_t d = 0; d < 10 && ascii; ++d) {
    ascii = digits[d].size() == 1 && digits[d][0] == static_cast<char>('0' + d);
  }
  if (ascii) {
    kind_ = Kind::kAscii;
    zero_ = '0';
    return;
  }
  const UChar32 zero = only_code_point(digits[0]);
  if (zero < 0) return;
  for (size_t d = 1; d < 10; ++d) {
    // With zero at U+0660, the digit 3 must be U+0663; one mismatch keeps the listed kind.
    if (only_code_point(digits[d]) != zero + static_cast<UChar32>(d)) return;
  }
  kind_ = Kind::kRun;
  zero_ = zero;
}

std::optional<std::pair<uint8_t, size_t>> DigitReader::leading_decoded(std::string_view text) const {
  if (text.empty()) return std::nullopt;
  if (kind_ == Kind::kRun) {
    int32_t at = 0;
    UChar32 c = -1;
    // Four bytes hold any UTF-8 character, and the cap keeps the length within int32_t for long
    // texts.
    U8_NEXT(reinterpret_cast<const uint8_t*>(text.data()), at, static_cast<int32_t>(std::min<size_t>(text.size(), 4)), c);
    if (c >= zero_ && c < zero_ + 10) return std::make_pair(static_cast<uint8_t>(c - zero_), static_cast<size_t>(at));
    return std::nullopt;
  }
  for (uint8_t d = 0; d < 10; ++d) {
    const std::string& digit = digits_[d];
    // An empty digit string would match everything with length 0, and append_decoded would never
    // advance.
    if (!digit.empty() && text.substr(0, digit.size()) == digit) return std::make_pair(d, digit.size());
  }
  return std::nullopt;
}

bool DigitReader::append_decoded(std::string_view text, std::string& out) const {
  while (!text.empty()) {
    const auto digit = leading(text);
    // Digits read before the failure stay in `out`.
    if (!digit) return false;
    out += static_cast<char>('0' + digit->first);
    text.remove_prefix(digit->second);
  }
  return true;
}

}  // namespace zarvo::i18n
