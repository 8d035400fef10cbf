// Throughput of TemplateGrammar::parse.
//
// `template_grammar_bench page FILE REPEAT` parses the file (a template
// page) REPEAT times from the start rule `template` and prints one JSON line:
// bytes, the best seconds of one parse, the pairs of the tree, whether it
// parsed, and the best seconds of the line and column of every pair start.
//
// `template_grammar_bench families` builds each input family that a
// scan-per-attempt matcher takes quadratic time on (many `<c-raw>` or
// `<script>` start tags without an end tag, many `<!--` closed only by a
// later ">", an expression of escaped quotes), and the inputs whose pair
// list must not grow with them (one long expression, white space before a
// tag's close), at about 100 KB, 1 MB and 10 MB, parses each once (best of
// three below 10 MB) and prints one JSON line per family and size with the
// pairs of the tree.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "best_seconds.hpp"
#include "template_parser/grammar/template_grammar.hpp"

namespace {

using zarvo::bench::best_seconds;

using zarvo::template_parser::TemplateGrammar;
using zarvo::template_parser::TemplateRule;

int run_page(const char* path, int repeat) {
  std::ifstream file(path, std::ios::binary);
  if (!file) return 1;
  const std::string text{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
  bool ok = false;
  size_t pairs = 0;
  const double seconds = best_seconds(repeat, [&] {
    const auto result = TemplateGrammar::parse(TemplateRule::template_, text);
    ok = result.ok();
    pairs = ok ? result.value().entries().size() : 0;
  });
  const auto result = TemplateGrammar::parse(TemplateRule::template_, text);
  uint64_t sum = 0;
  const double line_seconds = best_seconds(repeat, [&] {
    if (!result.ok()) return;
    const zarvo::template_parser::LineColumnIndex index(text);
    for (const auto& entry : result.value().entries()) {
      sum += index.line_column(entry.start).column;
    }
  });
  std::printf("{\"bytes\": %zu, \"seconds\": %.6f, \"pairs\": %zu, \"ok\": %s, \"line_column_seconds\": %.6f, "
              "\"checksum\": %llu}\n",
              text.size(), seconds, pairs, ok ? "true" : "false", line_seconds,
              static_cast<unsigned long long>(sum % 1000));
  return 0;
}

struct Family {
  const char* name;
  const char* prefix;
  const char* unit;
  const char* suffix;
};

int run_families() {
  const Family families[] = {
      {"c-raw start tags without an end tag", "", "<c-raw>a ", ""},
      {"script start tags without an end tag", "", "<script>a ", ""},
      {"style start tags without an end tag", "", "<style>{# c #}b ", ""},
      {"<!-- closed only by a later >", "", "<!-- a >", ""},
      {"escaped double quotes in an expression", "{{ \"", "\\\"", " }}"},
      {"escaped single quotes in an expression", "{{ '", "\\'", " }}"},
      {"one long expression", "{{ ", "a[1] + b.c(d, 'e') * ", "f }}"},
      {"white space before a tag's close", "<div", " \n\t", ">"},
  };
  for (const Family& family : families) {
    for (size_t target : {size_t{100} << 10, size_t{1} << 20, size_t{10} << 20}) {
      std::string text = family.prefix;
      const std::string unit = family.unit;
      while (text.size() + unit.size() <= target) text += unit;
      text += family.suffix;
      size_t pairs = 0;
      const double seconds = best_seconds(target < (size_t{10} << 20) ? 3 : 1, [&] {
        const auto result = TemplateGrammar::parse(TemplateRule::template_, text);
        if (result.ok() && result.value().entries().empty()) std::abort();
        pairs = result.ok() ? result.value().entries().size() : 0;
      });
      std::printf("{\"family\": \"%s\", \"bytes\": %zu, \"seconds\": %.6f, \"pairs\": %zu}\n", family.name,
                  text.size(), seconds, pairs);
    }
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string mode = argc > 1 ? argv[1] : "";
  if (mode == "page" && argc > 2) return run_page(argv[2], argc > 3 ? std::max(1, std::atoi(argv[3])) : 5);
  if (mode == "families") return run_families();
  std::fprintf(stderr, "usage: template_grammar_bench page FILE [REPEAT] | families\n");
  return 2;
}
