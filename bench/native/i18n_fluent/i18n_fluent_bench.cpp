// Fluent engine timings, one JSON line per command.
//
// `i18n_fluent_bench parse FILE REPEAT`: the best seconds of parsing the
// file as one resource, with its entry and error counts.
//
// `i18n_fluent_bench load FILE REPEAT`: the best seconds of loading the file
// as a compiled artifact (reading, every check, parsing and bundles), then
// nanoseconds per call of the artifact's message `emails` for locale "en"
// with $n = 1234 through the loaded bundle and its real functions.
//
// `i18n_fluent_bench message CALLS`: nanoseconds per call of a plural +
// NUMBER message through Bundle::format_pattern, where the bench's NUMBER
// formats on an ICU formatter prepared once; and, for where the time goes,
// the prepared ICU format alone, the plural selection alone (integer fast
// path, and the exact path of a value with fraction digits), and the
// resolver with a NUMBER that does no formatting.
#include <unicode/numberformatter.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include "i18n/artifact/loader.hpp"
#include "i18n/fluent/bundle.hpp"
#include "i18n/fluent/parser.hpp"

#include "best_seconds.hpp"

namespace {

using namespace zarvo::i18n::fluent;

using zarvo::bench::best_seconds;

int run_parse(const char* path, int repeat) {
  std::ifstream file(path, std::ios::binary);
  if (!file) return 1;
  const std::string text{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
  size_t entries = 0;
  size_t errors = 0;
  const double seconds = best_seconds(repeat, [&] {
    const Resource resource = parse_resource(text);
    entries = resource.entries.size();
    errors = resource.errors.size();
  });
  std::printf("{\"bytes\":%zu,\"seconds\":%.9f,\"entries\":%zu,\"errors\":%zu}\n", text.size(), seconds, entries,
              errors);
  return 0;
}

int run_load(const char* path, int repeat) {
  std::ifstream file(path, std::ios::binary);
  if (!file) return 1;
  const std::string text{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
  bool ok = false;
  const double seconds = best_seconds(repeat, [&] {
    ok = std::holds_alternative<std::unique_ptr<zarvo::i18n::CompiledRuntime>>(zarvo::i18n::load_compiled_artifact(text));
  });
  auto loaded = zarvo::i18n::load_compiled_artifact(text);
  if (!ok) {
    std::printf("{\"ok\":false,\"error\":\"%s\"}\n", std::get<zarvo::i18n::I18nError>(loaded).message.c_str());
    return 0;
  }
  const auto& runtime = *std::get<std::unique_ptr<zarvo::i18n::CompiledRuntime>>(loaded);
  const Bundle& bundle = *runtime.bundles.at("en");
  const Pattern& pattern = *bundle.lookup("emails", false)->value;
  FluentArgs args;
  args.set("n", FluentValue::of_text("1234"));
  constexpr long kCalls = 200000;
  size_t sink = 0;
  const double message = best_seconds(5, [&] {
    for (long i = 0; i < kCalls; ++i) sink += bundle.format_pattern(pattern, args).text.size();
  });
  std::printf("{\"ok\":true,\"seconds\":%.9f,\"message_ns\":%.1f,\"text\":\"%s\",\"sink\":%zu}\n", seconds,
              message / kCalls * 1e9, bundle.format_pattern(pattern, args).text.c_str(), sink);
  return 0;
}

constexpr const char* kMessage =
    "emails = { $n ->\n"
    "    [one] You have { NUMBER($n) } new email.\n"
    "   *[other] You have { NUMBER($n) } new emails.\n"
    "}\n";

int run_message(long calls) {
  zarvo::i18n::locale::LocaleId english;
  english.language = "en";
  auto bundle = std::get<std::unique_ptr<Bundle>>(Bundle::create(english));
  const auto formatter = icu::number::NumberFormatter::withLocale(icu::Locale("en"));
  bundle->add_function("NUMBER", [&formatter](std::span<const FluentValue> positional, std::span<const NamedValue>) {
    if (positional.empty() || positional[0].kind != FluentValue::Kind::kNumber) return FluentValue::error();
    UErrorCode status = U_ZERO_ERROR;
    const auto formatted = formatter.formatDouble(positional[0].number.value, status);
    std::string text;
    formatted.toTempString(status).toUTF8String(text);
    return FluentValue::of_text(std::move(text));
  });
  auto resource = std::make_shared<Resource>(parse_resource(kMessage));
  bundle->add_resource(resource);
  const Pattern& pattern = *bundle->lookup("emails", false)->value;
  FluentArgs args;
  args.set("n", FluentValue::of_number(1234));
  size_t sink = 0;
  auto per_call = [&](auto&& body) {
    const double seconds = best_seconds(5, [&] {
      for (long i = 0; i < calls; ++i) body();
    });
    return seconds / static_cast<double>(calls) * 1e9;
  };
  const double message_ns = per_call([&] { sink += bundle->format_pattern(pattern, args).text.size(); });
  const double icu_ns = per_call([&] {
    UErrorCode status = U_ZERO_ERROR;
    const auto formatted = formatter.formatDouble(1234, status);
    std::string text;
    formatted.toTempString(status).toUTF8String(text);
    sink += text.size();
  });
  const auto& rules = *bundle->plural_rules();
  const double plural_fast_ns =
      per_call([&] { sink += rules.select(FluentNumber{1234, 0}, PluralRules::Type::kCardinal).size(); });
  const double plural_exact_ns =
      per_call([&] { sink += rules.select(FluentNumber{1.5, 1}, PluralRules::Type::kCardinal).size(); });
  auto plain = std::get<std::unique_ptr<Bundle>>(Bundle::create(english));
  plain->add_function("NUMBER", [](std::span<const FluentValue>, std::span<const NamedValue>) {
    return FluentValue::of_text("1,234");
  });
  plain->add_resource(resource);
  const double resolver_ns = per_call([&] { sink += plain->format_pattern(pattern, args).text.size(); });
  std::printf(
      "{\"text\":\"%s\",\"message_ns\":%.1f,\"icu_format_ns\":%.1f,\"plural_fast_ns\":%.1f,"
      "\"plural_exact_ns\":%.1f,\"resolver_only_ns\":%.1f,\"sink\":%zu}\n",
      bundle->format_pattern(pattern, args).text.c_str(), message_ns, icu_ns, plural_fast_ns, plural_exact_ns,
      resolver_ns, sink);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string command = argc > 1 ? argv[1] : "";
  if (command == "parse" && argc == 4) return run_parse(argv[2], std::atoi(argv[3]));
  if (command == "message" && argc == 3) return run_message(std::atol(argv[2]));
  if (command == "load" && argc == 4) return run_load(argv[2], std::atoi(argv[3]));
  std::fprintf(stderr, "usage: i18n_fluent_bench parse FILE REPEAT | load FILE REPEAT | message CALLS\n");
  return 2;
}
