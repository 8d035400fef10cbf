// tplfmt FILE      prints the formatted text, or the error (kind, code,
//                  range, message) and exits 1.
// tplfmt --plan FILE  prints the plan of the file's first pass.
// tplfmt --passes FILE...  prints, per file, the passes that changed its
//                  text.
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "plan_text.hpp"
#include "template_formatter/format_until_stable.hpp"
#include "template_formatter/source/build_plan.hpp"
#include "template_parser/builder/parse_template.hpp"

namespace tf = zarvo::template_formatter;

// Runs the template formatter from the command line in one of three modes. The argument loop only
// records choices, except that a help flag prints its text and returns at once. The modes are then
// tried in a fixed order, so --passes wins over --plan, and plain formatting is what remains. In
// the single-file modes, formatter errors go to standard output with status 1.
int main(int argc, char** argv) {
  bool plan = false;
  bool passes = false;
  std::string path;
  std::vector<std::string> paths;
  for (int i = 1; i < argc; ++i) {
    const std::string argument = argv[i];
    if (argument == "--help" || argument == "-h") {
      std::cout << "usage: tplfmt [--plan] FILE\n\n"
                   "Prints the template formatter's output for FILE, or its error's kind, code,\n"
                   "byte range and message.\n\n"
                   "options:\n"
                   "  --plan      print the first pass's plan instead: tag layouts, line breaks,\n"
                   "              protected ranges, embedded regions, verbatim bodies and each\n"
                   "              comment's placement\n"
                   "  -h, --help  this text\n\n"
                   "exit status: 0 formatted, 1 refused, 2 a usage error or an unreadable file\n";
      return 0;
    }
    if (argument == "--plan") {
      plan = true;
    } else if (argument == "--passes") {
      passes = true;
    } else {
      // The single-file modes use the last path given, while --passes walks the whole list: for "a
      // b", path ends as b and paths holds both.
      path = argument;
      paths.push_back(argument);
    }
  }
  if (passes) {
    for (const std::string& each : paths) {
      std::ifstream input(each, std::ios::binary);
      std::stringstream text;
      text << input.rdbuf();
      // The options carry a pointer to this counter, so it must outlive the call; declaring it
      // inside the loop starts each file from zero.
      uint64_t changing = 0;
      tf::RunOptions options;
      options.changing_passes = &changing;
      auto result = tf::format_until_stable(text.str(), options);
      std::cout << each << "\t" << (result.ok() ? "ok" : "error") << "\t" << changing << "\n";
    }
    return 0;
  }
  if (path.empty()) {
    std::cerr << "usage: tplfmt [--plan] FILE\n";
    return 2;
  }
  // Binary mode keeps carriage returns on platforms that translate line ends, so byte offsets in
  // plans and errors match the file.
  std::ifstream file(path, std::ios::binary);
  if (!file) {
    std::cerr << "tplfmt: cannot read " << path << "\n";
    return 2;
  }
  std::stringstream buffer;
  buffer << file.rdbuf();
  const std::string source = buffer.str();
  if (plan) {
    auto parsed = zarvo::template_parser::parse_template(source);
    if (!parsed.ok()) {
      std::cout << tf::error_text(tf::syntax_error_from_parse(parsed.error())) << "\n";
      return 1;
    }
    auto built = tf::build_format_plan(source, parsed.value());
    if (!built.ok()) {
      std::cout << tf::error_text(built.error()) << "\n";
      return 1;
    }
    std::cout << tf::plan_text(source, built.value());
    return 0;
  }
  auto result = tf::format_until_stable(source);
  if (!result.ok()) {
    std::cout << tf::error_text(result.error()) << "\n";
    return 1;
  }
  // No newline is appended, so the output ends just where the formatted text does.
  std::cout << result.value().text;
  return 0;
}
