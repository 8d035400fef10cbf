// The CatalogCompiler class: one project's catalog compiler with its parse
// cache, and `analyze_source` for editors.
#pragma once

#include "i18n/compiler/compiler_state.hpp"
#include "zarvo_core_py/py_error.hpp"

namespace zarvo::py {

PyResult<PyTypeObject*> catalog_compiler_type();
PyStatus add_catalog_compiler_class(PyObject* module);

// The state of a CatalogCompiler instance (of any copy of this binding, as
// the test-only probe holds one), or nullptr for another object.
i18n::CompilerState* catalog_compiler_state(PyObject* object);

}  // namespace zarvo::py
