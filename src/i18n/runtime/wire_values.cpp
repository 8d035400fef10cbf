/*
 * Judges argument text by its form alone, without converting it, so a number's length can't
 * overflow anything. One function picks the check for a wire type name, and another maps a
 * declared source type to the wire type it needs. Names match exactly, including case.
 */
#include "i18n/runtime/wire_values.hpp"

#include "i18n/artifact/shared_checks.hpp"

namespace zarvo::i18n {

namespace {

bool is_ascii_digit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

bool is_int_wire_value(std::string_view text) {
  const bool negative = !text.empty() && text[0] == '-';
  const std::string_view digits = negative ? text.substr(1) : text;
  if (digits.empty()) return false;
  for (char c : digits) {
    if (!is_ascii_digit(c)) return false;
  }
  // Digits are known to exist here. "0" passes, while "007" fails on its size and "-0" on its
  // sign.
  if (digits[0] == '0') return digits.size() == 1 && !negative;
  return true;
}

bool is_datetime_wire_value(std::string_view text) {
  for (char c : text) {
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  }
  const size_t last_t = text.rfind('T');
  if (last_t == std::string_view::npos) return false;
  if (text.back() == 'Z') return true;
  // Starting after the last "T" keeps the date's dashes from counting: "2024-05-01T10:00" fails,
  // "2024-05-01T10:00+02:00" passes.
  return text.find_first_of("+-", last_t + 1) != std::string_view::npos;
}

bool is_slot_wire_value(std::string_view text) {
  return text.size() >= 13 && text.starts_with(kSlotMarkerPrefix) && text.ends_with("__");
}

bool wire_value_accepted(std::string_view wire_type, std::string_view text) {
  if (wire_type == "str") return true;
  if (wire_type == "int") return is_int_wire_value(text);
  if (wire_type == "decimal") return is_decimal_wire_literal(text);
  if (wire_type == "datetime") return is_datetime_wire_value(text);
  if (wire_type == "slot") return is_slot_wire_value(text);
  return false;
}

std::optional<std::string_view> required_wire_type(std::string_view source_type) {
  if (source_type == "str") return "str";
  if (source_type == "int") return "int";
  if (source_type == "Decimal") return "decimal";
  if (source_type == "datetime") return "datetime";
  if (source_type == "Slot") return "slot";
  // An empty view is still a value, so callers must test for presence, not emptiness, to tell this
  // from an unknown type.
  if (source_type == "scalar") return std::string_view();
  return std::nullopt;
}

bool is_safe_scalar_wire_type(std::string_view wire_type) {
  return wire_type == "str" || wire_type == "int" || wire_type == "decimal";
}

bool contains_paragraph_boundary(std::string_view text) {
  for (size_t i = 0; i < text.size(); ++i) {
    const auto b = static_cast<unsigned char>(text[i]);
    // Bytes below 0x80 never occur inside a multi-byte UTF-8 character, so scanning byte by byte
    // can't mistake part of one for a control.
    if (b == 0x0A || b == 0x0D || b == 0x1C || b == 0x1D || b == 0x1E) return true;
    if (b == 0xC2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) == 0x85) return true;
    if (b == 0xE2 && text.substr(i, 3) == "\u2029") return true;
  }
  return false;
}

}  // namespace zarvo::i18n
