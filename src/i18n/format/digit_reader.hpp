// Reading a locale's ten digits in typed text, for numbers and dates.
//
// The digits are one-character strings, zero first. Most numbering systems
// write them as ten consecutive code points (ASCII 0-9 being the common
// case), so a digit is told by decoding one code point and subtracting;
// any other set is matched string by string. Both ways accept exactly the
// same texts: a digit's bytes are the one well-formed UTF-8 encoding of its
// code point, and the decoder takes nothing else.
#pragma once

#include <unicode/umachine.h>

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace zarvo::i18n {

class DigitReader {
 public:
  // `digits` must outlive the reader.
  explicit DigitReader(const std::array<std::string, 10>& digits);

  // The value of the digit `text` starts with, and its length in bytes.
  std::optional<std::pair<uint8_t, size_t>> leading(std::string_view text) const {
    if (kind_ != Kind::kAscii) return leading_decoded(text);
    if (text.empty() || static_cast<unsigned char>(text[0] - '0') >= 10) return std::nullopt;
    return std::make_pair(static_cast<uint8_t>(text[0] - '0'), size_t{1});
  }

  // Appends the ASCII digit of every character of `text`; false at the first
  // character that is not one of the ten digits.
  bool append_ascii(std::string_view text, std::string& out) const {
    if (kind_ != Kind::kAscii) return append_decoded(text, out);
    for (const char c : text) {
      if (static_cast<unsigned char>(c - '0') >= 10) return false;
    }
    out.append(text);
    return true;
  }

 private:
  std::optional<std::pair<uint8_t, size_t>> leading_decoded(std::string_view text) const;
  bool append_decoded(std::string_view text, std::string& out) const;

  enum class Kind : uint8_t { kAscii, kRun, kListed };

  const std::array<std::string, 10>& digits_;
  Kind kind_ = Kind::kListed;
  UChar32 zero_ = 0;  // the code point of zero, for kAscii and kRun
};

}  // namespace zarvo::i18n
