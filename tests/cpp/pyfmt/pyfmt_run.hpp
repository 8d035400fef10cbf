// The work of the pyfmt tool: option parsing, formatting one file, the
// placement listing and the batch protocol.
//
// With `check`, each output is checked: it must parse again (with the same
// mode and target), have the same module comparison form as the input
// (python_ast/comparable_module.hpp; docstrings compared loosely under
// `docstring_code`, whose examples change their text) and format to itself
// in a second pass; a failed check is status 5 with a message that points
// at the first difference.
//
// Batch protocol (used by tests/python_oracle/pyfmt.py): each request is a
// header line "<name bytes> <text bytes> <source type>\n" followed by the
// name and the UTF-8 text; the source type is python, stub, notebook, or
// "-" for the command line's choice (a .pyi name means stub). Each answer
// is "<status> <output bytes> <message bytes>\n", the output, the
// messages. Requests are answered in order until standard input ends.
#pragma once

#include <chrono>
#include <istream>
#include <ostream>
#include <string>
#include <string_view>

#include "python_formatter/options.hpp"
#include "python_parser/parse_options.hpp"

namespace pyfmt {

// Seconds spent in each stage, summed over the files of a run.
struct StageTimes {
  double parse = 0;
  double format = 0;  // comments collected, document built
  double print = 0;
  double reparse = 0;
  double compare = 0;  // both comparison forms built and compared
  double second_pass = 0;

  std::string to_string() const;
};

struct RunSettings {
  vesk::python_formatter::PythonFormatOptions options;
  bool source_type_given = false;
  bool placement = false;
  bool check = false;
  StageTimes* times = nullptr;  // filled when given
};

// Applies one option; returns how many following arguments it used (0 or
// 1), or -1 when the option or its value is unknown.
int parse_option(RunSettings& settings, const std::string& name, const char* value);

struct FileResult {
  int status = 0;  // 0 ok, 1 parse error, 2 formatting error, 3 internal failure, 5 check failed
  std::string output;
  std::string messages;
};

FileResult format_file(const RunSettings& settings, std::string_view name, std::string_view text);

// The check of `output`, formatted from `input` with `options`: an empty
// text when it holds, else a message that says which step failed and where.
std::string check_output(const RunSettings& settings, const vesk::python_formatter::PythonFormatOptions& options,
                         const vesk::python_parser::ParsedPython& input, const std::string& output);

int run_batch(const RunSettings& settings, std::istream& in, std::ostream& out);

}  // namespace pyfmt
