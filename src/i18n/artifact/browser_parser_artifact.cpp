/*
 * Gathers the locale's parsing data for the number and percent profiles of a registry and writes
 * it as one JSON object with a hash of its content. The locale is parsed once, then two sorted
 * maps are filled from it. Each map is serialized a single time, so the hashed array and the
 * returned object hold the same bytes. The first profile that fails ends the build.
 */
#include "i18n/artifact/browser_parser_artifact.hpp"

#include "i18n/artifact/parser_artifact.hpp"
#include "i18n/format/format_checks.hpp"
#include "i18n/format/number_parser_data.hpp"
#include "i18n/format/percent_input.hpp"
#include "support/json_text.hpp"
#include "support/sha256.hpp"

namespace zarvo::i18n {

std::variant<std::string, I18nError> build_browser_parser_artifact(const FormatRegistrySpec& registry,
                                                                   std::string_view formats_revision,
                                                                   std::string_view locale) {
  auto icu_locale = read_format_locale(locale);
  if (auto* error = std::get_if<I18nError>(&icu_locale)) return std::move(*error);
  // A reference into the variant above, which must therefore outlive both loops.
  const icu::Locale& where = std::get<icu::Locale>(icu_locale);
  std::map<std::string, NumberParserData, std::less<>> numbers;
  for (const auto& [name, profile] : registry.number) {
    auto data = load_number_parser_data(where, name);
    if (auto* error = std::get_if<I18nError>(&data)) return std::move(*error);
    // The loader is given just the locale and the name, so the notation, a choice of the profile,
    // is filled in afterwards.
    auto& record = numbers.emplace(name, std::get<NumberParserData>(std::move(data))).first->second;
    record.notation = profile.input.notation;
  }
  std::map<std::string, PercentParserData, std::less<>> percents;
  for (const auto& [name, profile] : registry.percent) {
    auto data = build_percent_parser(where, name);
    if (auto* error = std::get_if<I18nError>(&data)) return std::move(*error);
    auto& record = percents.emplace(name, std::get<PercentParserData>(std::move(data))).first->second;
    record.affix = profile.input.affix;
  }
  std::string number_json;
  write_number_parser_map(numbers, number_json);
  std::string percent_json;
  write_percent_parser_map(percents, percent_json);
  std::string input = "[1,";
  support::append_json_string(input, locale);
  input += ',';
  support::append_json_string(input, formats_revision);
  input += ',' + number_json + ',' + percent_json + ']';
  // The keys are written in ascending order, which differs from the order of the hashed array.
  std::string out = "{\"formats_revision\":";
  support::append_json_string(out, formats_revision);
  out += ",\"locale\":";
  support::append_json_string(out, locale);
  out += ",\"number\":" + number_json + ",\"percent\":" + percent_json + ",\"revision\":";
  support::append_json_string(out, support::sha256_hex(input));
  out += ",\"schema_version\":1}";
  return out;
}

}  // namespace zarvo::i18n
