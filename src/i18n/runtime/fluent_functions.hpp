// The module's Fluent functions and the operations they share.
//
// Every failure of a function is the Fluent error value, with no code, no
// message and no partial text; the resolver then records an error that
// names the function and shows its fallback, so a message is never
// shortened silently.
#pragma once

#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "i18n/artifact/format_registry.hpp"
#include "i18n/fluent/plural_rules.hpp"
#include "i18n/fluent/value.hpp"
#include "i18n/format/number_format.hpp"
#include "i18n/format/number_shape.hpp"

namespace zarvo::i18n {

// Text of a value: a text is itself; a number its double as the shortest
// positional digits that read back ("1", "0.5", "-0", "NaN", "inf", 1e21 in
// all 22 digits), without its fraction-digit count; none and the error value
// have no text.
std::optional<std::string> fluent_value_to_text(const fluent::FluentValue& value);

// The text of the named argument of that name (bytes), when it has one.
std::optional<std::string> named_option_text(std::span<const fluent::NamedValue> named, std::string_view name);

// The canonical form of a decimal wire literal: trailing fraction zeros
// dropped, zero without sign ("1.50" gives "1.5", "-0.00" gives "0"); no
// result for any other text ("01", "1e3", "+1", ".5", "1.").
std::optional<std::string> canonical_exact_value(std::string_view text);

fluent::FluentValue zarvo_text(std::span<const fluent::FluentValue> positional,
                               std::span<const fluent::NamedValue> named);
fluent::FluentValue zarvo_slot(std::span<const fluent::FluentValue> positional,
                               std::span<const fluent::NamedValue> named);

// The number shape of a bundle's locale, learned on the first number
// written (from any thread) and then only read; null when it could not be
// learned.
class LearnedNumberShape {
 public:
  explicit LearnedNumberShape(icu::Locale locale) : locale_(std::move(locale)) {}
  const NumberShape* get() const {
    std::call_once(once_, [this] { shape_ = NumberShape::learn(locale_); });
    return shape_.get();
  }

 private:
  icu::Locale locale_;
  mutable std::once_flag once_;
  mutable std::unique_ptr<const NumberShape> shape_;
};

// NUMBER: the held registry's number map and the bundle's locale text, with
// formatters prepared for that locale. Numbers are written from the
// locale's learned shape where it was learned, else by the prepared
// formatters; both write the same text.
struct NumberFunction {
  std::shared_ptr<const FormatRegistrySpec> registry;
  std::string locale;
  std::shared_ptr<const PreparedNumberFormats> prepared;
  std::shared_ptr<const LearnedNumberShape> shape;

  fluent::FluentValue operator()(std::span<const fluent::FluentValue> positional,
                                 std::span<const fluent::NamedValue> named) const;
};

// ZARVO_PLURAL: the bundle's cardinal and ordinal rules.
struct PluralFunction {
  std::shared_ptr<const fluent::PluralRules> rules;

  fluent::FluentValue operator()(std::span<const fluent::FluentValue> positional,
                                 std::span<const fluent::NamedValue> named) const;
};

}  // namespace zarvo::i18n
