#include "i18n/format/temporal_patterns.hpp"

#include <unicode/dtptngen.h>
#include <unicode/simpleformatter.h>

namespace zarvo::i18n {

namespace {

icu::DateFormat::EStyle style_of(FormatLength length) {
  switch (length) {
    case FormatLength::kShort: return icu::DateFormat::kShort;
    case FormatLength::kMedium: return icu::DateFormat::kMedium;
    case FormatLength::kLong: return icu::DateFormat::kLong;
  }
  return icu::DateFormat::kShort;
}

bool is_zone_letter(char16_t c) {
  return c == u'z' || c == u'Z' || c == u'O' || c == u'v' || c == u'V' || c == u'X' || c == u'x';
}

bool is_hour_letter(char16_t c) { return c == u'h' || c == u'H' || c == u'k' || c == u'K'; }

bool is_day_period_letter(char16_t c) { return c == u'a' || c == u'b' || c == u'B'; }

// Letters of `pattern` outside quoted literals.
bool pattern_has(const icu::UnicodeString& pattern, bool (*letter)(char16_t)) {
  bool quoted = false;
  for (int32_t i = 0; i < pattern.length(); ++i) {
    const char16_t c = pattern.charAt(i);
    if (c == u'\'') quoted = !quoted;
    else if (!quoted && letter(c)) return true;
  }
  return false;
}

std::unique_ptr<icu::SimpleDateFormat> as_simple(icu::DateFormat* format) {
  auto* simple = dynamic_cast<icu::SimpleDateFormat*>(format);
  if (!simple) delete format;
  return std::unique_ptr<icu::SimpleDateFormat>(simple);
}

bool names_hour_cycle(const icu::Locale& locale) {
  UErrorCode status = U_ZERO_ERROR;
  const std::string cycle = locale.getUnicodeKeywordValue<std::string>("hc", status);
  return U_SUCCESS(status) && !cycle.empty();
}

bool is_blank(char16_t c) { return c == u' ' || c == u'\u00A0' || c == u'\u202F' || c == u'\u2009'; }

// `pattern` without its zone fields, each gone with the blanks, commas and
// brackets that set it off ("h:mm:ss a z", "h:mm:ss a, z", "H:mm:ss (z)",
// "z HH:mm:ss"); the rest stands as the locale wrote it ("a h시 m분 s초 z"
// keeps its words).
icu::UnicodeString without_zone_fields(const icu::UnicodeString& pattern) {
  icu::UnicodeString out;
  bool quoted = false;
  bool after_zone = false;  // unquoted literal text right after a removed zone
  for (int32_t i = 0; i < pattern.length();) {
    const char16_t c = pattern.charAt(i);
    if (quoted || !is_zone_letter(c)) {
      if (c == u'\'') quoted = !quoted;
      const bool closer = !quoted && (c == u')' || c == u']');
      const bool leading_blank = out.isEmpty() && !quoted && is_blank(c);
      if (!(after_zone && (closer || leading_blank))) out.append(c);
      if (c == u'\'' || (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z')) after_zone = false;
      ++i;
      continue;
    }
    while (i < pattern.length() && pattern.charAt(i) == c) ++i;
    while (!out.isEmpty() && (is_blank(out.charAt(out.length() - 1)) || out.charAt(out.length() - 1) == u'(' ||
                              out.charAt(out.length() - 1) == u'[' || out.charAt(out.length() - 1) == u',')) {
      out.truncate(out.length() - 1);
    }
    after_zone = true;
  }
  return out;
}

// The time pattern of the length without zone fields, with `zone_letters`
// ("", "z" or "zzzz") added to its skeleton when a zone is to be named.
icu::UnicodeString time_pattern(const icu::Locale& locale, FormatLength length, const char16_t* zone_letters,
                                icu::DateTimePatternGenerator& generator, UErrorCode& status) {
  auto standard = as_simple(icu::DateFormat::createTimeInstance(style_of(length), locale));
  if (!standard) {
    status = U_UNSUPPORTED_ERROR;
    return {};
  }
  icu::UnicodeString pattern;
  standard->toPattern(pattern);
  const bool cycle = names_hour_cycle(locale);
  if (!cycle && *zone_letters == 0) {
    return pattern_has(pattern, is_zone_letter) ? without_zone_fields(pattern) : pattern;
  }
  // A named hour cycle asks the generator for the hour as it writes it for
  // the id: one "j", its own letter, width and day period ("h:mm a",
  // "K:mm a", "HH:mm:ss"); otherwise the hour keeps the pattern's width.
  const icu::UnicodeString skeleton = icu::DateTimePatternGenerator::staticGetSkeleton(pattern, status);
  icu::UnicodeString regenerated;
  bool hour_written = false;
  for (int32_t i = 0; i < skeleton.length(); ++i) {
    const char16_t c = skeleton.charAt(i);
    if (is_zone_letter(c) || (cycle && is_day_period_letter(c))) continue;
    if (cycle && is_hour_letter(c)) {
      if (!hour_written) regenerated.append(u'j');
      hour_written = true;
      continue;
    }
    regenerated.append(c);
  }
  regenerated.append(zone_letters);
  return generator.getBestPattern(regenerated, cycle ? UDATPG_MATCH_NO_OPTIONS : UDATPG_MATCH_HOUR_FIELD_LENGTH,
                                  status);
}

// Whether the format's calendar counts its years on from one epoch (the
// Gregorian, Buddhist, Persian, Indian, Hebrew, Islamic, Coptic and
// Ethiopic calendars), not by eras or cycles that start them again
// (Japanese, ROC, Chinese). The Coptic and Ethiopic eras before their
// epochs hold only the Gregorian years before 284 and 8, which, like a
// Persian year before 622, do not read back.
bool counts_years_on(const icu::SimpleDateFormat& format) {
  const icu::Calendar* calendar = format.getCalendar();
  if (calendar == nullptr) return false;
  const std::string_view type = calendar->getType();
  return type == "gregorian" || type == "iso8601" || type == "buddhist" || type == "persian" || type == "indian" ||
         type == "hebrew" || type.starts_with("islamic") || type == "coptic" || type.starts_with("ethiopic");
}

// `pattern` with each full year ("y", "yyy") written in at least four
// digits, so a year before 1000 reads back ("Jul 10, 0999", not "Jul 10,
// 999"); a year of four digits is written alike, and two-digit years
// ("yy") stay.
icu::UnicodeString four_digit_years(const icu::UnicodeString& pattern) {
  icu::UnicodeString out;
  bool quoted = false;
  for (int32_t i = 0; i < pattern.length();) {
    const char16_t c = pattern.charAt(i);
    if (c == u'\'') quoted = !quoted;
    if (quoted || c != u'y') {
      out.append(c);
      ++i;
      continue;
    }
    int32_t run = 0;
    while (i + run < pattern.length() && pattern.charAt(i + run) == u'y') ++run;
    if (run == 1 || run == 3) {
      out.append(icu::UnicodeString(u"yyyy"));
    } else {
      out.append(pattern, i, run);
    }
    i += run;
  }
  return out;
}

// The date pattern of the format, full years in four digits where its
// calendar counts its years on.
icu::UnicodeString date_pattern_of(const icu::SimpleDateFormat& format) {
  icu::UnicodeString pattern;
  format.toPattern(pattern);
  return counts_years_on(format) ? four_digit_years(pattern) : pattern;
}

}  // namespace

std::variant<std::unique_ptr<icu::SimpleDateFormat>, std::string> create_temporal_format(
    const icu::Locale& locale, TemporalKind kind, FormatLength length, TimeZoneNameStyle zone_name) {
  const auto style = style_of(length);
  if (kind == TemporalKind::kDate) {
    auto format = as_simple(icu::DateFormat::createDateInstance(style, locale));
    if (!format) return std::string("U_UNSUPPORTED_ERROR");
    format->applyPattern(date_pattern_of(*format));
    return format;
  }
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<icu::DateTimePatternGenerator> generator(
      icu::DateTimePatternGenerator::createInstance(locale, status));
  if (U_FAILURE(status) || !generator) return std::string(u_errorName(status));
  const char16_t* zone_letters = zone_name == TimeZoneNameStyle::kShort  ? u"z"
                                 : zone_name == TimeZoneNameStyle::kLong ? u"zzzz"
                                                                         : u"";
  icu::UnicodeString pattern = time_pattern(locale, length, zone_letters, *generator, status);
  if (U_FAILURE(status)) return std::string(u_errorName(status));
  std::unique_ptr<icu::SimpleDateFormat> format;
  if (kind == TemporalKind::kTime) {
    format = as_simple(icu::DateFormat::createTimeInstance(style, locale));
  } else {
    auto date = as_simple(icu::DateFormat::createDateInstance(style, locale));
    if (!date) return std::string("U_UNSUPPORTED_ERROR");
    const icu::UnicodeString date_pattern = date_pattern_of(*date);
    const icu::SimpleFormatter glue(
        generator->getDateTimeFormat(static_cast<UDateFormatStyle>(style), status), 2, 2, status);
    icu::UnicodeString joined;
    glue.format(pattern, date_pattern, joined, status);
    if (U_FAILURE(status)) return std::string(u_errorName(status));
    pattern = joined;
    format = as_simple(icu::DateFormat::createDateTimeInstance(style, style, locale));
  }
  if (!format) return std::string("U_UNSUPPORTED_ERROR");
  format->applyPattern(pattern);
  return format;
}

}  // namespace zarvo::i18n
