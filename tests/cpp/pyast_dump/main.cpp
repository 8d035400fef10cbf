// pyast-dump: parses Python source and prints our tree as typed JSON.
//
//   pyast-dump [--module] [FILE]     one source (FILE or stdin); expression
//                                    mode unless --module. Prints the tree;
//                                    prints each error with its byte range
//                                    on stderr and exits 1 when any.
//   pyast-dump --batch [--module]    reads sources separated by NUL bytes on
//                                    stdin and prints one JSON line each:
//                                    {"tree": ..., "errors": [...],
//                                    "notes": [version note kinds]}.
#include <cstdio>
#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>
#include <string>

#include "json_dump.hpp"
#include "python_parser/python_parse.hpp"

namespace pp = vesk::python_parser;

namespace {

std::string read_all(std::istream& in) {
  std::ostringstream buffer;
  buffer << in.rdbuf();
  return buffer.str();
}

}  // namespace

int main(int argc, char** argv) {
  bool module = false;
  bool batch = false;
  std::string path;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--module") {
      module = true;
    } else if (arg == "--batch") {
      batch = true;
    } else if (arg == "--expression") {
      module = false;
    } else {
      path = arg;
    }
  }
  const pp::ParseOptions options = module ? pp::kModuleOptions : pp::kExpressionOptions;
  std::string input;
  if (path.empty() || path == "-") {
    input = read_all(std::cin);
  } else {
    std::ifstream file(path, std::ios::binary);
    if (!file) {
      std::cerr << "pyast-dump: cannot read " << path << "\n";
      return 2;
    }
    input = read_all(file);
  }
  try {
    if (batch) {
      size_t start = 0;
      std::string out;
      while (start <= input.size()) {
        size_t end = input.find('\0', start);
        if (end == std::string::npos) end = input.size();
        if (end == input.size() && start == end && start != 0) break;
        const pp::ParsedPython parsed = pp::parse_python_unchecked(std::string_view(input).substr(start, end - start), options);
        out.clear();
        out += "{\"tree\":";
        pyast_dump::write_module(out, parsed.syntax);
        out += ",\"errors\":";
        pyast_dump::write_errors(out, parsed.errors);
        out += ",\"notes\":[";
        for (size_t i = 0; i < parsed.version_notes.size(); ++i) {
          if (i > 0) out += ',';
          out += std::to_string(parsed.version_notes[i].kind);
        }
        out += "]}\n";
        std::fwrite(out.data(), 1, out.size(), stdout);
        start = end + 1;
      }
      return 0;
    }
    const pp::ParsedPython parsed = pp::parse_python_unchecked(input, options);
    std::string out;
    pyast_dump::write_module(out, parsed.syntax);
    out += '\n';
    std::fwrite(out.data(), 1, out.size(), stdout);
    for (const pp::PythonParseError& error : parsed.errors) std::cerr << "error: " << error.display() << "\n";
    return parsed.errors.empty() ? 0 : 1;
  } catch (const std::exception& failure) {
    std::cerr << "pyast-dump: internal failure: " << failure.what() << "\n";
    return 3;
  }
}
