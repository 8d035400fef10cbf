// browser_analysis_bench: where analyze_browser_source spends its time.
//
// Reads records from stdin, each a header line "MODE LENGTH" (MODE:
// expression or statement) and LENGTH bytes of input, and prints as JSON
// the best of five rounds, in seconds over all records, of the grammar's
// parse alone (the wrapped text through tree-sitter, tree freed, nothing
// copied), of the parse and the copy into our tree, and of the whole
// analysis. The difference is our own work: the tree copy, the identifier
// table, the static-semantics pass, the scope analysis and the result.
// Every parse runs on one parser, reset between uses, as the Python binding
// does.
#include <algorithm>
#include <chrono>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "template_parser/browser/browser_source.hpp"
#include "template_parser/browser/tree_sitter_adapter.hpp"

namespace browser = zarvo::template_parser::browser;

int main() {
  std::vector<std::pair<browser::BrowserMode, std::string>> records;
  std::string header;
  while (std::getline(std::cin, header)) {
    std::istringstream fields(header);
    std::string mode;
    size_t length = 0;
    if (!(fields >> mode >> length)) {
      std::cerr << "browser_analysis_bench: bad record header\n";
      return 2;
    }
    std::string text(length, '\0');
    std::cin.read(text.data(), static_cast<std::streamsize>(length));
    if (const auto parsed = browser::browser_mode_from_text(mode)) {
      records.emplace_back(*parsed, std::move(text));
    }
  }
  std::vector<std::string> wrapped;
  for (const auto& [mode, input] : records) {
    wrapped.push_back(std::string(browser::browser_prefix(mode)) + input + std::string(browser::browser_suffix(mode)));
  }
  browser::JavascriptParser parser;
  using Clock = std::chrono::steady_clock;
  double parse_best = 1e9;
  double copy_best = 1e9;
  double total_best = 1e9;
  size_t accepted = 0;
  for (int round = 0; round < 5; ++round) {
    auto begin = Clock::now();
    for (const auto& source : wrapped) {
      browser::grammar_accepts(parser, source);
    }
    parse_best = std::min(parse_best, std::chrono::duration<double>(Clock::now() - begin).count());
    begin = Clock::now();
    for (const auto& source : wrapped) {
      browser::parse_javascript(parser, source);
    }
    copy_best = std::min(copy_best, std::chrono::duration<double>(Clock::now() - begin).count());
    accepted = 0;
    begin = Clock::now();
    for (const auto& [mode, input] : records) {
      accepted += browser::analyze_browser_source(input, mode, parser).ok ? 1 : 0;
    }
    total_best = std::min(total_best, std::chrono::duration<double>(Clock::now() - begin).count());
  }
  std::cout << "{\"records\": " << records.size() << ", \"accepted\": " << accepted
            << ", \"parse_seconds\": " << parse_best << ", \"parse_and_copy_seconds\": " << copy_best
            << ", \"total_seconds\": " << total_best << "}\n";
  return 0;
}
