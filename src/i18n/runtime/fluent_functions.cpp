/*
 * Implements the functions that Fluent messages call to insert text, keep slot markers, write
 * numbers and choose plural forms. Each one takes its first positional argument as text, checks it
 * and its options, and answers with a text value or the error value. Inserted text and numbers are
 * wrapped in directional isolates, while slot markers and plural results are returned bare.
 * Several helpers return views into their arguments or into a scratch string, so the owner of the
 * characters must outlive the view.
 */
#include "i18n/runtime/fluent_functions.hpp"

#include "i18n/artifact/shared_checks.hpp"
#include "i18n/runtime/wire_values.hpp"
#include "vesk/python_literal/float_text.hpp"

namespace zarvo::i18n {

using fluent::FluentValue;
using fluent::NamedValue;

namespace {

// FIRST STRONG ISOLATE and POP DIRECTIONAL ISOLATE: the text between them takes its direction from
// its own first strong character and does not reorder what surrounds it. Each is three bytes in
// UTF-8, hence the 6 reserved in `isolated`.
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

// The text of a value as `fluent_value_to_text` gives it, viewed in place
// for a text (a number's text is written to `scratch`).
std::optional<std::string_view> value_text(const FluentValue& value, std::string& scratch) {
  if (value.kind == FluentValue::Kind::kText) return std::string_view(value.text);
  auto text = fluent_value_to_text(value);
  if (!text) return std::nullopt;
  // The returned view points into `scratch`, so `scratch` must live as long as the view, and two
  // views in use at once need two scratch strings.
  scratch = std::move(*text);
  return std::string_view(scratch);
}

// The canonical form of a decimal wire literal in parts, viewed in place:
// trailing fraction zeros dropped, zero without sign.
struct ExactNumberKey {
  bool negative = false;
  std::string_view integer;
  std::string_view fraction;

