// The value of a number literal.
//
// `Int` holds either a small value (fits an unsigned 64-bit number) or, when
// the value is larger, the literal's text: the decimal digits without "_"
// separators, or a prefixed literal exactly as written. A small and a big
// Int never compare equal, even for the same number. Floats are IEEE 754
// doubles; `Complex` holds the real and imaginary parts of an imaginary
// literal.
#pragma once

#include <cstdint>
#include <string_view>
#include <variant>

namespace vesk::python_ast {

struct Int {
  uint64_t small = 0;
  std::string_view big_text;  // non-empty exactly when the value is big
  bool big = false;

  static Int from_small(uint64_t value) { return Int{value, {}, false}; }
  // `text` must outlive the tree (normally text the arena owns).
  static Int from_big_text(std::string_view text) { return Int{0, text, true}; }

  bool is_big() const { return big; }
  bool is_small() const { return !big; }
};

struct Float {
  double value = 0.0;
};

struct Complex {
  double real = 0.0;
  double imag = 0.0;
};

// Alternative order: Int, Float, Complex.
using Number = std::variant<Int, Float, Complex>;

}  // namespace vesk::python_ast
