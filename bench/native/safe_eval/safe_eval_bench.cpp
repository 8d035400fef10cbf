// Time of small expressions through the Python parser and the sandbox
// rewriter, without Python.
//
// `safe_eval_bench MODE FILE REPEAT` reads FILE as expression texts
// separated by NUL bytes (a template's `{{ }}` values and attribute
// expressions, say) and runs MODE over all of them REPEAT times, printing
// one JSON line with the best seconds of one pass and the time per
// expression. MODE is `parse` (`parse_python_expression` of the text in the
// rewriter's wrapper), `check` (`check_safe_expression`, what the template
// builder calls) or `rewrite` (`safe_eval_source`, what the `safe_eval`
// binding calls). Meant for profilers and for before/after figures of the
// fixed cost of one small parse.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "best_seconds.hpp"
#include "python_parser/python_parse.hpp"
#include "python_safe_eval/safe_eval.hpp"

namespace {

using zarvo::bench::best_seconds;
namespace safe = zarvo::python_safe_eval;

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: safe_eval_bench parse|check|rewrite FILE REPEAT\n");
    return 2;
  }
  const std::string_view mode = argv[1];
  std::ifstream file(argv[2], std::ios::binary);
  if (!file) return 1;
  const std::string all{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
  std::vector<std::string> texts;
  for (size_t start = 0; start <= all.size();) {
    size_t end = all.find('\0', start);
    if (end == std::string::npos) end = all.size();
    texts.emplace_back(all.substr(start, end - start));
    start = end + 1;
  }
  std::vector<std::string> wrapped;
  for (const std::string& text : texts) wrapped.push_back("(\n" + text + "\n)");
  const int repeat = std::atoi(argv[3]);
  size_t check = 0;
  double seconds = 0;
  if (mode == "parse") {
    seconds = best_seconds(repeat, [&] {
      for (const std::string& text : wrapped) check += vesk::python_parser::parse_python_expression(text).ok();
    });
  } else if (mode == "check") {
    seconds = best_seconds(repeat, [&] {
      for (const std::string& text : texts) check += safe::check_safe_expression(text).ok();
    });
  } else if (mode == "rewrite") {
    seconds = best_seconds(repeat, [&] {
      for (const std::string& text : texts) {
        auto source = safe::safe_eval_source(text);
        check += source.ok() ? source.value().size() : 0;
      }
    });
  } else {
    return 2;
  }
  std::printf("{\"mode\": \"%s\", \"expressions\": %zu, \"seconds\": %.9f, \"us_each\": %.3f, \"check\": %zu}\n",
              argv[1], texts.size(), seconds, seconds / static_cast<double>(texts.size()) * 1e6, check);
  return 0;
}
