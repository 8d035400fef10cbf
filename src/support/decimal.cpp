/*
 * Parses, shifts, rounds and prints decimals held as a string of significant digits plus the
 * position of the last one, so no step but rounding loses a digit. The range of shown positions is
 * kept apart from the digits, which lets zeros be shown without being stored. `parse` sets both,
 * the shifts and the rounding move them together, and the text and plural readers walk the shown
 * range through `digit_at`. A shift or rounding that leaves the position range turns the value
 * into a zero with a flag raised, so callers check `out_of_range` afterwards.
 */
#include "support/decimal.hpp"

#include <algorithm>
#include <charconv>

namespace zarvo::support {

namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Exponents are read with saturation far beyond any position that can fit.
constexpr int64_t kExponentCap = int64_t{1} << 24;

}  // namespace

std::string_view decimal_error_text(DecimalError error) {
  switch (error) {
    case DecimalError::kSyntax:
      return "Failed to parse the input string";
    case DecimalError::kMagnitude:
      return "Magnitude or number of digits exceeded";
  }
  return "Failed to parse the input string";
}

std::variant<ExactDecimal, DecimalError> ExactDecimal::parse(std::string_view text) {
  size_t pos = 0;
  const size_t size = text.size();
  DecimalSign sign = DecimalSign::kNone;
  if (pos < size && (text[pos] == '+' || text[pos] == '-')) {
    sign = text[pos] == '-' ? DecimalSign::kNegative : DecimalSign::kPositive;
    ++pos;
  }
  const size_t int_start = pos;
  while (pos < size && is_digit(text[pos])) ++pos;
  const size_t int_len = pos - int_start;
  size_t frac_start = pos;
  size_t frac_len = 0;
  if (pos < size && text[pos] == '.') {
    ++pos;
    frac_start = pos;
    while (pos < size && is_digit(text[pos])) ++pos;
    frac_len = pos - frac_start;
    // A point needs a digit after it, so "5." and "." stop here, while ".5" passes with an empty
    // integer part.
    if (frac_len == 0) return DecimalError::kSyntax;
  }
  // Catches texts without any digit before the exponent, such as "", "-" and "e5".
  if (int_len == 0 && frac_len == 0) return DecimalError::kSyntax;
  int64_t exponent = 0;
  if (pos < size && (text[pos] == 'e' || text[pos] == 'E')) {
    ++pos;
    bool negative = false;
    if (pos < size && text[pos] == '-') {
      negative = true;
      ++pos;
    }
    const size_t exp_start = pos;
    while (pos < size && is_digit(text[pos])) {
      // Capping after each digit keeps the product small, so an exponent of any length can't
      // overflow.
      exponent = std::min(exponent * 10 + (text[pos] - '0'), kExponentCap);
      ++pos;
    }
    // Also refuses "1e+5", because the plus is not consumed and no digit follows the "e".
    if (pos == exp_start) return DecimalError::kSyntax;
    if (negative) exponent = -exponent;
  }
  if (pos != size) return DecimalError::kSyntax;
  // Typed leading zeros of the integer part are shown, but never count
  // against the digit bound.
  size_t leading_zeros = 0;
  while (leading_zeros < int_len && text[int_start + leading_zeros] == '0') ++leading_zeros;
  const size_t int_digits = int_len - leading_zeros;
  if (int_digits + frac_len > kMaxDigits) return DecimalError::kMagnitude;

  // Every position is checked once the exponent is applied, in 64 bits.
  int64_t upper = std::max<int64_t>(0, static_cast<int64_t>(int_len) - 1 + exponent);
  // For "1.50e1" the fraction length 2 and exponent 1 give lower -1 and upper 1, so "15.0" is
  // shown.
  const int64_t lower = std::min<int64_t>(0, -static_cast<int64_t>(frac_len) + exponent);
  // Leading zeros typed past the highest position are dropped: the shown
  // range starts at the integer digits after them.
  if (upper > kMaxPosition) upper = std::max<int64_t>(0, static_cast<int64_t>(int_digits) - 1 + exponent);

  ExactDecimal value;
  value.sign_ = sign;
  value.digits_.reserve(int_digits + frac_len);
  value.digits_.append(text.substr(int_start + leading_zeros, int_digits));
  value.digits_.append(text.substr(frac_start, frac_len));
  // The position of the last digit copied, before zeros are stripped. "1.50" starts as 150 at -2,
  // and dropping the trailing zero leaves 15 at -1.
  int64_t last_position = -static_cast<int64_t>(frac_len) + exponent;
  // Strip leading and trailing zeros of the significant digits.
  size_t first = 0;
  while (first < value.digits_.size() && value.digits_[first] == '0') ++first;
  size_t last = value.digits_.size();
  while (last > first && value.digits_[last - 1] == '0') {
    --last;
    ++last_position;
  }
  if (first == last) {
    // Zero stores no digits and has position 0, but keeps its shown range: "0e3" still shows
    // "0000".
    value.digits_.clear();
    last_position = 0;
  } else {
    // The tail goes first, since erasing the front would shift the index `last`.
    value.digits_.erase(last);
    value.digits_.erase(0, first);
  }
  const int64_t top = value.digits_.empty() ? 0 : last_position + static_cast<int64_t>(value.digits_.size()) - 1;
  // These checks come before the casts below, so each position fits its 32-bit field.
  if (upper > kMaxPosition || lower < kMinPosition || top > kMaxPosition || last_position < kMinPosition) {
    return DecimalError::kMagnitude;
  }
  value.exponent_ = static_cast<int32_t>(last_position);
  value.upper_ = static_cast<int32_t>(upper);
  value.lower_ = static_cast<int32_t>(lower);
  return value;
}

