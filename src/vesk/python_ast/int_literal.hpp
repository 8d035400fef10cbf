// Converting the digits of an integer literal into an `Int`.
//
// The caller has removed the radix prefix and the "_" separators. Values
// that fit an unsigned 64-bit number come back small; larger ones come back
// big, holding a copy of the whole literal text as written (prefix and
// separators included), made in the given arena.
#pragma once

#include <cstdint>
#include <string_view>

#include "python_ast/arena.hpp"
#include "python_ast/number.hpp"

namespace vesk::python_ast {

enum class IntLiteralError : uint8_t { None, Empty, InvalidDigit };

struct IntLiteralResult {
  IntLiteralError error = IntLiteralError::None;
  Int value;

  bool ok() const { return error == IntLiteralError::None; }
};

// `radix` is 2..36 (the parser passes 2, 8 or 16). One leading "+" is
// skipped; a lone sign or any character that is not a digit of the radix is
// InvalidDigit; empty digits are Empty. Errors allocate nothing.
IntLiteralResult parse_int_literal(std::string_view digits, uint32_t radix, std::string_view literal_text,
                                   Arena& arena);

}  // namespace vesk::python_ast
