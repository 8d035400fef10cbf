// Parse throughput of the Python parser over a list of files.
//
// Reads the file paths from standard input (one per line), loads them all,
// then parses every file in module mode `repeat` times and prints one JSON
// line: files, bytes, lines, the best total seconds of one pass over all
// files, and how many files recorded a syntax error. Loading is outside the
// timing, so the figure is the parser's alone (lexing included).
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <vector>

#include "python_parser/python_parse.hpp"

int main(int argc, char** argv) {
  const int repeat = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
  std::vector<std::string> sources;
  size_t bytes = 0;
  size_t lines = 0;
  for (std::string path; std::getline(std::cin, path);) {
    std::ifstream file(path, std::ios::binary);
    if (!file) {
      continue;
    }
    sources.emplace_back(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    bytes += sources.back().size();
    lines += static_cast<size_t>(std::count(sources.back().begin(), sources.back().end(), '\n'));
  }
  using vesk::python_parser::Mode;
  const auto options = vesk::python_parser::ParseOptions::make(Mode::Module);
  double best = 1e300;
  size_t failures = 0;
  for (int pass = 0; pass < repeat; ++pass) {
    failures = 0;
    const auto start = std::chrono::steady_clock::now();
    for (const std::string& source : sources) {
      const auto result = vesk::python_parser::parse_python_source(source, options);
      failures += result.ok() ? 0 : 1;
    }
    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
    best = std::min(best, elapsed.count());
  }
  std::printf("{\"files\": %zu, \"bytes\": %zu, \"lines\": %zu, \"seconds\": %.6f, \"failures\": %zu}\n",
              sources.size(), bytes, lines, best, failures);
  return 0;
}
