#include "i18n/format/unit_plural.hpp"

#include <unicode/formattedvalue.h>
#include <unicode/measunit.h>
#include <unicode/plurrule.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <memory>
#include <optional>

#include "i18n/fluent/plural_program.hpp"
#include "i18n/fluent/plural_rules.hpp"
#include "i18n/format/number_format.hpp"
#include "i18n/format/plural_sample.hpp"

namespace zarvo::i18n {

namespace {

namespace number = icu::number;

// Up to this many shown digits ICU's operands are exact, and its category
// is the rule program's (a test compares the two over every ICU locale).
constexpr int32_t kIcuExactDigits = 15;

bool is_number_field(int32_t field) {
  switch (field) {
    case UNUM_INTEGER_FIELD:
    case UNUM_FRACTION_FIELD:
    case UNUM_DECIMAL_SEPARATOR_FIELD:
    case UNUM_GROUPING_SEPARATOR_FIELD:
    case UNUM_SIGN_FIELD:
    case UNUM_EXPONENT_SYMBOL_FIELD:
    case UNUM_EXPONENT_SIGN_FIELD:
    case UNUM_EXPONENT_FIELD: return true;
    default: return false;
  }
}

// A unit text cut at its number: from the first field of the number to the
// last. A pattern without a number (Arabic writes "one meter" as a word) is
// all `before`.
struct Cut {
  icu::UnicodeString text;
  int32_t start = 0;
  int32_t limit = 0;
  bool has_number = false;

  icu::UnicodeString before() const { return has_number ? text.tempSubStringBetween(0, start) : text; }
  icu::UnicodeString number() const { return text.tempSubStringBetween(start, limit); }
  icu::UnicodeString after() const { return has_number ? text.tempSubString(limit) : icu::UnicodeString(); }
};

std::optional<Cut> cut_of(const number::FormattedNumber& formatted) {
  UErrorCode status = U_ZERO_ERROR;
  Cut cut;
  cut.text = formatted.toString(status);
  icu::ConstrainedFieldPosition position;
  position.constrainCategory(UFIELD_CATEGORY_NUMBER);
  while (formatted.nextPosition(position, status)) {
    if (!is_number_field(position.getField())) continue;
    cut.start = cut.has_number ? std::min(cut.start, position.getStart()) : position.getStart();
    cut.limit = std::max(cut.limit, position.getLimit());
    cut.has_number = true;
  }
  if (U_FAILURE(status)) return std::nullopt;
  return cut;
}

// ICU's text of a sample of `category` with the sign of `value`, cut at its
// number; none when no sample falls in the category as ICU formats it.
std::optional<Cut> sample_cut(const number::LocalizedNumberFormatter& base, const icu::PluralRules& rules,
                              const icu::UnicodeString& category, support::DecimalSign sign) {
  const auto sample = plural_sample(rules, category);
  if (!sample) return std::nullopt;
  char buffer[64];
  char* start = buffer;
  if (sign != support::DecimalSign::kNone) *start++ = sign == support::DecimalSign::kNegative ? '-' : '+';
  const auto written = std::to_chars(start, buffer + sizeof buffer, std::fabs(*sample), std::chars_format::fixed);
  if (written.ec != std::errc()) return std::nullopt;
  auto parsed = support::ExactDecimal::parse(std::string_view(buffer, static_cast<size_t>(written.ptr - buffer)));
  const auto* decimal = std::get_if<support::ExactDecimal>(&parsed);
  if (decimal == nullptr) return std::nullopt;
  // `base` itself where it shows the sign as wanted: a cached formatter keeps
  // its compiled form between calls.
  UErrorCode status = U_ZERO_ERROR;
  const auto formatted = sign == support::DecimalSign::kPositive
                             ? fluent::with_shown_range(base, *decimal).formatDecimal(icu_digits(*decimal), status)
                             : base.formatDecimal(icu_digits(*decimal), status);
  if (U_FAILURE(status) || rules.select(formatted, status) != category || U_FAILURE(status)) return std::nullopt;
  return cut_of(formatted);
}

bool is_mixed(std::string_view unit) {
  UErrorCode status = U_ZERO_ERROR;
  const icu::MeasureUnit measure = icu::MeasureUnit::forIdentifier(std::string(unit), status);
  return U_FAILURE(status) || measure.getComplexity(status) == icu::UMEASURE_UNIT_MIXED || U_FAILURE(status);
}

// ICU's text with the pattern of the category of the shown digits, when
// that differs from ICU's own and ICU's text is its pattern around its
// number; none otherwise.
std::optional<icu::UnicodeString> with_exact_category(const number::LocalizedNumberFormatter& base,
                                                      const number::FormattedNumber& formatted,
                                                      const icu::Locale& locale, std::string_view unit,
                                                      const support::ExactDecimal& value) {
  if (is_mixed(unit)) return std::nullopt;
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<icu::PluralRules> rules(icu::PluralRules::forLocale(locale, UPLURAL_TYPE_CARDINAL, status));
  if (U_FAILURE(status) || !rules) return std::nullopt;
  std::string rule_text;
  rules->getRules().toUTF8String(rule_text);
  const auto program = fluent::PluralProgram::read(rule_text);
  if (!program) return std::nullopt;
  const icu::UnicodeString chosen = rules->select(formatted, status);
  const icu::UnicodeString exact = icu::UnicodeString::fromUTF8(program->select(value));
  if (U_FAILURE(status) || chosen == exact) return std::nullopt;
  const auto own = cut_of(formatted);
  const auto icu_pattern = sample_cut(base, *rules, chosen, value.sign());
  const auto exact_pattern = sample_cut(base, *rules, exact, value.sign());
  if (!own || !icu_pattern || !exact_pattern) return std::nullopt;
  // ICU's number: its own when its pattern shows one, else cut from the
  // value as the same settings write it without a unit (the texts the
  // number's own pattern puts around it, such as Arabic's letter mark before
  // the minus, are in the unit pattern's cut already).
  std::optional<Cut> shown = own;
  if (!own->has_number) {
    shown = cut_of(fluent::with_shown_range(number::NumberFormatter::withLocale(locale), value)
                       .formatDecimal(icu_digits(value), status));
    if (U_FAILURE(status) || !shown || !shown->has_number) return std::nullopt;
  }
  if (own->has_number != icu_pattern->has_number || own->before() != icu_pattern->before() ||
      own->after() != icu_pattern->after()) {
    return std::nullopt;
  }
  if (!exact_pattern->has_number) return exact_pattern->text;
  return exact_pattern->before() + shown->number() + exact_pattern->after();
}

}  // namespace

std::variant<std::string, std::string> format_unit_amount(const number::LocalizedNumberFormatter& base,
                                                          const number::LocalizedNumberFormatter& formatter,
                                                          const icu::Locale& locale, std::string_view unit,
                                                          const support::ExactDecimal& value) {
  UErrorCode status = U_ZERO_ERROR;
  const number::FormattedNumber formatted = formatter.formatDecimal(icu_digits(value), status);
  const icu::UnicodeString text = formatted.toString(status);
  if (U_FAILURE(status)) return std::variant<std::string, std::string>(std::in_place_index<1>, u_errorName(status));
  if (value.highest_shown() - value.lowest_shown() >= kIcuExactDigits) {
    if (auto exact = with_exact_category(base, formatted, locale, unit, value)) {
      return std::variant<std::string, std::string>(std::in_place_index<0>, utf8_text(*exact));
    }
  }
  return std::variant<std::string, std::string>(std::in_place_index<0>, utf8_text(text));
}

}  // namespace zarvo::i18n