int ExactDecimal::digit_at(int32_t position) const {
  if (digits_.empty() || position < exponent_) return 0;
  // Counts back from the last digit. With digits 15 at exponent -1, position 0 gives index 2 - 1 -
  // 1 = 0, the digit 1. Positions above the leading digit give a negative index and read as 0.
  const int64_t index = static_cast<int64_t>(digits_.size()) - 1 - (static_cast<int64_t>(position) - exponent_);
  if (index < 0) return 0;
  return digits_[static_cast<size_t>(index)] - '0';
}

void ExactDecimal::clear_out_of_range() {
  digits_.clear();
  exponent_ = 0;
  upper_ = 0;
  lower_ = 0;
  // The sign stays as it was, and no method here lowers the flag again, so it outlasts later
  // shifts and rounding.
  out_of_range_ = true;
}

void ExactDecimal::shift_by_exponent(int32_t exponent) {
  // The new positions are worked out in 64 bits and checked before any field changes, as a large
  // `exponent` could overflow 32 bits.
  const int64_t upper = std::max<int64_t>(0, int64_t{upper_} + exponent);
  const int64_t lower = std::min<int64_t>(0, int64_t{lower_} + exponent);
  const int64_t last = int64_t{exponent_} + exponent;
  const int64_t top = digits_.empty() ? 0 : last + static_cast<int64_t>(digits_.size()) - 1;
  if (upper > kMaxPosition || lower < kMinPosition || (!digits_.empty() && (top > kMaxPosition || last < kMinPosition))) {
    clear_out_of_range();
    return;
  }
  upper_ = static_cast<int32_t>(upper);
  lower_ = static_cast<int32_t>(lower);
  // Zero keeps exponent 0, and only its shown range moves.
  if (!digits_.empty()) exponent_ = static_cast<int32_t>(last);
}

void ExactDecimal::shift_for_percent() {
  // Tests the highest shown position, typed leading zeros included, although those are dropped
  // further down.
  if (int64_t{upper_} + 2 > kMaxPosition) {
    clear_out_of_range();
    return;
  }
  lower_ = std::min(0, lower_ + 2);
  if (digits_.empty()) {
    upper_ = 0;
    return;
  }
  exponent_ += 2;
  // Taken from the digits rather than from the old `upper_`, which drops leading zeros: "0.5"
  // becomes digit 5 at position 1, so upper is 1 and "50" is shown.
  upper_ = std::max<int32_t>(0, exponent_ + static_cast<int32_t>(digits_.size()) - 1);
}

void ExactDecimal::normalise_digits() {
  size_t first = 0;
  while (first < digits_.size() && digits_[first] == '0') ++first;
  size_t last = digits_.size();
  int32_t stripped = 0;
  while (last > first && digits_[last - 1] == '0') {
    --last;
    ++stripped;
  }
  if (first == last) {
    digits_.clear();
    exponent_ = 0;
    return;
  }
  digits_ = digits_.substr(first, last - first);
  // Only trailing zeros move the exponent, since leading ones don't change where the last digit
  // stands. The shown range is left to the caller.
  exponent_ += stripped;
}

