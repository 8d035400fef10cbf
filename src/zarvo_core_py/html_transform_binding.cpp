// Bindings of the `html_transform` submodule.
#include "zarvo_core_py/submodules.hpp"

namespace zarvo::py {

PyStatus add_html_transform_members(PyObject*) { return ok_status(); }

}  // namespace zarvo::py
