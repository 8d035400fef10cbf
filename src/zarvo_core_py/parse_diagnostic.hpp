// `ParseDiagnostic`: the machine-readable form of one template parse failure,
// and `new_parse_diagnostic`, which moves a native record into a new Python
// instance (no constructor runs; Python cannot build one itself).
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "zarvo_core_py/class_registry.hpp"

namespace zarvo::py {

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

PyResult<PyTypeObject*> parse_diagnostic_type();
PyStatus add_parse_diagnostic_class(PyObject* module);
PyResult<PyRef> new_parse_diagnostic(ParseDiagnosticRecord record);

}  // namespace zarvo::py
