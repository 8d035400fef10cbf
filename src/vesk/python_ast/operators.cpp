// Names of the enumeration values, as the debug text prints them. A stored
// value outside an enumeration is a broken invariant.
#include "python_ast/operators.hpp"

#include <array>

#include "support/internal_failure.hpp"

namespace vesk::python_ast {
namespace {

// `N` is deduced from the table passed in, so the accepted range follows the length of the
// caller's name list.
template <size_t N>
std::string_view pick(const std::array<std::string_view, N>& names, uint8_t value) {
  // This has to run before the lookup, because `operator[]` of std::array does no bounds check.
  // With a two-entry table, 1 passes and 2 fails.
  zarvo::support::check_invariant(value < N, "enumeration value out of range");
  return names[value];
}

}  // namespace

std::string_view variant_name(BoolOperator value) {
  static constexpr std::array<std::string_view, 2> kNames{"And", "Or"};
  return pick(kNames, static_cast<uint8_t>(value));
}

std::string_view variant_name(Operator value) {
  // The position of a name is the stored value of its enumerator, so the order must match the
  // header: FloorDiv = 12 reads the thirteenth entry. A swapped pair would still compile and print
  // wrong names.
  static constexpr std::array<std::string_view, 13> kNames{"Add",    "Sub",    "Mult",  "MatMult", "Div",
                                                           "Mod",    "Pow",    "LShift", "RShift", "BitOr",
                                                           "BitXor", "BitAnd", "FloorDiv"};
  return pick(kNames, static_cast<uint8_t>(value));
}

std::string_view variant_name(UnaryOperator value) {
  static constexpr std::array<std::string_view, 4> kNames{"Invert", "Not", "UAdd", "USub"};
  return pick(kNames, static_cast<uint8_t>(value));
}

std::string_view variant_name(CompareOperator value) {
  static constexpr std::array<std::string_view, 10> kNames{"Eq", "NotEq", "Lt", "LtE", "Gt",
                                                           "GtE", "Is",   "IsNot", "In", "NotIn"};
  return pick(kNames, static_cast<uint8_t>(value));
}

std::string_view variant_name(ExprContext value) {
  static constexpr std::array<std::string_view, 4> kNames{"Load", "Store", "Del", "Invalid"};
  return pick(kNames, static_cast<uint8_t>(value));
}

std::string_view variant_name(IpyEscapeKind value) {
  static constexpr std::array<std::string_view, 9> kNames{"Shell", "ShCap",  "Help",   "Help2", "Magic",
                                                          "Magic2", "Quote", "Quote2", "Paren"};
  return pick(kNames, static_cast<uint8_t>(value));
}

std::string_view variant_name(ConversionFlag value) {
  // The stored values are character codes and 0xFF, not a run from 0, so a name table indexed by
  // value would be nearly all gaps ('a' is 97, 'r' is 114).
  switch (value) {
    case ConversionFlag::None: return "None";
    case ConversionFlag::Str: return "Str";
    case ConversionFlag::Ascii: return "Ascii";
    case ConversionFlag::Repr: return "Repr";
  }
  // Reached when the byte matches none of the four enumerators, for example 0, which an
  // enumeration with a uint8_t base can hold.
  throw zarvo::support::InternalFailure("enumeration value out of range");
}

std::string_view variant_name(PatternSingleton value) {
  static constexpr std::array<std::string_view, 3> kNames{"None", "True", "False"};
  return pick(kNames, static_cast<uint8_t>(value));
}

}  // namespace vesk::python_ast
