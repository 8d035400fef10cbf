#include "i18n/fluent/plural_rules.hpp"

#include <cmath>

#include "i18n/locale/data_locale.hpp"

namespace zarvo::i18n::fluent {

namespace {

std::string category_text(const icu::UnicodeString& category) {
  std::string out;
  category.toUTF8String(out);
  return out;
}

icu::number::LocalizedNumberFormatter fixed_fraction(const icu::Locale& locale, uint32_t digits) {
  const auto count = static_cast<int32_t>(std::min<uint32_t>(digits, 999));
  return icu::number::NumberFormatter::withLocale(locale).precision(
      icu::number::Precision::minMaxFraction(count, count));
}

}  // namespace

std::variant<std::shared_ptr<const PluralRules>, PluralRules::LoadError> PluralRules::load(const icu::Locale& locale) {
  auto rules = std::make_shared<PluralRules>();
  // The rules by language and region; the numbers they select on are
  // shown by a formatter with data, which never falls back to the default.
  rules->locale_ = locale::locale_with_data(locale);
  const icu::Locale by = locale::plural_rules_locale(locale);
  UErrorCode status = U_ZERO_ERROR;
  rules->cardinal_.reset(icu::PluralRules::forLocale(by, UPLURAL_TYPE_CARDINAL, status));
  if (U_FAILURE(status) || !rules->cardinal_) return LoadError{Type::kCardinal, u_errorName(status)};
  rules->ordinal_.reset(icu::PluralRules::forLocale(by, UPLURAL_TYPE_ORDINAL, status));
  if (U_FAILURE(status) || !rules->ordinal_) return LoadError{Type::kOrdinal, u_errorName(status)};
  for (auto [rules_of, target] : {std::pair{rules->cardinal_.get(), &rules->cardinal_program_},
                                   std::pair{rules->ordinal_.get(), &rules->ordinal_program_}}) {
    std::string text;
    rules_of->getRules().toUTF8String(text);
    *target = PluralProgram::read(text);
  }
  for (uint32_t digits = 0; digits < kPreparedFractionDigits; ++digits) {
    rules->prepared_.push_back(fixed_fraction(rules->locale_, digits));
  }
  return std::shared_ptr<const PluralRules>(std::move(rules));
}

std::string PluralRules::select_exact(const FluentNumber& number, Type type) const {
  UErrorCode status = U_ZERO_ERROR;
  const auto formatted = number.fraction_digits < prepared_.size()
                             ? prepared_[number.fraction_digits].formatDouble(number.value, status)
                             : fixed_fraction(locale_, number.fraction_digits).formatDouble(number.value, status);
  if (U_FAILURE(status)) return "other";
  const icu::UnicodeString category = rules(type).select(formatted, status);
  if (U_FAILURE(status)) return "other";
  return category_text(category);
}

std::string PluralRules::select(const FluentNumber& number, Type type) const {
  const double value = number.value;
  if (number.fraction_digits == 0 && std::isfinite(value) && std::fabs(value) < 1e15 && value == std::trunc(value)) {
    return category_text(rules(type).select(value));
  }
  return select_exact(number, type);
}

std::string PluralRules::select_decimal(const support::ExactDecimal& value, Type type) const {
  // The rule program reads the operands straight from the shown digits.
  if (const auto& rule_program = program(type)) return std::string(rule_program->select(value));
  // Without one: operands depend on the shown fraction digits only (leading
  // zeros and an explicit sign change none of them), so an integer below
  // 10^15 takes the fast path of `select`.
  if (value.lowest_shown() == 0 && value.highest_shown() < 15) {
    return select(FluentNumber{value.to_double(), 0}, type);
  }
  return select_decimal_icu(value, type);
}

std::string PluralRules::select_decimal_icu(const support::ExactDecimal& value, Type type) const {
  UErrorCode status = U_ZERO_ERROR;
  std::string digits;
  if (value.is_negative()) digits += '-';
  value.append_unsigned_text(digits);
  const auto fraction = static_cast<uint32_t>(-value.lowest_shown());
  const auto formatted = fraction < prepared_.size()
                             ? prepared_[fraction].formatDecimal(digits, status)
                             : fixed_fraction(locale_, fraction).formatDecimal(digits, status);
  if (U_FAILURE(status)) return "other";
  const icu::UnicodeString category = rules(type).select(formatted, status);
  if (U_FAILURE(status)) return "other";
  return category_text(category);
}

icu::number::LocalizedNumberFormatter with_shown_range(const icu::number::LocalizedNumberFormatter& formatter,
                                                       const support::ExactDecimal& value) {
  const int32_t fraction = -value.lowest_shown();
  // Zero fill only for typed leading zeros: ICU caps it at 999 digits, and
  // without it writes every integer digit anyway.
  auto configured = formatter.precision(icu::number::Precision::minMaxFraction(fraction, fraction));
  if (value.shows_leading_zeros()) {
    configured = configured.integerWidth(icu::number::IntegerWidth::zeroFillTo(value.highest_shown() + 1));
  }
  if (value.sign() == support::DecimalSign::kPositive) return configured.sign(UNUM_SIGN_ALWAYS);
  return configured;
}

}  // namespace zarvo::i18n::fluent
