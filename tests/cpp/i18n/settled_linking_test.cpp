// The driver's linking (bundle locales searched once per locale and output
// over the fallback map, translation graphs settled per bundle locale)
// against the plain linking of every (locale, output) pair on generated
// projects: the same artifact bytes or the same first error. And the work
// of hostile shapes, counted, as each shape doubles.
#include <gtest/gtest.h>

#include <random>

#include "graph_fixture.hpp"
#include "i18n/compiler/compile_driver.hpp"

namespace zarvo::i18n {
namespace {

using testing::describe;
using testing::GraphFixture;

std::string compiled(const GraphFixture& fixture, LinkingOptions linking) {
  ParseCache cache;
  auto outcome = compile_catalogs(cache, fixture.request(), nullptr, linking);
  if (auto* error = std::get_if<I18nError>(&outcome)) return describe(*error);
  return write_compile_result_with_revision(std::get<CompileOutcome>(outcome).result);
}

// Projects of messages m0..m7 (references mostly forward, sometimes back,
// to values and attributes), private terms that reference messages, Slots
// and text variables; en is the source, fr, fr-CA and de translate some of
// it, and fall back along generated lists.
class LinkingProjects {
 public:
  explicit LinkingProjects(uint32_t seed) : rng_(seed) {}

  GraphFixture project() {
    GraphFixture f;
    f.package("app", "en");
    std::string source;
    for (int i = 0; i < kMessages; ++i) source += message(i, true);
    for (int t = 0; t < 3; ++t) source += term(t);
    f.catalog("en.ftl", "app", "en", source);
    for (const char* locale : {"fr", "fr-CA", "de"}) {
      std::string translation;
      for (int i = 0; i < kMessages; ++i) {
        if (pick(3) != 0) translation += message(i, false);
      }
      for (int t = 0; t < 3; ++t) {
        if (pick(3) != 0) translation += term(t);
      }
      f.catalog(std::string(locale) + ".ftl", "app", locale, translation);
    }
    const std::vector<std::string> others = {"fr", "de", "en"};
    for (const char* locale : {"fr-CA", "fr", "de"}) {
      std::vector<std::string> list;
      for (const std::string& other : others) {
        if (other != locale && pick(2) == 0 && !(std::string(locale) == "fr" && other == "fr")) list.push_back(other);
      }
      // No cycle: fr-CA may name fr and de, fr may name de, de only en.
      std::erase_if(list, [&](const std::string& other) {
        return (std::string(locale) == "de" && other != "en") || (std::string(locale) == "fr" && other == "fr");
      });
      if (!list.empty()) f.fallback(locale, list);
    }
    return f;
  }

 private:
  static constexpr int kMessages = 6;
  size_t pick(size_t n) { return std::uniform_int_distribution<size_t>(0, n - 1)(rng_); }

  std::string reference(int from) {
    int to = pick(40) == 0 ? static_cast<int>(pick(kMessages)) : from + 1 + static_cast<int>(pick(2));
    if (to >= kMessages) return "x";
    return "{ m" + std::to_string(to) + (pick(3) == 0 ? ".t" : "") + " }";
  }

  std::string element(int from, bool source) {
    switch (pick(source ? 7 : 10)) {
      case 0:
      case 1:
      case 2:
        return reference(from);
      case 3:
        return source || pick(10) == 0 ? "{ $a }" : "w ";
      case 4:
        return (source && pick(5) == 0) || pick(40) == 0 ? "{ $s }" : "w ";
      case 5:
        return "{ -t" + std::to_string(pick(3)) + " }";
      default:
        return "w ";
    }
  }

  std::string pattern(int from, bool source) {
    std::string out = "p ";
    for (size_t n = 1 + pick(2); n > 0; --n) out += element(from, source);
    return out;
  }

  std::string message(int i, bool source) {
    std::string value = pattern(i, source);
    std::string attribute = source || pick(2) == 0 ? pattern(i, source) : "";
    std::string out;
    if (source) {
      for (const auto& [name, type] : {std::pair{"a", "str"}, std::pair{"s", "Slot"}}) {
        if ((value + attribute).find(std::string("$") + name) == std::string::npos) continue;
        if (pick(30) == 0) continue;
        out += std::string("# @param {") + (pick(30) == 0 ? "int" : type) + "} $" + name + "\n";
      }
    }
    out += "m" + std::to_string(i) + " = " + value + "\n";
    if (!attribute.empty()) out += "    .t = " + attribute + "\n";
    return out;
  }

  std::string term(int t) {
    std::string body = pick(3) == 0 ? reference(kMessages - 2 - static_cast<int>(pick(2))) : "T";
    if (pick(4) == 0) body += "{ -t" + std::to_string((t + 1) % 3) + " }";
    return "-t" + std::to_string(t) + " = " + body + "\n";
  }

