// CLDR plural rules of one locale, cardinal and ordinal, loaded once.
//
// A number's category is taken from the number as shown: ICU formats it
// with exactly its fraction digits (Precision::minMaxFraction(v, v)) and the
// rules select on that formatted number, so 1 is "one" and 1.0 "other" in
// English. ICU's select(double) loses the shown digits; it is used only for
// integral values without fraction digits below 10^15, where it provably
// gives the same operands (i = n, v = w = f = t = 0); a test checks the two
// paths agree.
#pragma once

#include <unicode/locid.h>
#include <unicode/numberformatter.h>
#include <unicode/plurrule.h>

#include <array>
#include <memory>
#include <optional>
#include <string>
#include <variant>

#include "i18n/fluent/plural_program.hpp"
#include "i18n/fluent/value.hpp"
#include "support/decimal.hpp"

namespace zarvo::i18n::fluent {

class PluralRules {
 public:
  enum class Type : uint8_t { kCardinal, kOrdinal };

  struct LoadError {
    Type type;
    std::string reason;  // ICU's error name
  };

  // The rules of `locale`'s language and region (`plural_rules_locale`),
  // cardinal first, then ordinal; the first failure is returned.
  static std::variant<std::shared_ptr<const PluralRules>, LoadError> load(const icu::Locale& locale);

  // The category name ("zero", "one", "two", "few", "many", "other").
  std::string select(const FluentNumber& number, Type type) const;
  // The exact path alone (tests compare the fast path with it).
  std::string select_exact(const FluentNumber& number, Type type) const;
  // An exact decimal as shown: every shown integer and fraction digit counts.
  // The locale's rule program decides when ICU's rule text reads as one;
  // else integers below 10^15 take `select`'s fast path and other values
  // ICU's select on the formatted number.
  std::string select_decimal(const support::ExactDecimal& value, Type type) const;
  // ICU's select on the formatted number alone (tests compare the others
  // with it).
  std::string select_decimal_icu(const support::ExactDecimal& value, Type type) const;
  // The rule program of a type, when ICU's rule text reads as one.
  const std::optional<PluralProgram>& program(Type type) const {
    return type == Type::kCardinal ? cardinal_program_ : ordinal_program_;
  }

 private:
  static constexpr uint32_t kPreparedFractionDigits = 7;

  const icu::PluralRules& rules(Type type) const { return type == Type::kCardinal ? *cardinal_ : *ordinal_; }

  icu::Locale locale_;
  std::unique_ptr<icu::PluralRules> cardinal_;
  std::unique_ptr<icu::PluralRules> ordinal_;
  std::optional<PluralProgram> cardinal_program_;
  std::optional<PluralProgram> ordinal_program_;
  // Formatters for 0 .. kPreparedFractionDigits - 1 fraction digits.
  std::vector<icu::number::LocalizedNumberFormatter> prepared_;
};

// The ICU settings that show exactly an exact decimal's shown range: integer
// zero fill to the highest shown position (when it shows leading zeros), the lowest as fixed fraction
// digits, and an always-shown sign for an explicit "+" (minus zero keeps its
// minus by default).
icu::number::LocalizedNumberFormatter with_shown_range(const icu::number::LocalizedNumberFormatter& formatter,
                                                       const support::ExactDecimal& value);

}  // namespace zarvo::i18n::fluent
