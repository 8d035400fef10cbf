// The wire types of message arguments and the value text each accepts.
//
//   int       optional "-", digits without a leading zero ("0" alone is
//             fine, "-0" is not), any length
//   decimal   is_decimal_wire_literal ("-0" and "-0.0" are fine)
//   datetime  ASCII, holds a "T", and ends with "Z" or has a sign after
//             its last "T"
//   slot      at least 13 bytes, starts "__ZARVO_SLOT_", ends "__" (the
//             two tests are independent: the 13-byte prefix alone does not
//             end in "__" and is refused)
//   str       anything
#pragma once

#include <optional>
#include <string_view>

namespace zarvo::i18n {

inline constexpr std::string_view kSlotMarkerPrefix = "__ZARVO_SLOT_";

bool is_int_wire_value(std::string_view text);
bool is_datetime_wire_value(std::string_view text);
bool is_slot_wire_value(std::string_view text);

// The syntax check of a wire type name; false for an unknown wire type.
bool wire_value_accepted(std::string_view wire_type, std::string_view text);

// The wire type a declared source type requires ("str" -> "str", "int" ->
// "int", "Decimal" -> "decimal", "datetime" -> "datetime", "Slot" ->
// "slot"); "scalar" accepts several and gives an empty view; any other
// source type gives nothing.
std::optional<std::string_view> required_wire_type(std::string_view source_type);

// The wire types a "scalar" parameter accepts: "str", "int", "decimal".
bool is_safe_scalar_wire_type(std::string_view wire_type);

// U+000A, U+000D, U+001C..U+001E, U+0085 or U+2029 (U+2028 is not one).
bool contains_paragraph_boundary(std::string_view text);

}  // namespace zarvo::i18n
