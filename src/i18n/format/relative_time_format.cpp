/*
 * Writes a decimal day count as relative time by joining two ICU results: the words around a
 * number and the number itself. The value is split into a direction and an absolute amount; the
 * amount gives the plural category, the category gives a sample, and the sample, formatted with
 * the direction's sign, shows the pattern that `learn_pattern` cuts apart. The sample's own digits
 * are dropped and the amount's digits take their place.
 */
#include "i18n/format/relative_time_format.hpp"

#include <unicode/formattedvalue.h>
#include <unicode/numberformatter.h>
#include <unicode/plurrule.h>
#include <unicode/reldatefmt.h>

#include <memory>

#include "i18n/fluent/plural_rules.hpp"
#include "i18n/format/format_checks.hpp"
#include "i18n/format/number_format.hpp"
#include "i18n/format/plural_sample.hpp"

namespace zarvo::i18n {

namespace {

// The text around the number; a pattern without a number (Arabic writes
// "one day" as a word) is all `before`.
struct Pattern {
  icu::UnicodeString before;
  icu::UnicodeString after;
  bool has_number = true;
};

// The day pattern ICU writes around the number for `offset`.
std::variant<Pattern, std::string> learn_pattern(const icu::RelativeDateTimeFormatter& formatter, double offset) {
  UErrorCode status = U_ZERO_ERROR;
  const auto formatted = formatter.formatNumericToValue(offset, UDAT_REL_UNIT_DAY, status);
  const icu::UnicodeString text = formatted.toString(status);
  icu::ConstrainedFieldPosition position;
  // Without the constraint, `nextPosition` could stop at another field first, such as the literal
  // words, and the cut would fall in the wrong place.
  position.constrainField(UFIELD_CATEGORY_RELATIVE_DATETIME, UDAT_REL_NUMERIC_FIELD);
  if (U_FAILURE(status)) return std::string(u_errorName(status));
  Pattern pattern;
  const bool found = formatted.nextPosition(position, status);
  if (U_FAILURE(status)) return std::string(u_errorName(status));
  if (!found) {
    pattern.before = text;
    pattern.has_number = false;
    return pattern;
  }
  text.extract(0, position.getStart(), pattern.before);
  // `extract` takes a start and a length, while `getLimit` is an end offset, hence the
  // subtraction.
  text.extract(position.getLimit(), text.length() - position.getLimit(), pattern.after);
  return pattern;
}

}  // namespace

std::variant<std::string, I18nError> format_relative_time_with_profile(
    const ProfileMap<RelativeTimeProfile>& profiles, std::string_view locale, std::string_view profile,
    std::string_view value, std::string_view unit) {
  auto found = lookup_profile(profiles, "relative_time", profile);
  if (auto* error = std::get_if<I18nError>(&found)) return std::move(*error);
  if (unit != "day") {
    return make_i18n_error("I18N_RELATIVE_TIME_UNIT", fmt::format("relative-time profile {} requires unit 'day'; got {}",
                                                                  quoted(profile), quoted(unit)));
  }
  auto icu_locale = read_format_locale(locale);
  if (auto* error = std::get_if<I18nError>(&icu_locale)) return std::move(*error);
  auto decimal = read_format_value(value);
  if (auto* error = std::get_if<I18nError>(&decimal)) return std::move(*error);
  if (auto error = check_shown_fraction(value, std::get<support::ExactDecimal>(decimal))) return std::move(*error);
  const icu::Locale& where = std::get<icu::Locale>(icu_locale);
  UErrorCode status = U_ZERO_ERROR;
  const icu::RelativeDateTimeFormatter formatter(where, nullptr, UDAT_STYLE_LONG, UDISPCTX_CAPITALIZATION_NONE,
                                                 status);
  std::unique_ptr<icu::PluralRules> rules(icu::PluralRules::forLocale(where, UPLURAL_TYPE_CARDINAL, status));
  if (U_FAILURE(status) || !rules) return format_data_error("relative_time", profile, u_errorName(status));
  // The absolute amount with its own shown digits, and its category.
  support::ExactDecimal amount = std::get<support::ExactDecimal>(decimal);
  const bool past = amount.is_negative();
  // A sign takes one character of the plain text, so -1.50 is parsed again as 1.50; `past` must be
  // read before this, since the direction is lost here.
  amount = std::get<support::ExactDecimal>(support::ExactDecimal::parse(amount.to_plain_text().substr(
      amount.sign() == support::DecimalSign::kNone ? 0 : 1)));
  const auto number = fluent::with_shown_range(icu::number::NumberFormatter::withLocale(where), amount)
                          .formatDecimal(icu_digits(amount), status);
  // The category from the amount's own digits, exact at any length where
  // the rule text reads as a program (ICU's operands keep 18 digits).
  std::string rule_text;
  rules->getRules().toUTF8String(rule_text);
  const auto program = fluent::PluralProgram::read(rule_text);
  // Both ways see the shown digits, not a double: English 1 is "one", but 1.0 is "other" and gives
  // "in 1.0 days".
  const icu::UnicodeString category =
      program ? icu::UnicodeString::fromUTF8(program->select(amount)) : rules->select(number, status);
  const icu::UnicodeString digits = number.toString(status);
  // ICU calls do nothing once the status holds a failure, so one check covers the formatting, the
  // selection and the text.
  if (U_FAILURE(status)) return format_data_error("relative_time", profile, u_errorName(status));
  auto sample = plural_sample(*rules, category);
  if (!sample) sample = plural_sample(*rules, icu::UnicodeString(u"other"));
  if (!sample) return format_data_error("relative_time", profile, "U_MISSING_RESOURCE_ERROR");
  // The sign picks the direction: for English -3.50 the sample -2 gives "2 days ago", which leaves
  // " days ago" after the number and yields "3.50 days ago".
  auto pattern = learn_pattern(formatter, past ? -*sample : *sample);
  if (auto* reason = std::get_if<std::string>(&pattern)) return format_data_error("relative_time", profile, *reason);
  const Pattern& learned = std::get<Pattern>(pattern);
  std::string out;
  (learned.has_number ? learned.before + digits + learned.after : learned.before).toUTF8String(out);
  return out;
}

}  // namespace zarvo::i18n
