// The verified template formatting without Python around it.
//
// template_formatter_bench [--stages] ROUNDS FILE...
//   Formats each file ROUNDS times with `format_and_verify` and keeps the
//   best round. Prints one JSON line per file: "file", "bytes", "seconds"
//   (best round), "ok", "code" (when refused), "changing_passes" (of the run
//   over the source), "python_layouts" (values laid out by the Python
//   formatter over the three runs), "first_pass_layouts" (those of the first
//   pass alone: one per value and width), "work" (the steps the run over the
//   source counted). With --stages also "stages": the best time of one
//   parse, one plan with content formatting, one without, and one
//   projection of the file (as a verified call projects its source), the
//   pieces a verified call repeats.
//
// template_formatter_bench --stage parse|plan|markup_plan|projection ROUNDS FILE
//   Repeats one of those stages alone ROUNDS times (for a profiler) and
//   prints its best time as {"stage", "seconds"}.
//
// template_formatter_bench --expressions ROUNDS < expressions
//   Standard input holds expressions, each framed as "<bytes>\n<text>". Each
//   is laid out as a template expression (`format_python_expression` at
//   width 88: the wrapper formatted and printed, cut out, and proven to
//   mean the same with the same comments; a canonical line that fits comes
//   back as written). Prints {"count", "seconds" (best round over all of
//   them), "failures", "canonical" (how many are canonical lines),
//   "formatter_road_seconds" (every one parsed and taken through the
//   formatter, as before the canonical-line answer)}.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "python_parser/python_parse.hpp"
#include "template_formatter/content/content_cache.hpp"
#include "template_formatter/content/python_expression.hpp"
#include "template_formatter/format_and_verify.hpp"
#include "template_formatter/format_until_stable.hpp"
#include "template_formatter/projection/project_source.hpp"
#include "template_formatter/source/build_plan.hpp"
#include "template_parser/builder/parse_template.hpp"

#include "best_seconds.hpp"

namespace tf = zarvo::template_formatter;
namespace tp = zarvo::template_parser;

