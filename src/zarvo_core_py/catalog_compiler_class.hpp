// The CatalogCompiler class: one project's catalog compiler with its parse
// cache, and `analyze_source` for editors.
#pragma once

#include "zarvo_core_py/py_error.hpp"

namespace zarvo::py {

PyResult<PyTypeObject*> catalog_compiler_type();
PyStatus add_catalog_compiler_class(PyObject* module);

}  // namespace zarvo::py
