// pyfmt: formats Python files with the Python formatter, for contributors
// and the tests.
//
//   pyfmt [OPTIONS] FILE...    formats each UTF-8 file; the outputs go to
//                              standard output one after another, or with
//                              -o DIR to DIR/<the input's file name>.
//   pyfmt [OPTIONS] --batch    reads framed sources from standard input and
//                              writes framed results (the wrapper
//                              tests/python_oracle/pyfmt.py uses it to
//                              transcode other encodings): see pyfmt_run.hpp.
//
// `--check` checks every output (it parses again, means the same and
// formats to itself: see pyfmt_run.hpp); `--stage-times` prints the time of
// each stage, summed over all files, to standard error at the end.
//
// Options name the formatter's options in kebab case (see usage()). A file
// whose name ends in .pyi is formatted as a stub. `--placement` prints, for
// each comment, its position, line position, context and the node and
// side placement chose, instead of the formatted text.
//
// Exit status: 0 success, 1 a parse error, 2 a formatting error, 3 an
// internal failure, 5 a failed check (the highest over all files), 4 a
// usage error.
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "pyfmt_run.hpp"

namespace {

void usage() {
  std::cerr << "usage: pyfmt [--line-width N] [--indent-width N] [--quote-style single|double|preserve]\n"
               "             [--magic-trailing-comma respect|ignore] [--target-version 3.X] [--preview]\n"
               "             [--source-type python|stub|notebook] [--line-ending lf|crlf|cr]\n"
               "             [--indent-style space|tab] [--docstring-code] [--docstring-code-line-width N|dynamic]\n"
               "             [--nested-string-quote-style alternating|preferred] [--source-map-generation]\n"
               "             [--placement] [--check] [--stage-times] [-o DIR] (FILE... | --batch)\n";
}

std::string read_file(const std::string& path, bool& ok) {
  std::ifstream file(path, std::ios::binary);
  ok = static_cast<bool>(file);
  std::ostringstream buffer;
  buffer << file.rdbuf();
  return buffer.str();
}

}  // namespace

int main(int argc, char** argv) {
  pyfmt::RunSettings settings;
  pyfmt::StageTimes times;
  bool stage_times = false;
  std::vector<std::string> files;
  std::string output_dir;
  bool batch = false;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    const char* value = i + 1 < argc ? argv[i + 1] : nullptr;
    if (arg == "--batch") {
      batch = true;
    } else if (arg == "--stage-times") {
      stage_times = true;
      settings.times = &times;
    } else if (arg == "-o") {
      if (value == nullptr) return usage(), 4;
      output_dir = value;
      ++i;
    } else if (arg.starts_with("-") && arg != "-") {
      const int used = pyfmt::parse_option(settings, arg, value);
      if (used < 0) {
        std::cerr << "pyfmt: bad option " << arg << (value != nullptr ? std::string(" ") + value : "") << "\n";
        return usage(), 4;
      }
      i += used;
    } else {
      files.push_back(arg);
    }
  }
  if (batch) {
    const int status = pyfmt::run_batch(settings, std::cin, std::cout);
    if (stage_times) std::cerr << times.to_string();
    return status;
  }
  if (files.empty()) return usage(), 4;

  int status = 0;
  for (const std::string& path : files) {
    bool ok = false;
    const std::string text = read_file(path, ok);
    if (!ok) {
      std::cerr << "pyfmt: cannot read " << path << "\n";
      status = std::max(status, 4);
      continue;
    }
    const pyfmt::FileResult result = pyfmt::format_file(settings, path, text);
    std::cerr << result.messages;
    status = std::max(status, result.status);
    if (result.status != 0) continue;
    if (output_dir.empty()) {
      std::fwrite(result.output.data(), 1, result.output.size(), stdout);
      continue;
    }
    const std::filesystem::path target = std::filesystem::path(output_dir) / std::filesystem::path(path).filename();
    std::ofstream out(target, std::ios::binary);
    out << result.output;
    if (!out) {
      std::cerr << "pyfmt: cannot write " << target.string() << "\n";
      status = std::max(status, 4);
    }
  }
  if (stage_times) std::cerr << times.to_string();
  return status;
}