namespace {

std::string read_file(const char* path) {
  std::ifstream file(path, std::ios::binary);
  std::stringstream buffer;
  buffer << file.rdbuf();
  return buffer.str();
}

using zarvo::bench::best_seconds;

std::string stage_times(const std::string& source, int rounds) {
  auto parsed = tp::parse_template(source);
  if (!parsed.ok()) return "null";
  const double parse = best_seconds(rounds, [&] { (void)tp::parse_template(source); });
  const double plan = best_seconds(rounds, [&] { (void)tf::build_format_plan(source, parsed.value()); });
  const double markup = best_seconds(rounds, [&] { (void)tf::build_format_plan(source, parsed.value(), nullptr, false); });
  // As a verified call projects its source: through the plan's parse, with
  // the Python values kept for the output's projection.
  const double projection = best_seconds(rounds, [&] {
    tf::PythonProjections python;
    (void)tf::project_source(source, &parsed.value(), &python, true);
  });
  char line[256];
  std::snprintf(line, sizeof line, "{\"parse\": %.9f, \"plan\": %.9f, \"markup_plan\": %.9f, \"projection\": %.9f}",
                parse, plan, markup, projection);
  return line;
}

int time_stage(std::string_view stage, int rounds, const char* path) {
  const std::string source = read_file(path);
  auto parsed = tp::parse_template(source);
  if (!parsed.ok()) return 1;
  double best = 0;
  if (stage == "parse") {
    best = best_seconds(rounds, [&] { (void)tp::parse_template(source); });
  } else if (stage == "plan") {
    best = best_seconds(rounds, [&] { (void)tf::build_format_plan(source, parsed.value()); });
  } else if (stage == "markup_plan") {
    best = best_seconds(rounds, [&] { (void)tf::build_format_plan(source, parsed.value(), nullptr, false); });
  } else if (stage == "projection") {
    best = best_seconds(rounds, [&] { (void)tf::project_source(source, &parsed.value()); });
  } else {
    std::fprintf(stderr, "unknown stage\n");
    return 2;
  }
  std::printf("{\"stage\": \"%.*s\", \"seconds\": %.9f}\n", static_cast<int>(stage.size()), stage.data(), best);
  return 0;
}

uint64_t first_pass_layouts(const std::string& source) {
  auto parsed = tp::parse_template(source);
  if (!parsed.ok()) return 0;
  tf::ContentCache content;
  (void)tf::build_format_plan(source, parsed.value(), nullptr, true, &content);
  return content.computed();
}

int time_files(bool stages, int rounds, int count, char** paths) {
  for (int i = 0; i < count; ++i) {
    const std::string source = read_file(paths[i]);
    bool ok = true;
    std::string code;
    tf::VerifyCounts counts;
    const double best = best_seconds(rounds, [&] {
      auto result = tf::format_and_verify(source, {}, &counts);
      ok = result.ok();
      if (!ok) code = std::string(tf::format_error_code(result.error().kind));
    });
    tf::WorkCounter work;
    tf::RunOptions options;
    options.work = &work;
    (void)tf::format_until_stable(source, options);
    std::printf("{\"file\": \"%s\", \"bytes\": %zu, \"seconds\": %.9f, \"ok\": %s, \"code\": \"%s\", "
                "\"changing_passes\": %llu, \"python_layouts\": %llu, \"first_pass_layouts\": %llu, \"work\": %llu, "
                "\"stages\": %s}\n",
                paths[i], source.size(), best, ok ? "true" : "false", code.c_str(),
                static_cast<unsigned long long>(counts.changing_passes),
                static_cast<unsigned long long>(counts.python_layouts),
                static_cast<unsigned long long>(first_pass_layouts(source)),
                static_cast<unsigned long long>(work.steps), stages ? stage_times(source, rounds).c_str() : "null");
  }
  return 0;
}

int time_expressions(int rounds) {
  const std::string input((std::istreambuf_iterator<char>(std::cin)), std::istreambuf_iterator<char>());
  std::vector<std::string> expressions;
  size_t at = 0;
  while (at < input.size()) {
    const size_t line_end = input.find('\n', at);
    if (line_end == std::string::npos) break;
    const size_t size = std::strtoull(input.c_str() + at, nullptr, 10);
    expressions.push_back(input.substr(line_end + 1, size));
    at = line_end + 1 + size;
  }
  size_t failures = 0;
  const double best = best_seconds(rounds, [&] {
    failures = 0;
    for (const std::string& expression : expressions) {
      failures += !tf::format_python_expression(expression, 88, "\n").ok();
    }
  });
  // The same expressions, every one through the formatter (no answer as
  // written for a canonical line), and how many are canonical lines.
  size_t canonical = 0;
  for (const std::string& expression : expressions) {
    auto parsed = vesk::python_parser::parse_python_expression(expression);
    const size_t first = expression.find_first_not_of(" \t\f\r\n");
    const size_t size = first == std::string::npos ? 0 : expression.find_last_not_of(" \t\f\r\n") + 1 - first;
    canonical += parsed.ok() && size + 3 <= 88 && tf::is_canonical_line(expression, parsed.value().tokens, false);
  }
  const double road = best_seconds(rounds, [&] {
    for (const std::string& expression : expressions) {
      auto parsed = vesk::python_parser::parse_python_expression(expression);
      if (!parsed.ok() || tf::has_format_pragma(expression, parsed.value().tokens)) continue;
      (void)tf::format_expression_through_formatter(expression, parsed.value(), 88, "\n");
    }
  });
  std::printf("{\"count\": %zu, \"seconds\": %.9f, \"failures\": %zu, \"canonical\": %zu, "
              "\"formatter_road_seconds\": %.9f}\n",
              expressions.size(), best, failures, canonical, road);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  int first = 1;
  const std::string_view mode = argc > 1 ? argv[1] : "";
  const bool expressions = mode == "--expressions";
  const bool stages = mode == "--stages";
  if (mode == "--stage") {
    if (argc != 5) return 2;
    return time_stage(argv[2], std::max(1, std::atoi(argv[3])), argv[4]);
  }
  if (expressions || stages) ++first;
  if (argc < first + (expressions ? 1 : 2)) {
    std::fprintf(stderr, "usage: template_formatter_bench [--stages] ROUNDS FILE... | --stage NAME ROUNDS FILE | --expressions ROUNDS\n");
    return 2;
  }
  const int rounds = std::max(1, std::atoi(argv[first]));
  if (expressions) return time_expressions(rounds);
  return time_files(stages, rounds, argc - first - 1, argv + first + 1);
}