void ExactDecimal::round_to_fraction_digits(uint32_t fraction_digits) {
  // The clamp to the lowest position comes before the cast and the negation, so a huge count can't
  // overflow.
  const int32_t keep = -static_cast<int32_t>(std::min<uint32_t>(fraction_digits, -kMinPosition));
  if (!digits_.empty() && exponent_ < keep) {
    // The first dropped digit alone decides, and it must be read before the digits are cut.
    // "2.345" at 2 reads the 5 at position -3, cuts to 234 and rounds up to 235.
    const bool round_up = digit_at(keep - 1) >= 5;
    const size_t drop = static_cast<size_t>(keep - exponent_);
    digits_.resize(drop >= digits_.size() ? 0 : digits_.size() - drop);
    exponent_ = keep;
    if (round_up) {
      size_t i = digits_.size();
      while (i > 0 && digits_[i - 1] == '9') digits_[--i] = '0';
      // Reached when every kept digit was 9 or none was left. "9.99" at 1 goes from 99 to 00 to
      // 100, which normalises to 1 at position 1 and shows "10.0"; "0.5" at 0 becomes 1.
      if (i == 0) {
        digits_.insert(digits_.begin(), '1');
      } else {
        ++digits_[i - 1];
      }
    }
    normalise_digits();
    if (!digits_.empty()) {
      const int32_t top = exponent_ + static_cast<int32_t>(digits_.size()) - 1;
      if (top > kMaxPosition) {
        clear_out_of_range();
        return;
      }
      // A carry can raise the top position, while the maximum keeps typed leading zeros shown.
      upper_ = std::max(upper_, top);
    }
  }
  // Set even when nothing was rounded, which pads with zeros: "5" at 2 shows "5.00".
  lower_ = keep;
}

PluralOperands ExactDecimal::plural_operands() const {
  PluralOperands operands;
  constexpr uint64_t kSaturate = uint64_t{1} << 62;
  for (int32_t p = upper_; p >= 0; --p) {
    operands.i = std::min(kSaturate, operands.i * 10 + static_cast<uint64_t>(digit_at(p)));
  }
  operands.v = static_cast<uint32_t>(-lower_);
  uint32_t last_nonzero = 0;
  for (int32_t p = -1; p >= lower_; --p) {
    const int d = digit_at(p);
    operands.f = std::min(kSaturate, operands.f * 10 + static_cast<uint64_t>(d));
    if (d != 0) last_nonzero = static_cast<uint32_t>(-p);
  }
  operands.w = last_nonzero;
  operands.t = operands.f;
  // Divides once for each trailing fraction zero: "1.50" has v 2, w 1 and f 50, so t is 5.
  for (uint32_t k = operands.v; k > operands.w; --k) operands.t /= 10;
  operands.n = to_double();
  if (operands.n < 0) operands.n = -operands.n;
  return operands;
}

void ExactDecimal::append_unsigned_text(std::string& out) const {
  out.reserve(out.size() + static_cast<size_t>(upper_ - lower_) + 2);
  for (int32_t p = upper_; p >= lower_; --p) {
    // `upper_` is at least 0, so a digit precedes the point and ".5" is written "0.5".
    if (p == -1) out += '.';
    out += static_cast<char>('0' + digit_at(p));
  }
}

std::string ExactDecimal::to_plain_text() const {
  std::string out;
  if (sign_ == DecimalSign::kNegative) out += '-';
  if (sign_ == DecimalSign::kPositive) out += '+';
  append_unsigned_text(out);
  return out;
}

double ExactDecimal::to_double() const {
  // Up to 15 significant digits and a power of ten up to 10^22 are both
  // exact doubles, so one multiplication or division rounds correctly, as
  // reading the text does.
  constexpr double kPowers[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
  if (!digits_.empty() && digits_.size() <= 15 && exponent_ >= -22 && exponent_ <= 22) {
    uint64_t significand = 0;
    for (const char c : digits_) significand = significand * 10 + static_cast<uint64_t>(c - '0');
    // A negative exponent divides by an exact power, since 0.1 and its like are not exact doubles:
    // 1.5 is 15 / 10.
    const double magnitude = exponent_ >= 0 ? static_cast<double>(significand) * kPowers[exponent_]
                                            : static_cast<double>(significand) / kPowers[-exponent_];
    return sign_ == DecimalSign::kNegative ? -magnitude : magnitude;
  }
  std::string text;
  if (sign_ == DecimalSign::kNegative) text += '-';
  // Zero takes this path, so minus zero is read from "-0" and keeps its sign.
  if (digits_.empty()) {
    text += '0';
  } else {
    text += digits_;
    text += 'e';
    text += std::to_string(exponent_);
  }
  double result = 0;
  std::from_chars(text.data(), text.data() + text.size(), result);
  return result;
}

}  // namespace zarvo::support
