/*
 * Collects what reading typed numbers needs to know about a locale, taken from ICU itself so that
 * input and output agree. load_number_parser_data settles the numbering system first, because the
 * symbols, digits and pattern are then loaded for it; the digit one found there is what cut_sign
 * looks for in ICU's text for -1 and +1. Missing digits or symbols end in an error, not in a
 * partial record.
 */
#include "i18n/format/number_parser_data.hpp"

#include <unicode/decimfmt.h>
#include <unicode/dcfmtsym.h>
#include <unicode/numberformatter.h>
#include <unicode/numsys.h>

#include <memory>

#include "i18n/format/format_checks.hpp"
#include "i18n/format/number_format.hpp"
#include "i18n/format/percent_format.hpp"

namespace zarvo::i18n {

namespace {

// The texts around the digit one in ICU's own output for `value`.
bool cut_sign(const icu::Locale& locale, const char* value, UNumberSignDisplay display, const icu::UnicodeString& one,
              std::string& prefix, std::string& suffix) {
  // The value has a single digit, so what stands before and after it is the sign with its marks or
  // spaces: -1 in English gives the prefix "-" and an empty suffix. Fails when `one` is not in the
  // text, as when ICU wrote other digits.
  UErrorCode status = U_ZERO_ERROR;
  const icu::UnicodeString text =
      icu::number::NumberFormatter::withLocale(locale).sign(display).formatDecimal(value, status).toString(status);
  const int32_t at = text.indexOf(one);
  if (U_FAILURE(status) || at < 0) return false;
  prefix = utf8_text(text.tempSubString(0, at));
  suffix = utf8_text(text.tempSubString(at + one.length()));
  return true;
}

}  // namespace

std::variant<NumberParserData, I18nError> load_number_parser_data(const icu::Locale& locale, std::string_view profile) {
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<icu::NumberingSystem> system(icu::NumberingSystem::createInstance(locale, status));
  if (U_FAILURE(status) || !system) return format_data_error("number parser", profile, u_errorName(status));
  // An algorithmic system is written in words by ICU's older formatter; its
  // decimal formatter, whose data this is, falls back to latn.
  icu::Locale decimal_locale = locale;
  if (system->isAlgorithmic()) decimal_locale.setUnicodeKeywordValue("nu", "latn", status);
  const icu::DecimalFormatSymbols symbols(decimal_locale, status);
  std::unique_ptr<icu::NumberFormat> format(icu::NumberFormat::createInstance(decimal_locale, status));
  // ICU calls do nothing once `status` holds a failure, so this one check covers the keyword, the
  // symbols and the format.
  if (U_FAILURE(status) || !format) return format_data_error("number parser", profile, u_errorName(status));
  NumberParserData data;
  data.numbering_system = system->isAlgorithmic() ? "latn" : system->getName();
  // The sign alone, without the marks some locales put around it.
  const bool arabic_sign =
      is_arabic_percent_system(data.numbering_system) ||
      symbols.getSymbol(icu::DecimalFormatSymbols::kPercentSymbol).indexOf(static_cast<UChar>(0x066A)) >= 0;
  data.percent_sign = arabic_sign ? std::string(kArabicPercentSign) : "%";
  data.decimal = utf8_text(symbols.getSymbol(icu::DecimalFormatSymbols::kDecimalSeparatorSymbol));
  data.grouping = utf8_text(symbols.getSymbol(icu::DecimalFormatSymbols::kGroupingSeparatorSymbol));
  if (data.decimal.empty()) {
    return make_i18n_error("I18N_NUMBER_PARSE_DATA",
                           fmt::format("number profile {} did not load decimal symbols", quoted(profile)));
  }
  // ICU numbers the symbols for one to nine consecutively, but zero stands apart from them and is
  // read on its own.
  data.digits[0] = utf8_text(symbols.getSymbol(icu::DecimalFormatSymbols::kZeroDigitSymbol));
  for (int i = 1; i < 10; ++i) {
    data.digits[static_cast<size_t>(i)] = utf8_text(symbols.getSymbol(static_cast<icu::DecimalFormatSymbols::ENumberFormatSymbol>(
        icu::DecimalFormatSymbols::kOneDigitSymbol + i - 1)));
  }
  const icu::UnicodeString one = icu::UnicodeString::fromUTF8(data.digits[1]);
  bool digits_loaded = !one.isEmpty();
  for (const auto& digit : data.digits) digits_loaded = digits_loaded && !digit.empty();
  if (!digits_loaded || !cut_sign(locale, "-1", UNUM_SIGN_AUTO, one, data.minus_prefix, data.minus_suffix) ||
      !cut_sign(locale, "1", UNUM_SIGN_ALWAYS, one, data.plus_prefix, data.plus_suffix)) {
    return make_i18n_error("I18N_NUMBER_PARSE_DATA",
                           fmt::format("number profile {} did not load decimal digits", quoted(profile)));
  }
  if (const auto* decimal = dynamic_cast<const icu::DecimalFormat*>(format.get()); decimal && decimal->isGroupingUsed()) {
    data.primary_group = static_cast<uint64_t>(std::max(0, decimal->getGroupingSize()));
    // A pattern with one group size reports no secondary size, and the primary then serves for the
    // further groups too: #,##0 gives 3 and 3, #,##,##0 gives 3 and 2.
    const int32_t secondary = decimal->getSecondaryGroupingSize();
    data.secondary_group = secondary > 0 ? static_cast<uint64_t>(secondary) : data.primary_group;
  }
  return data;
}

}  // namespace zarvo::i18n
