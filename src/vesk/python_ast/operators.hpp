// The one-byte enumerations that expression and statement nodes hold.
//
// The stored values are fixed (the numbering below); `variant_name` gives
// the name the debug text prints for each value.
#pragma once

#include <cstdint>
#include <string_view>

namespace vesk::python_ast {

enum class BoolOperator : uint8_t { And = 0, Or = 1 };

enum class Operator : uint8_t {
  Add = 0,
  Sub = 1,
  Mult = 2,
  MatMult = 3,
  Div = 4,
  Mod = 5,
  Pow = 6,
  LShift = 7,
  RShift = 8,
  BitOr = 9,
  BitXor = 10,
  BitAnd = 11,
  FloorDiv = 12,
};

enum class UnaryOperator : uint8_t { Invert = 0, Not = 1, UAdd = 2, USub = 3 };

enum class CompareOperator : uint8_t {
  Eq = 0,
  NotEq = 1,
  Lt = 2,
  LtE = 3,
  Gt = 4,
  GtE = 5,
  Is = 6,
  IsNot = 7,
  In = 8,
  NotIn = 9,
};

// `Invalid` is the context of the placeholder name (empty text) that the
// parser puts where an expression is missing after a syntax error.
enum class ExprContext : uint8_t { Load = 0, Store = 1, Del = 2, Invalid = 3 };

// The escape that introduces an IPython command.
enum class IpyEscapeKind : uint8_t {
  Shell = 0,   // !
  ShCap = 1,   // !!
  Help = 2,    // ?
  Help2 = 3,   // ??
  Magic = 4,   // %
  Magic2 = 5,  // %%
  Quote = 6,   // ,
  Quote2 = 7,  // ;
  Paren = 8,   // /
};

// The conversion of a replacement field: the character itself, or 0xFF.
enum class ConversionFlag : uint8_t { None = 0xFF, Str = 's', Ascii = 'a', Repr = 'r' };

// The value of a `case None | True | False` pattern.
enum class PatternSingleton : uint8_t { None = 0, True = 1, False = 2 };

std::string_view variant_name(BoolOperator value);
std::string_view variant_name(Operator value);
std::string_view variant_name(UnaryOperator value);
std::string_view variant_name(CompareOperator value);
std::string_view variant_name(ExprContext value);
std::string_view variant_name(IpyEscapeKind value);
std::string_view variant_name(ConversionFlag value);
std::string_view variant_name(PatternSingleton value);

}  // namespace vesk::python_ast
