// The members of each submodule, one function per submodule binding file.
#pragma once

#include "zarvo_core_py/py_error.hpp"

namespace zarvo::py {

// html_transform: transform_html, mark_html.
PyStatus add_html_transform_members(PyObject* module);

// safe_eval: safe_eval.
PyStatus add_safe_eval_members(PyObject* module);

}  // namespace zarvo::py
