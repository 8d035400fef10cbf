// Integer literal digits to a value. Up to 16 digits always fit 64 bits for
// radixes up to 16, so they accumulate without checks; longer texts use
// overflow-detecting multiply and add, and stop at the first overflow: the
// value is big if the overflowing character is a valid digit.
#include "python_ast/int_literal.hpp"

#include "support/internal_failure.hpp"

namespace vesk::python_ast {
namespace {

// The digit value of `c`, or a value not below any radix.
uint32_t digit_value(char c, uint32_t radix) {
  if (radix <= 10) return static_cast<uint32_t>(static_cast<unsigned char>(c) - '0');
  if (c >= '0' && c <= '9') return static_cast<uint32_t>(c - '0');
  if (c >= 'a' && c <= 'z') return static_cast<uint32_t>(c - 'a' + 10);
  if (c >= 'A' && c <= 'Z') return static_cast<uint32_t>(c - 'A' + 10);
  return 255;
}

}  // namespace

IntLiteralResult parse_int_literal(std::string_view digits, uint32_t radix, std::string_view literal_text,
                                   Arena& arena) {
  zarvo::support::check_invariant(radix >= 2 && radix <= 36, "integer literal radix out of range");
  if (digits.empty()) return {IntLiteralError::Empty, {}};
  if (digits.size() == 1 && (digits[0] == '+' || digits[0] == '-')) return {IntLiteralError::InvalidDigit, {}};
  if (digits[0] == '+') digits.remove_prefix(1);

  uint64_t value = 0;
  if (digits.size() <= 16 && radix <= 16) {
    for (char c : digits) {
      uint32_t d = digit_value(c, radix);
      if (d >= radix) return {IntLiteralError::InvalidDigit, {}};
      value = value * radix + d;
    }
    return {IntLiteralError::None, Int::from_small(value)};
  }

  for (char c : digits) {
    uint32_t d = digit_value(c, radix);
    uint64_t scaled;
    if (__builtin_mul_overflow(value, static_cast<uint64_t>(radix), &scaled)) {
      if (d >= radix) return {IntLiteralError::InvalidDigit, {}};
      return {IntLiteralError::None, Int::from_big_text(arena.copy_text(literal_text))};
    }
    if (d >= radix) return {IntLiteralError::InvalidDigit, {}};
    if (__builtin_add_overflow(scaled, static_cast<uint64_t>(d), &value)) {
      return {IntLiteralError::None, Int::from_big_text(arena.copy_text(literal_text))};
    }
  }
  return {IntLiteralError::None, Int::from_small(value)};
}

}  // namespace vesk::python_ast
