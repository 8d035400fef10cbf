// Float texts from the shortest round-trip digits.
//
// std::to_chars in scientific form gives "d.ddde±XX" with the fewest digits
// that read back to the same double; the digits and the exponent are taken
// apart and laid out again by the rules of each form.
#include "python_literal/float_text.hpp"

#include <charconv>
#include <cmath>
#include <cstdlib>

#include "support/internal_failure.hpp"

namespace vesk::python_literal {
namespace {

// The shortest digits of |value| (no point, no trailing zeros unless the
// value is zero) and its decimal exponent: value = 0.d1d2... * 10^(exponent+1).
struct Digits {
  std::string digits;
  int exponent = 0;
};

Digits shortest_digits(double value) {
  char buffer[64];
  auto result = std::to_chars(buffer, buffer + sizeof buffer, std::fabs(value), std::chars_format::scientific);
  zarvo::support::check_invariant(result.ec == std::errc(), "float does not fit its text buffer");
  std::string_view text(buffer, static_cast<size_t>(result.ptr - buffer));
  size_t e = text.find('e');
  zarvo::support::check_invariant(e != std::string_view::npos, "float text without exponent");
  Digits d;
  for (char c : text.substr(0, e)) {
    if (c != '.') d.digits += c;
  }
  while (d.digits.size() > 1 && d.digits.back() == '0') d.digits.pop_back();
  std::string_view exponent = text.substr(e + 1);
  bool negative = !exponent.empty() && exponent.front() == '-';
  if (!exponent.empty() && (exponent.front() == '-' || exponent.front() == '+')) exponent.remove_prefix(1);
  int magnitude = 0;
  std::from_chars(exponent.data(), exponent.data() + exponent.size(), magnitude);
  d.exponent = negative ? -magnitude : magnitude;
  return d;
}

// Positional layout of finite, non-zero digits: a point only when digits
// remain right of it.
void positional(const Digits& d, std::string& out) {
  if (d.exponent < 0) {
    out += "0.";
    out.append(static_cast<size_t>(-d.exponent - 1), '0');
    out += d.digits;
    return;
  }
  size_t integer_digits = static_cast<size_t>(d.exponent) + 1;
  if (d.digits.size() <= integer_digits) {
    out += d.digits;
    out.append(integer_digits - d.digits.size(), '0');
  } else {
    out.append(d.digits, 0, integer_digits);
    out += '.';
    out.append(d.digits, integer_digits);
  }
}

}  // namespace

void float_to_python_repr(double value, std::string& out) {
  if (std::isnan(value)) {
    out += "nan";
    return;
  }
  if (std::isinf(value)) {
    out += value < 0 ? "-inf" : "inf";
    return;
  }
  Digits d = shortest_digits(value);
  if (std::signbit(value)) out += '-';
  if (d.exponent < -4 || d.exponent > 15) {
    out += d.digits[0];
    if (d.digits.size() > 1) {
      out += '.';
      out.append(d.digits, 1);
    }
    out += 'e';
    out += d.exponent < 0 ? '-' : '+';
    int magnitude = std::abs(d.exponent);
    if (magnitude < 10) out += '0';
    out += std::to_string(magnitude);
    return;
  }
  if (value == std::round(value)) {
    // Integral: every digit sits left of the point (the exponent is at
    // least the number of digits minus one), so one zero decimal follows.
    if (value == 0.0) {
      out += "0";
    } else {
      positional(d, out);
    }
    out += ".0";
    return;
  }
  positional(d, out);
}

std::string float_to_python_repr(double value) {
  std::string out;
  float_to_python_repr(value, out);
  return out;
}

void plain_decimal_text(double value, bool explicit_sign, std::string& out) {
  if (std::isnan(value)) {
    out += "NaN";
    return;
  }
  if (std::signbit(value)) {
    out += '-';
  } else if (explicit_sign) {
    out += '+';
  }
  if (std::isinf(value)) {
    out += "inf";
    return;
  }
  if (value == 0.0) {
    out += '0';
    return;
  }
  positional(shortest_digits(value), out);
}

std::string plain_decimal_text(double value, bool explicit_sign) {
  std::string out;
  plain_decimal_text(value, explicit_sign, out);
  return out;
}

}  // namespace vesk::python_literal
