// `template_parser.compile_template`.
#pragma once

#include "zarvo_core_py/py_error.hpp"

namespace zarvo::py {

// Adds `compile_template` to `module` (and to its `__all__`).
PyStatus add_compile_template_function(PyObject* module);

}  // namespace zarvo::py
