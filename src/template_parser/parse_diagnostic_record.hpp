// The native record behind `ParseDiagnostic`: one template parse failure in
// machine-readable form. The tree builder fills it from its parse error; the
// binding moves it into a Python object.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace zarvo::template_parser {

struct ParseDiagnosticRecord {
  std::string code;
  std::string message;
  std::optional<uint64_t> start_index;
  std::optional<uint64_t> end_index;
  std::optional<uint64_t> start_line;
  std::optional<uint64_t> start_column;
  std::optional<uint64_t> end_line;
  std::optional<uint64_t> end_column;
};

}  // namespace zarvo::template_parser
