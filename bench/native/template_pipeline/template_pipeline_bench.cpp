// Time of the native template pipeline on a page, without Python.
//
// `template_pipeline_bench MODE FILE COPIES REPEAT` reads the file, repeats
// its text COPIES times and runs MODE REPEAT times, printing one JSON line
// with the best seconds of one run. MODE is `parse` (`parse_template`, the
// tree freed after each run), `parse-free` (the same, with the best parse
// and the best free of the tree timed apart: a tree too large for the cache
// is freed cold), `compile` (`compile_template` of one parsed tree),
// `compile-cold` (the same, with the caches flushed before each run) or
// `clone` (a deep copy of that tree) or `held` (no timing: the bytes the
// allocator holds for one parsed tree, per byte of template). Meant for profilers: the
// work is the one the Python functions do, minus the argument conversion.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <malloc.h>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "template_parser/builder/parse_template.hpp"
#include "best_seconds.hpp"
#include "template_parser/compiler/compile_template.hpp"

namespace {

using zarvo::bench::best_seconds;

namespace tp = zarvo::template_parser;

}  // namespace

int main(int argc, char** argv) {
  if (argc != 5) {
    std::fprintf(stderr, "usage: template_pipeline_bench parse|parse-free|compile|compile-cold|clone|held FILE COPIES REPEAT\n");
    return 2;
  }
  const std::string_view mode = argv[1];
  std::ifstream file(argv[2], std::ios::binary);
  if (!file) return 1;
  const std::string page{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
  std::string text;
  for (int i = std::atoi(argv[3]); i > 0; --i) text += page;
  const int repeat = std::atoi(argv[4]);
  size_t output = 0;
  double seconds = 0;
  if (mode == "parse-free") {
    double parse_seconds = 1e300;
    double free_seconds = 1e300;
    for (int i = 0; i < repeat; ++i) {
      const auto start = std::chrono::steady_clock::now();
      auto parsed = tp::parse_template(text);
      const auto parsed_at = std::chrono::steady_clock::now();
      if (!parsed.ok()) return 1;
      { const tp::Template tree = parsed.take(); }
      const auto freed_at = std::chrono::steady_clock::now();
      parse_seconds = std::min(parse_seconds, std::chrono::duration<double>(parsed_at - start).count());
      free_seconds = std::min(free_seconds, std::chrono::duration<double>(freed_at - parsed_at).count());
    }
    std::printf("{\"mode\": \"parse-free\", \"bytes\": %zu, \"parse_seconds\": %.9f, \"free_seconds\": %.9f}\n",
                text.size(), parse_seconds, free_seconds);
    return 0;
  }
  if (mode == "held") {
    const auto in_use = [] {
      const struct mallinfo2 info = mallinfo2();
      return info.uordblks + info.hblkhd;
    };
    // One parse first, so that what the first call sets up once (tables,
    // caches) is not counted as the tree's.
    { auto warm = tp::parse_template(page); }
    const size_t before = in_use();
    auto parsed = tp::parse_template(text);
    if (!parsed.ok()) return 1;
    const size_t held = in_use() - before;
    std::printf("{\"mode\": \"held\", \"bytes\": %zu, \"held\": %zu, \"per_byte\": %.2f}\n", text.size(), held,
                static_cast<double>(held) / static_cast<double>(text.size()));
    return 0;
  }
  if (mode == "parse") {
    seconds = best_seconds(repeat, [&] { output += tp::parse_template(text).ok(); });
  } else {
    auto parsed = tp::parse_template(text);
    if (!parsed.ok()) return 1;
    const tp::Template tree = parsed.take();
    if (mode == "clone") {
      seconds = best_seconds(repeat, [&] { output += tp::clone_template(tree).elements.size(); });
    } else if (mode == "compile") {
      seconds = best_seconds(repeat, [&] {
        auto source = tp::compile_template(tree);
        output += source.ok() ? source.value().size() : 0;
      });
    } else if (mode == "compile-cold") {
      // Reading 64 MB before each run leaves nothing of the tree or the
      // output's storage in the caches: the state a template too large
      // for them is always compiled in.
      std::vector<char> flush(size_t{64} << 20, 1);
      size_t read = 0;
      seconds = 1e300;
      for (int i = 0; i < repeat; ++i) {
        for (size_t at = 0; at < flush.size(); at += 64) read += flush[at];
        const auto start = std::chrono::steady_clock::now();
        auto source = tp::compile_template(tree);
        seconds = std::min(seconds, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        output += source.ok() ? source.value().size() : 0;
      }
      output += read == 0;
    } else {
      return 2;
    }
  }
  std::printf("{\"mode\": \"%s\", \"bytes\": %zu, \"seconds\": %.9f, \"check\": %zu}\n", argv[1], text.size(),
              seconds, output);
  return 0;
}
