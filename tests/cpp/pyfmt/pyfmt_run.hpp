// The work of the pyfmt tool: option parsing, formatting one file, the
// placement listing and the batch protocol.
//
// Batch protocol (used by tests/python_oracle/pyfmt.py): each request is a
// header line "<name bytes> <text bytes> <source type>\n" followed by the
// name and the UTF-8 text; the source type is python, stub, notebook, or
// "-" for the command line's choice (a .pyi name means stub). Each answer
// is "<status> <output bytes> <message bytes>\n", the output, the
// messages. Requests are answered in order until standard input ends.
#pragma once

#include <istream>
#include <ostream>
#include <string>
#include <string_view>

#include "python_formatter/options.hpp"

namespace pyfmt {

struct RunSettings {
  vesk::python_formatter::PythonFormatOptions options;
  bool source_type_given = false;
  bool placement = false;
};

// Applies one option; returns how many following arguments it used (0 or
// 1), or -1 when the option or its value is unknown.
int parse_option(RunSettings& settings, const std::string& name, const char* value);

struct FileResult {
  int status = 0;  // 0 ok, 1 parse error, 2 formatting error, 3 internal failure
  std::string output;
  std::string messages;
};

FileResult format_file(const RunSettings& settings, std::string_view name, std::string_view text);

int run_batch(const RunSettings& settings, std::istream& in, std::ostream& out);

}  // namespace pyfmt
