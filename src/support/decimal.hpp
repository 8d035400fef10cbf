// An exact decimal number that keeps every digit it was written with.
//
// Text form: an optional "+" or "-", ASCII digits with at most one ".", the
// point may come first (".5") but not last ("5."), then optionally "e" or "E",
// an optional "-" (no "+") and digits. Nothing else: no blanks, no grouping.
//
// A value is its significant digits, its sign (none, negative — minus zero
// included — or an explicit "+") and the range of digit positions it shows:
// position 0 is the units digit, the highest shown position is never below 0
// and the lowest never above 0. Typed leading zeros ("007") and trailing
// fraction zeros ("1.50") are shown. Positions are signed 16-bit; a text or a
// shift that needs a position outside that range is refused, or clears the
// value and raises `out_of_range` (see the shifts).
//
// Reading is one linear scan; a text of more than 65,536 digits after its
// leading zeros cannot fit the position range and is refused before
// anything is allocated, and an exponent is read with saturation, so
// "1e999999999" costs nothing. Typed leading zeros that would show a
// position past the range are dropped rather than refused (they never
// count as digits).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

namespace zarvo::support {

enum class DecimalSign : uint8_t { kNone, kNegative, kPositive };

enum class DecimalError : uint8_t {
  kSyntax,     // "Failed to parse the input string"
  kMagnitude,  // "Magnitude or number of digits exceeded"
};

std::string_view decimal_error_text(DecimalError error);

// The operands of the CLDR plural rules for a shown value.
struct PluralOperands {
  double n = 0;        // absolute value
  uint64_t i = 0;      // integer digits (saturating)
  uint32_t v = 0;      // shown fraction digits
  uint32_t w = 0;      // shown fraction digits without trailing zeros
  uint64_t f = 0;      // shown fraction digits as an integer (saturating)
  uint64_t t = 0;      // f without trailing zeros
};

class ExactDecimal {
 public:
  static constexpr int32_t kMinPosition = -32768;
  static constexpr int32_t kMaxPosition = 32767;
  static constexpr size_t kMaxDigits = 65536;

  ExactDecimal() = default;

  // Reads the text form above.
  static std::variant<ExactDecimal, DecimalError> parse(std::string_view text);
  // Whether `parse` takes a text without exponent of this many integer and
  // fraction digits (at least one in all): false exactly when it would
  // refuse it with kMagnitude.
  static constexpr bool plain_digits_fit(size_t integer_digits, size_t fraction_digits) {
    return integer_digits + fraction_digits <= kMaxDigits && integer_digits <= size_t{kMaxPosition} + 1 &&
           fraction_digits <= size_t{-kMinPosition};
  }

  bool is_zero() const { return digits_.empty(); }
  DecimalSign sign() const { return sign_; }
  bool is_negative() const { return sign_ == DecimalSign::kNegative; }
  int32_t highest_shown() const { return upper_; }
  int32_t lowest_shown() const { return lower_; }
  // Whether the shown range starts above the highest significant digit (or
  // above the units digit of zero): typed leading zeros such as "007".
  bool shows_leading_zeros() const {
    const int32_t top = digits_.empty() ? 0 : exponent_ + static_cast<int32_t>(digits_.size()) - 1;
    return upper_ > (top > 0 ? top : 0);
  }
  // Shows no typed leading zeros: the highest shown position becomes that
  // of the leading significant digit, or the units digit ("007" shows "7",
  // "00.5" "0.5", "0e3" "0").
  void drop_leading_zeros() {
    const int32_t top = digits_.empty() ? 0 : exponent_ + static_cast<int32_t>(digits_.size()) - 1;
    upper_ = top > 0 ? top : 0;
  }
  // Set when a shift left the position range and cleared the value.
  bool out_of_range() const { return out_of_range_; }

  // The digit at a position (0 outside the significant digits).
  int digit_at(int32_t position) const;

  // Multiplies by ten to `exponent` by moving digits: the highest shown
  // position moves by it but not below 0, the lowest by it but not above 0
  // ("1.50" by 1 shows "15.0", "0" by 3 shows "0000", "0.5" by 1 "05").
  void shift_by_exponent(int32_t exponent);

  // Multiplies by 100 for a percent: digits and the highest shown position
  // rise by 2, the lowest shown position becomes min(0, lowest + 2), and
  // leading zeros are dropped ("0.5" shows "50", "0.5000" "50.00").
  void shift_for_percent();

  // Keeps `fraction_digits` fraction digits, rounding ties away from zero,
  // then shows exactly that many ("2.345" at 2 gives "2.35", "5" "5.00").
  void round_to_fraction_digits(uint32_t fraction_digits);

  PluralOperands plural_operands() const;

  // "-" (or "+"), one digit per shown position, "." before position -1.
  std::string to_plain_text() const;
  // The same without the sign: the shown digits only.
  void append_unsigned_text(std::string& out) const;
  // The nearest double.
  double to_double() const;

 private:
  void clear_out_of_range();
  void normalise_digits();

  std::string digits_;    // significant digits, most significant first; empty for zero
  int32_t exponent_ = 0;  // position of the last significant digit
  DecimalSign sign_ = DecimalSign::kNone;
  int32_t upper_ = 0;
  int32_t lower_ = 0;
  bool out_of_range_ = false;
};

}  // namespace zarvo::support
