// Number formatting and input timings, one JSON line per command.
//
// `i18n_numbers_bench calls LOCALE CALLS`: nanoseconds per call of each
// method's engine for one locale, on the catalog's number shape cache as a
// `CompiledCatalog` holds it (learned by the first call), with the text of
// each: format_number, format_percent, format_currency (EUR),
// parse_number_json (the text format_number wrote), format_list (three
// values) and format_unit (meter, short); and format_number without the
// cache, for comparison.
//
// `i18n_numbers_bench linear`: the best seconds of parse_number_json and
// parse_percent_json on a grouped number of 1 MB and of 2 MB, and of
// format_list with 50,000 and 100,000 values, with their ratios.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "i18n/format/currency_format.hpp"
#include "i18n/format/list_unit_format.hpp"
#include "i18n/format/number_format.hpp"
#include "i18n/format/number_input.hpp"
#include "i18n/format/number_shape.hpp"
#include "i18n/format/percent_format.hpp"
#include "i18n/format/percent_input.hpp"

#include "best_seconds.hpp"

namespace {

using namespace zarvo::i18n;

using zarvo::bench::best_seconds;

std::string text_of(std::variant<std::string, I18nError> result) {
  if (auto* error = std::get_if<I18nError>(&result)) return error->message;
  return std::get<std::string>(std::move(result));
}

// A JSON string of ASCII or UTF-8 text (quotes and backslashes escaped).
std::string json(const std::string& text) {
  std::string out = "\"";
  for (char c : text) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out + "\"";
}

template <typename F>
double ns_per_call(int calls, F&& call) {
  return best_seconds(5, [&] {
           for (int i = 0; i < calls; ++i) call();
         }) *
         1e9 / calls;
}

const ProfileMap<NumberProfile> kNumbers = {{"plain", {}}};
const ProfileMap<PercentProfile> kPercents = {{"need", {}}};
const ProfileMap<EmptyProfile> kCurrencies = {{"money", {}}};
const ProfileMap<ListProfile> kLists = {{"and", {}}};
const ProfileMap<UnitProfile> kUnits = {{"short", {UnitWidth::kShort}}};

int run_calls(const char* locale, int calls) {
  NumberShapeCache shapes;
  const std::string number = text_of(format_number_with_profile(kNumbers, locale, "plain", "1234567.891", nullptr, &shapes));
  const std::vector<std::string_view> items = {"apples", "pears", "plums"};
  std::printf("{");
  const auto row = [&](const char* name, const std::string& text, double ns, bool last = false) {
    std::printf("\"%s\":{\"ns\":%.1f,\"text\":%s}%s", name, ns, json(text).c_str(), last ? "" : ",");
  };
  row("format_number", number, ns_per_call(calls, [&] {
        (void)format_number_with_profile(kNumbers, locale, "plain", "1234567.891", nullptr, &shapes);
      }));
  row("format_number_uncached", number, ns_per_call(calls / 20 + 1, [&] {
        (void)format_number_with_profile(kNumbers, locale, "plain", "1234567.891");
      }));
  row("format_percent", text_of(format_percent_with_profile(kPercents, locale, "need", "0.125", &shapes)),
      ns_per_call(calls, [&] { (void)format_percent_with_profile(kPercents, locale, "need", "0.125", &shapes); }));
  row("format_currency",
      text_of(format_currency_with_profile(kCurrencies, locale, "money", "1234567.891", "EUR", icu_currency_fraction, &shapes)),
      ns_per_call(calls, [&] {
        (void)format_currency_with_profile(kCurrencies, locale, "money", "1234567.891", "EUR", icu_currency_fraction,
                                           &shapes);
      }));
  row("parse_number_json", text_of(parse_number_json_with_profile(kNumbers, locale, "plain", number, &shapes)),
      ns_per_call(calls, [&] { (void)parse_number_json_with_profile(kNumbers, locale, "plain", number, &shapes); }));
  row("format_list", text_of(format_list_with_profile(kLists, locale, "and", items, &shapes)),
      ns_per_call(calls, [&] { (void)format_list_with_profile(kLists, locale, "and", items, &shapes); }));
  row("format_unit", text_of(format_unit_with_profile(kUnits, locale, "short", "5", "meter", &shapes)),
      ns_per_call(calls, [&] { (void)format_unit_with_profile(kUnits, locale, "short", "5", "meter", &shapes); }),
      true);
  std::printf("}\n");
  return 0;
}

// "1,234,567,…" of about `bytes` bytes, grouped as English writes it.
std::string grouped_number(size_t bytes) {
  std::string text = "1";
  while (text.size() < bytes) text += ",234";
  return text;
}

int run_linear() {
  NumberShapeCache shapes;
  const auto timed_parse = [&](size_t bytes, bool percent) {
    const std::string input = grouped_number(bytes) + (percent ? "%" : "");
    return best_seconds(7, [&] {
      if (percent) {
        (void)parse_percent_json_with_profile(kPercents, "en", "need", input, &shapes);
      } else {
        (void)parse_number_json_with_profile(kNumbers, "en", "plain", input, &shapes);
      }
    });
  };
  const auto timed_list = [&](size_t count) {
    std::vector<std::string_view> values(count, "item");
    return best_seconds(7, [&] { (void)format_list_with_profile(kLists, "en", "and", values, &shapes); });
  };
  const double number_1 = timed_parse(1 << 20, false), number_2 = timed_parse(2 << 20, false);
  const double percent_1 = timed_parse(1 << 20, true), percent_2 = timed_parse(2 << 20, true);
  const double list_1 = timed_list(50000), list_2 = timed_list(100000);
  std::printf(
      "{\"parse_number_json\":[%.9f,%.9f,%.3f],\"parse_percent_json\":[%.9f,%.9f,%.3f],\"format_list\":[%.9f,%.9f,%.3f]}\n",
      number_1, number_2, number_2 / number_1, percent_1, percent_2, percent_2 / percent_1, list_1, list_2,
      list_2 / list_1);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string command = argc > 1 ? argv[1] : "";
  if (command == "calls" && argc == 4) return run_calls(argv[2], std::atoi(argv[3]));
  if (command == "linear") return run_linear();
  std::fprintf(stderr, "usage: i18n_numbers_bench calls LOCALE CALLS | linear\n");
  return 2;
}
