// Parse throughput of the Python parser over a list of files.
//
// Reads the file paths from standard input (one per line), loads them all,
// then parses every file in module mode `repeat` times and prints one JSON
// line: files, bytes, lines, the best total seconds of one pass over all
// files, and how many files recorded a syntax error. Loading is outside the
// timing, so the figure is the parser's alone (lexing included).
//
// Where the time goes: the same files are also lexed alone (`lex_source`,
// every token with trivia into a token list, as the parser's token source
// records them) and timed the same way; "lex_seconds" is that best pass,
// so the lexer's share of a parse is lex_seconds / seconds and the rest is
// the parser proper (tree building, recovery bookkeeping, decoding of
// literals and the copy of the source into the tree's arena). A second
// argument `parse` or `lex` runs only that half (for a profiler).
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <vector>

#include "python_parser/lexer.hpp"
#include "python_parser/python_parse.hpp"

int main(int argc, char** argv) {
  const int repeat = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
  const std::string only = argc > 2 ? argv[2] : "";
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
  for (int pass = 0; pass < (only == "lex" ? 0 : repeat); ++pass) {
    failures = 0;
    const auto start = std::chrono::steady_clock::now();
    for (const std::string& source : sources) {
      const auto result = vesk::python_parser::parse_python_source(source, options);
      failures += result.ok() ? 0 : 1;
    }
    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
    best = std::min(best, elapsed.count());
  }
  double best_lex = 1e300;
  size_t tokens = 0;
  for (int pass = 0; pass < (only == "parse" ? 0 : repeat); ++pass) {
    tokens = 0;
    const auto start = std::chrono::steady_clock::now();
    for (const std::string& source : sources) {
      tokens += vesk::python_parser::lex_source(source, Mode::Module).tokens.size();
    }
    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
    best_lex = std::min(best_lex, elapsed.count());
  }
  std::printf(
      "{\"files\": %zu, \"bytes\": %zu, \"lines\": %zu, \"seconds\": %.6f, \"failures\": %zu, "
      "\"lex_seconds\": %.6f, \"tokens\": %zu}\n",
      sources.size(), bytes, lines, only == "lex" ? 0.0 : best, failures, only == "parse" ? 0.0 : best_lex, tokens);
  return 0;
}
