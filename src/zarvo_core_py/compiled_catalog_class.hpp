// The CompiledCatalog class: one loaded, checked project catalog. Python
// never constructs it; the catalog compiler makes instances from the
// artifact text it wrote (until it lands, the test-only probe does).
#pragma once

#include <string>

#include "i18n/compiler/compiler_methods.hpp"
#include "zarvo_core_py/py_error.hpp"

namespace zarvo::py {

// Loads `artifact_json` and wraps it in a new instance; a failed load is
// the I18nCompileError of its I18nError.
PyResult<PyRef> new_compiled_catalog(std::string artifact_json);
// The same for an artifact the compiler has just written, loaded from the
// values it was written from (the same runtime, without reading it back).
PyResult<PyRef> new_compiled_catalog(i18n::WrittenArtifact written);

PyResult<PyTypeObject*> compiled_catalog_type();
PyStatus add_compiled_catalog_class(PyObject* module);

}  // namespace zarvo::py
