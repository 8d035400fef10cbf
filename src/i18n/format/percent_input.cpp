#include "i18n/format/percent_input.hpp"

#include <unicode/measunit.h>
#include <unicode/numberformatter.h>

#include <algorithm>
#include <vector>

#include "i18n/format/format_checks.hpp"
#include "i18n/format/number_format.hpp"
#include "i18n/format/number_shape.hpp"
#include "i18n/format/percent_format.hpp"

namespace zarvo::i18n {

namespace {

constexpr const char* kProbe = "1234567.89";

I18nError percent_data_error(std::string_view profile) {
  return make_i18n_error("I18N_PERCENT_PARSE_DATA",
                         fmt::format("percent profile {} did not preserve its localized number", quoted(profile)));
}

struct Learned {
  PercentPattern pattern;
  uint64_t primary = 0;
  uint64_t secondary = 0;
};

// The probe's prefix and suffix around its integer and fraction fields, and
// the group sizes of the number between them.
std::variant<Learned, I18nError> learn_percent_affixes(const icu::number::LocalizedNumberFormatter& formatter,
                                                       const char* probe, bool negative,
                                                       const NumberParserData& data, std::string_view profile) {
  UErrorCode status = U_ZERO_ERROR;
  const icu::number::FormattedNumber formatted = formatter.formatDecimal(probe, status);
  const icu::UnicodeString text = formatted.toString(status);
  if (U_FAILURE(status)) return format_data_error("percent parser", profile, u_errorName(status));
  int32_t start = -1;
  int32_t end = -1;
  icu::ConstrainedFieldPosition position;
  position.constrainCategory(UFIELD_CATEGORY_NUMBER);
  while (formatted.nextPosition(position, status) && U_SUCCESS(status)) {
    if (position.getField() == UNUM_INTEGER_FIELD && start < 0) start = position.getStart();
    if (position.getField() == UNUM_INTEGER_FIELD || position.getField() == UNUM_FRACTION_FIELD) {
      end = std::max(end, position.getLimit());
    }
  }
  if (U_FAILURE(status) || start < 0 || end <= start) return percent_data_error(profile);
  Learned learned;
  learned.pattern.negative = negative;
  const auto cleaned = [&](const icu::UnicodeString& piece) {
    const std::string text8 = localize_percent_sign(utf8_text(piece), data.numbering_system);
    return without_bidi_marks(text8).value_or(text8);
  };
  learned.pattern.prefix = cleaned(text.tempSubString(0, start));
  learned.pattern.suffix = cleaned(text.tempSubString(end));
  // Group sizes of the integer part of the cut: the last group's, and the
  // one before it when there are three or more.
  const std::string number = utf8_text(text.tempSubString(start, end - start));
  const std::string_view integer = std::string_view(number).substr(0, number.find(data.decimal));
  std::vector<std::string_view> groups;
  size_t from = 0;
  for (size_t at = 0; !data.grouping.empty() && (at = integer.find(data.grouping, from)) != std::string_view::npos;
       from = at + data.grouping.size()) {
    groups.push_back(integer.substr(from, at - from));
  }
  groups.push_back(integer.substr(from));
  const auto characters = [](std::string_view piece) {
    uint64_t count = 0;
    for (char c : piece) count += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    return count;
  };
  if (groups.size() >= 2) {
    learned.primary = characters(groups.back());
    learned.secondary = groups.size() >= 3 ? characters(groups[groups.size() - 2]) : learned.primary;
  }
  return learned;
}

// Whether ICU writes the percent sign other than `own` for the locale: in
// its percent (before the Arabic sign is put in) or in its long percent
// unit ("ar-u-nu-latn"). The short and narrow units have the percent's
// sign in every ICU locale, so they are not asked.
bool writes_both_percent_signs(const icu::Locale& locale, std::string_view own) {
  const std::string_view other = own == "%" ? kArabicPercentSign : "%";
  const auto standard = icu::number::NumberFormatter::withLocale(locale);
  const icu::number::LocalizedNumberFormatter formatters[] = {
      standard.unit(icu::NoUnit::percent()),
      standard.unit(icu::MeasureUnit::getPercent()).unitWidth(UNUM_UNIT_WIDTH_FULL_NAME)};
  for (const auto& formatter : formatters) {
    UErrorCode status = U_ZERO_ERROR;
    const std::string text = utf8_text(formatter.formatInt(5, status).toString(status));
    if (U_SUCCESS(status) && text.find(other) != std::string::npos) return true;
  }
  return false;
}

}  // namespace

std::variant<PercentParserData, I18nError> build_percent_parser(const icu::Locale& locale, std::string_view profile) {
  auto loaded = load_number_parser_data(locale, profile);
  if (auto* error = std::get_if<I18nError>(&loaded)) return std::move(*error);
  PercentParserData data;
  data.numbers = std::get<NumberParserData>(std::move(loaded));
  data.patterns.resize(3);
  const auto standard = icu::number::NumberFormatter::withLocale(locale).unit(icu::NoUnit::percent());
  const auto explicit_sign = standard.sign(UNUM_SIGN_ALWAYS);
  const std::string negative_probe = std::string("-") + kProbe;
  const std::tuple<const icu::number::LocalizedNumberFormatter*, const char*, bool> probes[] = {
      {&standard, negative_probe.c_str(), true}, {&explicit_sign, kProbe, false}, {&standard, kProbe, false}};
  for (size_t i = 0; i < 3; ++i) {
    const auto& [formatter, probe, negative] = probes[i];
    auto learned = learn_percent_affixes(*formatter, probe, negative, data.numbers, profile);
    if (auto* error = std::get_if<I18nError>(&learned)) return std::move(*error);
    auto& result = std::get<Learned>(learned);
    data.patterns[i] = std::move(result.pattern);
    if (i == 2) {
      data.numbers.primary_group = result.primary;
      data.numbers.secondary_group = result.secondary;
    }
  }
  data.either_percent_sign = writes_both_percent_signs(locale, data.numbers.percent_sign);
  return data;
}

ParseResult percent_ratio_from_number(ParseResult scanned, bool negative) {
  if (scanned.state != ParseState::kValid) return scanned;
  if (negative && (scanned.value.empty() || scanned.value[0] != '-')) scanned.value = "-" + scanned.value;
  auto read = support::ExactDecimal::parse(scanned.value);
  if (!std::holds_alternative<support::ExactDecimal>(read)) {
    return ParseResult{ParseState::kInvalid, {}, "number_out_of_range"};
  }
  auto& value = std::get<support::ExactDecimal>(read);
  const bool zero = value.is_zero();
  value.shift_by_exponent(-2);
  if (value.out_of_range() && !zero) return ParseResult{ParseState::kInvalid, {}, "number_out_of_range"};
  std::string text = value.to_plain_text();
  drop_leading_zeros(text);
  return ParseResult{ParseState::kValid, std::move(text), {}};
}

namespace {

bool holds_percent_sign(std::string_view text) {
  return text.find('%') != std::string_view::npos || text.find(kArabicPercentSign) != std::string_view::npos;
}

// Whether typing on can turn `text` into `pattern`'s form: it ends inside
// the prefix, or after the prefix with a number that is still open,
// possibly followed by a beginning of the suffix.
bool continues_into(std::string_view text, const PercentPattern& pattern, const PercentParserData& data,
                    bool sign_taken) {
  const std::string_view prefix = pattern.prefix;
  const std::string_view suffix = pattern.suffix;
  if (text.size() < prefix.size()) return prefix.substr(0, text.size()) == text;
  if (text.substr(0, prefix.size()) != prefix) return false;
  const std::string_view rest = text.substr(prefix.size());
  // A percent sign in the number is no digit: nothing to scan.
  if (holds_percent_sign(rest.substr(0, rest.size() - std::min(rest.size(), suffix.size())))) return false;
  for (size_t typed = std::min(rest.size(), suffix.empty() ? 0 : suffix.size() - 1);; --typed) {
    // Once the suffix is begun, the number before it is closed.
    if (rest.substr(rest.size() - typed) == suffix.substr(0, typed) &&
        scan_localized_number(data.numbers, rest.substr(0, rest.size() - typed), !sign_taken, typed > 0).state !=
            ParseState::kInvalid) {
      return true;
    }
    if (typed == 0) return false;
  }
}

}  // namespace

ParseResult read_percent_input(const PercentParserData& data, AffixPolicy affix, std::string_view input) {
  std::string storage;
  const auto cleaned = without_bidi_marks(input, storage);
  if (!cleaned) return ParseResult{ParseState::kInvalid, {}, "bidi_control"};
  std::string_view text = *cleaned;
  // Where ICU writes both signs ("ur-IN": "%" beside digits whose percent
  // has U+066A), either reads as the locale's own.
  std::string own_sign;
  if (data.either_percent_sign && holds_percent_sign(text)) {
    own_sign = with_percent_sign(text, data.numbers.percent_sign);
    text = own_sign;
  }
  // An ASCII hyphen typed for a minus the locale writes otherwise (U+2212
  // in "eu", "sv", "fa") reads as that minus, as a number's does.
  std::string own_minus;
  if (!text.empty() && text[0] == '-') {
    std::string marks;
    const auto minus = without_bidi_marks(data.numbers.minus_prefix, marks);
    if (minus && !minus->empty() && *minus != "-") {
      own_minus = std::string(*minus) + std::string(text.substr(1));
      text = own_minus;
    }
  }
  // A pattern with a sign has read it; the standard one lets the body carry one.
  const auto sign_taken = [&](const PercentPattern& pattern) { return &pattern != &data.patterns.back(); };
  std::optional<ParseResult> matched;
  for (const auto& pattern : data.patterns) {
    const auto body = between_affixes(text, pattern.prefix, pattern.suffix);
    if (!body) continue;
    // A number before a suffix is closed: typing on cannot finish it.
    ParseResult read = percent_ratio_from_number(
        scan_localized_number(data.numbers, *body, !sign_taken(pattern), !pattern.suffix.empty()), pattern.negative);
    if (read.state != ParseState::kInvalid) return read;
    matched = std::move(read);
    break;
  }
  const bool percent_sign = holds_percent_sign(text);
  const bool bare = affix == AffixPolicy::kOmit && !percent_sign && !matched;
  if (text.empty()) {
    return bare ? percent_ratio_from_number(scan_localized_number(data.numbers, text), false)
                : ParseResult{ParseState::kIncomplete, {}, "missing_percent_affix"};
  }
  // Without a pattern's whole form, the text is incomplete while typing on
  // can still give it one: a text ending inside a prefix, a number still
  // open before the suffix or a beginning of it.
  const auto open = [&] {
    return std::any_of(data.patterns.begin(), data.patterns.end(), [&](const PercentPattern& pattern) {
      return continues_into(text, pattern, data, sign_taken(pattern));
    });
  };
  if (bare) {
    ParseResult number = percent_ratio_from_number(scan_localized_number(data.numbers, text), false);
    if (number.state != ParseState::kInvalid || !open()) return number;
  }
  if (open()) {
    const bool in_prefix = std::any_of(data.patterns.begin(), data.patterns.end(), [&](const PercentPattern& pattern) {
      return text.size() < pattern.prefix.size() && pattern.prefix.substr(0, text.size()) == text;
    });
    return ParseResult{ParseState::kIncomplete, {}, in_prefix ? "unfinished_percent_affix" : "missing_percent_affix"};
  }
  if (matched) return std::move(*matched);
  // A percent sign outside every learned place is misplaced, whatever the
  // policy; a text no pattern can grow into is refused for its number, or
  // for the affix it can no longer get.
  if (percent_sign) return ParseResult{ParseState::kInvalid, {}, "wrong_percent_affix"};
  ParseResult number = scan_localized_number(data.numbers, text);
  if (number.state == ParseState::kInvalid) return number;
  return ParseResult{ParseState::kInvalid, {}, "missing_percent_affix"};
}

std::variant<std::string, I18nError> parse_percent_json_with_profile(const ProfileMap<PercentProfile>& profiles,
                                                                     std::string_view locale, std::string_view profile,
                                                                     std::string_view input,
                                                                     NumberShapeCache* shapes) {
  auto found = lookup_profile(profiles, "percent", profile);
  if (auto* error = std::get_if<I18nError>(&found)) return std::move(*error);
  const AffixPolicy affix = std::get<const PercentProfile*>(found)->input.affix;
  if (const auto shape = cached_shape(shapes, locale); shape && shape->percent_parser()) {
    return write_number_parse_json(read_percent_input(*shape->percent_parser(), affix, input));
  }
  auto icu_locale = read_format_locale(locale);
  if (auto* error = std::get_if<I18nError>(&icu_locale)) return std::move(*error);
  auto built = build_percent_parser(std::get<icu::Locale>(icu_locale), profile);
  if (auto* error = std::get_if<I18nError>(&built)) return std::move(*error);
  const auto& data = std::get<PercentParserData>(built);
  return write_number_parse_json(read_percent_input(data, affix, input));
}

}  // namespace zarvo::i18n
