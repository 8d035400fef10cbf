// `ParseDiagnostic`: the machine-readable form of one template parse failure,
// and `new_parse_diagnostic`, which moves a native record into a new Python
// instance (no constructor runs; Python cannot build one itself).
#pragma once

#include "template_parser/parse_diagnostic_record.hpp"
#include "zarvo_core_py/class_registry.hpp"

namespace zarvo::py {

using template_parser::ParseDiagnosticRecord;

PyResult<PyTypeObject*> parse_diagnostic_type();
PyStatus add_parse_diagnostic_class(PyObject* module);
PyResult<PyRef> new_parse_diagnostic(ParseDiagnosticRecord record);

}  // namespace zarvo::py
