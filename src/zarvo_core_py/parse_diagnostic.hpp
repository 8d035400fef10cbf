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
// `diagnostic_of(error)`, in `template_parser.__all__` before the classes.
PyStatus add_diagnostic_of_function(PyObject* module);
// `_parse_diagnostic`, which pickling calls to make a diagnostic again; on
// the parent module, in no `__all__`.
PyStatus add_parse_diagnostic_rebuild_function(PyObject* module);
PyResult<PyRef> new_parse_diagnostic(ParseDiagnosticRecord record);

}  // namespace zarvo::py
