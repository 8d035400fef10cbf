// The verified template formatting on files, without Python around it.
//
// Usage: template_formatter_bench [--stages] ROUNDS FILE...
//
// Each file is formatted ROUNDS times with `format_and_verify`; the best
// round is kept. Prints one JSON line per file: {"file", "bytes",
// "seconds" (best round), "ok", "code" (when refused), "changing_passes"
// (of the run over the source), "work" (the steps that run counted)}.
// With --stages each line also holds "stages": the best time of one parse,
// one plan with content formatting, one without, and one projection of the
// file, the pieces a verified call repeats.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>

#include "template_formatter/format_and_verify.hpp"
#include "template_formatter/format_until_stable.hpp"
#include "template_formatter/projection/project_source.hpp"
#include "template_formatter/source/build_plan.hpp"
#include "template_parser/builder/parse_template.hpp"

namespace tf = zarvo::template_formatter;

namespace {

std::string read_file(const char* path) {
  std::ifstream file(path, std::ios::binary);
  std::stringstream buffer;
  buffer << file.rdbuf();
  return buffer.str();
}

template <typename Function>
double best_seconds(int rounds, Function&& function) {
  double best = 1e30;
  for (int round = 0; round < rounds; ++round) {
    const auto start = std::chrono::steady_clock::now();
    function();
    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
    best = std::min(best, elapsed.count());
  }
  return best;
}

std::string stage_times(const std::string& source, int rounds) {
  auto parsed = zarvo::template_parser::parse_template(source);
  if (!parsed.ok()) return "null";
  const double parse = best_seconds(rounds, [&] { (void)zarvo::template_parser::parse_template(source); });
  const double plan = best_seconds(rounds, [&] { (void)tf::build_format_plan(source, parsed.value()); });
  const double markup =
      best_seconds(rounds, [&] { (void)tf::build_format_plan(source, parsed.value(), nullptr, false); });
  const double projection = best_seconds(rounds, [&] { (void)tf::project_source(source); });
  char line[256];
  std::snprintf(line, sizeof line, "{\"parse\": %.9f, \"plan\": %.9f, \"markup_plan\": %.9f, \"projection\": %.9f}",
                parse, plan, markup, projection);
  return line;
}

}  // namespace

int main(int argc, char** argv) {
  int first = 1;
  const bool stages = argc > 1 && std::string_view(argv[1]) == "--stages";
  if (stages) ++first;
  if (argc < first + 2) {
    std::fprintf(stderr, "usage: template_formatter_bench [--stages] ROUNDS FILE...\n");
    return 2;
  }
  const int rounds = std::max(1, std::atoi(argv[first]));
  for (int i = first + 1; i < argc; ++i) {
    const std::string source = read_file(argv[i]);
    double best = 1e30;
    bool ok = true;
    std::string code;
    for (int round = 0; round < rounds; ++round) {
      const auto start = std::chrono::steady_clock::now();
      auto result = tf::format_and_verify(source);
      const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
      best = std::min(best, elapsed.count());
      ok = result.ok();
      if (!ok) code = std::string(tf::format_error_code(result.error().kind));
    }
    tf::WorkCounter work;
    uint64_t changing = 0;
    tf::RunOptions options;
    options.work = &work;
    options.changing_passes = &changing;
    (void)tf::format_until_stable(source, options);
    std::printf("{\"file\": \"%s\", \"bytes\": %zu, \"seconds\": %.9f, \"ok\": %s, \"code\": \"%s\", "
                "\"changing_passes\": %llu, \"work\": %llu, \"stages\": %s}\n",
                argv[i], source.size(), best, ok ? "true" : "false", code.c_str(),
                static_cast<unsigned long long>(changing), static_cast<unsigned long long>(work.steps),
                stages ? stage_times(source, rounds).c_str() : "null");
  }
  return 0;
}
