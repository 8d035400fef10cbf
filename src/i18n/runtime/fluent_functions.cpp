#include "i18n/runtime/fluent_functions.hpp"

#include "i18n/artifact/shared_checks.hpp"
#include "i18n/runtime/wire_values.hpp"
#include "vesk/python_literal/float_text.hpp"

namespace zarvo::i18n {

using fluent::FluentValue;
using fluent::NamedValue;

namespace {

constexpr std::string_view kIsolateOpen = "\u2068";
constexpr std::string_view kIsolateClose = "\u2069";

FluentValue isolated(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 6);
  out += kIsolateOpen;
  out += text;
  out += kIsolateClose;
  return FluentValue::of_text(std::move(out));
}

}  // namespace

std::optional<std::string> fluent_value_to_text(const FluentValue& value) {
  switch (value.kind) {
    case FluentValue::Kind::kText:
      return value.text;
    case FluentValue::Kind::kNumber:
      return vesk::python_literal::plain_decimal_text(value.number.value);
    default:
      return std::nullopt;
  }
}

std::optional<std::string> named_option_text(std::span<const NamedValue> named, std::string_view name) {
  for (const NamedValue& option : named) {
    if (option.name == name) return fluent_value_to_text(option.value);
  }
  return std::nullopt;
}

std::optional<std::string> canonical_exact_value(std::string_view text) {
  if (!is_decimal_wire_literal(text)) return std::nullopt;
  const bool negative = text[0] == '-';
  if (negative) text.remove_prefix(1);
  const size_t point = text.find('.');
  const std::string_view integer = text.substr(0, point);
  std::string_view fraction = point == std::string_view::npos ? std::string_view() : text.substr(point + 1);
  while (!fraction.empty() && fraction.back() == '0') fraction.remove_suffix(1);
  if (integer == "0" && fraction.empty()) return std::string("0");
  std::string out;
  if (negative) out += '-';
  out += integer;
  if (!fraction.empty()) {
    out += '.';
    out += fraction;
  }
  return out;
}

FluentValue zarvo_text(std::span<const FluentValue> positional, std::span<const NamedValue> named) {
  if (!named.empty() || positional.empty()) return FluentValue::error();
  const auto text = fluent_value_to_text(positional[0]);
  if (!text || contains_bidi_control(*text) || contains_paragraph_boundary(*text)) return FluentValue::error();
  return isolated(*text);
}

FluentValue zarvo_slot(std::span<const FluentValue> positional, std::span<const NamedValue> named) {
  if (!named.empty() || positional.empty()) return FluentValue::error();
  auto text = fluent_value_to_text(positional[0]);
  if (!text) return FluentValue::error();
  const std::string_view marker = *text;
  if (marker.substr(0, kSlotMarkerPrefix.size()) != kSlotMarkerPrefix || marker.size() < 2 ||
      marker.substr(marker.size() - 2) != "__") {
    return FluentValue::error();
  }
  return FluentValue::of_text(std::move(*text));
}

FluentValue NumberFunction::operator()(std::span<const FluentValue> positional,
                                       std::span<const NamedValue> named) const {
  if (positional.empty()) return FluentValue::error();
  const auto value = fluent_value_to_text(positional[0]);
  if (!value) return FluentValue::error();
  const auto profile = named_option_text(named, "profile");
  if (!profile || named.size() > 1) return FluentValue::error();
  auto formatted = format_number_with_profile(registry->number, locale, *profile, *value, prepared.get());
  if (formatted.index() != 0) return FluentValue::error();  // the I18nError is discarded
  return isolated(std::get<0>(formatted));
}

FluentValue PluralFunction::operator()(std::span<const FluentValue> positional,
                                       std::span<const NamedValue> named) const {
  for (const NamedValue& option : named) {
    if (option.name != "mode" && option.name != "exact") return FluentValue::error();
  }
  if (positional.empty()) return FluentValue::error();
  const auto value = fluent_value_to_text(positional[0]);
  if (!value) return FluentValue::error();
  const auto exact = named_option_text(named, "exact");
  const std::string mode = named_option_text(named, "mode").value_or("cardinal");
  const auto canonical = canonical_exact_value(*value);
  if (!canonical) return FluentValue::error();
  if (exact) {
    std::string_view pieces = *exact;
    while (true) {
      const size_t comma = pieces.find(',');
      const std::string_view piece = pieces.substr(0, comma);
      const size_t colon = piece.find(':');
      if (colon == std::string_view::npos) return FluentValue::error();
      const auto key = canonical_exact_value(piece.substr(0, colon));
      if (key && *key == *canonical) return FluentValue::of_text(std::string(piece.substr(colon + 1)));
      if (comma == std::string_view::npos) break;
      pieces.remove_prefix(comma + 1);
    }
  }
  auto decimal = support::ExactDecimal::parse(*value);
  if (decimal.index() != 0) return FluentValue::error();
  fluent::PluralRules::Type type;
  if (mode == "ordinal") {
    type = fluent::PluralRules::Type::kOrdinal;
  } else if (mode == "cardinal") {
    type = fluent::PluralRules::Type::kCardinal;
  } else {
    return FluentValue::error();
  }
  return FluentValue::of_text(rules->select_decimal(std::get<support::ExactDecimal>(decimal), type));
}

}  // namespace zarvo::i18n