  // Compares sign and digits as text, without rounding through a double. This works only on keys
  // from `exact_key`, where equal numbers have equal parts.
  bool operator==(const ExactNumberKey&) const = default;
};

// Splits a literal without copying: "-12.340" gives negative, "12" and "34". The key points into
// `text` and must not outlive it.
std::optional<ExactNumberKey> exact_key(std::string_view text) {
  if (!is_decimal_wire_literal(text)) return std::nullopt;
  ExactNumberKey key;
  key.negative = text[0] == '-';
  if (key.negative) text.remove_prefix(1);
  const size_t point = text.find('.');
  key.integer = text.substr(0, point);
  if (point != std::string_view::npos) key.fraction = text.substr(point + 1);
  while (!key.fraction.empty() && key.fraction.back() == '0') key.fraction.remove_suffix(1);
  // Runs after the fraction zeros are gone, so "-0.00" is seen as zero and loses its sign, while
  // "-0.50" keeps it.
  if (key.integer == "0" && key.fraction.empty()) key.negative = false;
  return key;
}

// The first named option of that name, as text.
std::optional<std::string_view> option_text(std::span<const NamedValue> named, std::string_view name,
                                            std::string& scratch) {
  for (const NamedValue& option : named) {
    // The first option of that name ends the search. A value without text gives the same empty
    // result as a missing option, so callers cannot tell the two apart.
    if (option.name == name) return value_text(option.value, scratch);
  }
  return std::nullopt;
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
  const auto key = exact_key(text);
  if (!key) return std::nullopt;
  std::string out;
  if (key->negative) out += '-';
  out += key->integer;
  if (!key->fraction.empty()) {
    out += '.';
    out += key->fraction;
  }
  return out;
}

FluentValue zarvo_text(std::span<const FluentValue> positional, std::span<const NamedValue> named) {
  // Named options are refused, while positional arguments after the first are ignored.
  if (!named.empty() || positional.empty()) return FluentValue::error();
  const auto text = fluent_value_to_text(positional[0]);
  // A pop isolate inside the text would close the wrapper early, and an isolate does not reach
  // past the end of a paragraph, so such text is refused before it is wrapped.
  if (!text || contains_explicit_bidi_control(*text) || contains_paragraph_boundary(*text)) return FluentValue::error();
  return isolated(*text);
}

FluentValue zarvo_slot(std::span<const FluentValue> positional, std::span<const NamedValue> named) {
  if (!named.empty() || positional.empty()) return FluentValue::error();
  auto text = fluent_value_to_text(positional[0]);
  if (!text) return FluentValue::error();
  const std::string_view marker = *text;
  // The size check must stand before the suffix test: with fewer than two bytes, `marker.size() -
  // 2` would wrap around and `substr` would throw.
  if (marker.substr(0, kSlotMarkerPrefix.size()) != kSlotMarkerPrefix || marker.size() < 2 ||
      marker.substr(marker.size() - 2) != "__") {
    return FluentValue::error();
  }
  return FluentValue::of_text(std::move(*text));
}

FluentValue NumberFunction::operator()(std::span<const FluentValue> positional,
                                       std::span<const NamedValue> named) const {
  if (positional.empty()) return FluentValue::error();
  std::string value_scratch;
  const auto value = value_text(positional[0], value_scratch);
  if (!value) return FluentValue::error();
  // One named option, and it is the profile.
  std::string profile_scratch;
  // With no option, two options or another name, `profile` stays empty and the call fails.
  const auto profile = named.size() == 1 && named[0].name == "profile"
                           ? value_text(named[0].value, profile_scratch)
                           : std::nullopt;
  if (!profile) return FluentValue::error();
  // Null when no shape is held or when learning it failed; both cases take the prepared formatters
  // below. `registry` is dereferenced on either path and must be set.
  const NumberShape* learned = shape ? shape->get() : nullptr;
  if (learned == nullptr) {
    auto formatted = format_number_with_profile(registry->number, locale, *profile, *value, prepared.get());
    if (formatted.index() != 0) return FluentValue::error();  // the I18nError is discarded
    return isolated(std::get<0>(formatted));
  }
  // The checks of `format_number_with_profile` in its order; the locale was
  // read when the bundle was made.
  if (lookup_number_profile(registry->number, *profile).index() != 0) return FluentValue::error();
  auto decimal = support::ExactDecimal::parse(*value);
  if (decimal.index() != 0) return FluentValue::error();
  auto text = learned->format_decimal(std::get<support::ExactDecimal>(decimal));
  if (text.index() != 0) return FluentValue::error();
  return isolated(std::get<0>(text));
}

FluentValue PluralFunction::operator()(std::span<const FluentValue> positional,
                                       std::span<const NamedValue> named) const {
  // Unknown names are refused before any value is read. Of a repeated name, the first one counts.
  for (const NamedValue& option : named) {
    if (option.name != "mode" && option.name != "exact") return FluentValue::error();
  }
  if (positional.empty()) return FluentValue::error();
  std::string value_scratch;
  const auto value = value_text(positional[0], value_scratch);
  if (!value) return FluentValue::error();
  std::string exact_scratch;
  const auto exact = option_text(named, "exact", exact_scratch);
  std::string mode_scratch;
  const std::string_view mode = option_text(named, "mode", mode_scratch).value_or("cardinal");
  // Needed even without an "exact" option: a value that is no plain decimal literal, such as
  // "1e3", fails here.
  const auto canonical = exact_key(*value);
  if (!canonical) return FluentValue::error();
  // The list reads "number:result,number:result", and the first equal number wins. For the value
  // "1.0" and "0:none,1:single", the key of "0" differs, then "1" equals 1.0 without its zero and
  // "single" is returned.
  if (exact) {
    std::string_view pieces = *exact;
    while (true) {
      const size_t comma = pieces.find(',');
      const std::string_view piece = pieces.substr(0, comma);
      const size_t colon = piece.find(':');
      // A piece without a colon is an error, which covers an empty list and a trailing comma.
      // Pieces after a match are not looked at.
      if (colon == std::string_view::npos) return FluentValue::error();
      const auto key = exact_key(piece.substr(0, colon));
      // A key that is no decimal literal is passed over. The piece is split at its first colon, so
      // a result may hold further colons but no comma.
      if (key && *key == *canonical) return FluentValue::of_text(std::string(piece.substr(colon + 1)));
      if (comma == std::string_view::npos) break;
      pieces.remove_prefix(comma + 1);
    }
  }
  auto decimal = support::ExactDecimal::parse(*value);
  if (decimal.index() != 0) return FluentValue::error();
  // The mode is judged only here, after the exact list: an exact match has already returned,
  // whatever the mode says.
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