  std::mt19937 rng_;
};

TEST(SettledLinking, GeneratedProjectsCompileAsPlainly) {
  LinkingProjects projects(61);
  std::map<std::string, size_t> outcomes;  // "ok" or the error's code
  for (int round = 0; round < 600; ++round) {
    GraphFixture fixture = projects.project();
    const std::string plain = compiled(fixture, {.plain = true});
    ASSERT_EQ(compiled(fixture, {}), plain) << round;
    ++outcomes[plain.starts_with("I18N_") ? plain.substr(0, plain.find(':')) : "ok"];
  }
  // Successes and the errors of the linking step are common.
  EXPECT_GT(outcomes["ok"], 100u);
  for (const char* code : {"I18N_REFERENCE_CYCLE", "I18N_REQUIRED_SLOT_MISSING",
                           "I18N_TRANSLATION_REFERENCE_ARGUMENT_ADDED", "I18N_TRANSLATION_VARIABLE_ADDED"}) {
    EXPECT_GT(outcomes[code], 10u) << code;
  }
}

using testing::numbered_name;

// Hostile shapes at size n: reference chains and diamonds of messages and
// attributes, a chain of terms, a chain of exports across packages, fallback chains,
// diamonds and long lists over locales that translate nothing, and a
// translated chain whose last message is missing.
GraphFixture shape(std::string_view kind, size_t n) {
  GraphFixture f;
  std::string source;
  if (kind == "export chain") {
    for (size_t i = 0; i <= n; ++i) {
      f.package(numbered_name("p", i), "en", {numbered_name("m", i)});
      f.catalog(numbered_name("p", i) + ".ftl", numbered_name("p", i), "en",
                numbered_name("m", i) + (i < n ? " = { " + numbered_name("m", i + 1) + " }\n" : " = end\n"));
    }
    return f;
  }
  f.package("app", "en");
  if (kind == "message chain" || kind == "translated chain") {
    // Every message places the Slot $s and references the next.
    for (size_t i = 0; i < n; ++i) {
      source += "# @param {Slot} $s\n" + numbered_name("m", i) + " = { $s }{ " + numbered_name("m", i + 1) + " }\n";
    }
    source += "# @param {Slot} $s\n" + numbered_name("m", n) + " = { $s }\n";
  }
  if (kind == "undeclared variables") {
    source = "m = ";
    for (size_t i = 0; i < n; ++i) source += "{ $" + numbered_name("a", i) + " }";
    source += "\n";
  }
  if (kind == "variable per attribute") {
    source = "m = x\n";
    for (size_t i = 0; i < n; ++i) source += "    " + numbered_name(".a", i) + " = { $" + numbered_name("a", i) + " }\n";
  }
  if (kind == "term chain") {
    // Every message places the first term of a chain of terms.
    for (size_t i = 0; i < n; ++i) {
      source += numbered_name("-t", i) + " = { " + numbered_name("-t", i + 1) + " }\n" + numbered_name("k", i) + " = { -t0 }\n";
    }
    source += numbered_name("-t", n) + " = end\n";
  }
  if (kind == "message diamond") {
    for (size_t i = 0; i < n; ++i) source += numbered_name("m", i) + " = { " + numbered_name("m", i + 1) + " }{ " + numbered_name("m", i + 2) + " }\n";
    source += numbered_name("m", n) + " = a\n" + numbered_name("m", n + 1) + " = b\n";
  }
  if (kind == "attribute chain") {
    source = "m = x\n";
    for (size_t i = 0; i < n; ++i) source += "    .a" + std::to_string(i) + " = { m.a" + std::to_string(i + 1) + " }\n";
    source += "    .a" + std::to_string(n) + " = end\n";
  }
  if (kind.starts_with("fallback")) {
    for (size_t j = 0; j < 50; ++j) source += numbered_name("g", j) + " = hello\n";
    std::vector<std::string> locales;
    for (size_t i = 0; i < n; ++i) locales.push_back("en-x-l" + std::to_string(i));
    for (size_t i = 0; i < n; ++i) {
      std::vector<std::string> list;
      const size_t width = kind == "fallback chain" ? 1 : kind == "fallback diamond" ? 2 : 50;
      for (size_t k = i + 1; k < n && k <= i + width; ++k) list.push_back(locales[k]);
      if (list.size() < width) list.push_back("en");
      f.fallback(locales[i], list);
      // Each locale declared by a catalog of its own, which is empty.
      f.catalog(locales[i] + ".ftl", "app", locales[i], "");
    }
  }
  f.catalog("en.ftl", "app", "en", source);
  if (kind == "translated chain") {
    std::string translation;
    for (size_t i = 0; i < n; ++i) translation += numbered_name("m", i) + " = { $s } fr { " + numbered_name("m", i + 1) + " }\n";
    f.catalog("fr.ftl", "app", "fr", translation);
    f.fallback("fr", {"en"});
  }
  return f;
}

uint64_t linking_work(std::string_view kind, size_t n) {
  GraphCounters work;
  ParseCache cache;
  auto outcome = compile_catalogs(cache, shape(kind, n).request(), nullptr, {.work = &work});
  EXPECT_TRUE(std::holds_alternative<CompileOutcome>(outcome)) << kind << ": " << describe(outcome);
  return work.interface_expansions + work.definitions_examined + work.candidate_steps + work.slot_expansions +
         work.fallback_steps + work.message_reads + work.variable_span_walks;
}

TEST(SettledLinking, HostileShapesDoubleLinearly) {
  for (std::string_view kind : {"message chain", "message diamond", "attribute chain", "export chain",
                                "fallback chain", "fallback diamond", "fallback lists", "translated chain",
                                "undeclared variables", "variable per attribute", "term chain"}) {
    const uint64_t small = linking_work(kind, 200);
    const uint64_t large = linking_work(kind, 400);
    EXPECT_GT(small, 0u) << kind;
    EXPECT_LE(static_cast<double>(large), 2.5 * static_cast<double>(small)) << kind << ": " << small << " then " << large;
  }
}

}  // namespace
}  // namespace zarvo::i18n
