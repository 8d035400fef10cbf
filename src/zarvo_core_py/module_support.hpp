// Building modules: submodules, `__all__`, functions, classes and constants.
//
// `module_add` keeps each module's `__all__` in the order of adding: it
// creates the list on first use, refuses an `__all__` that is not a list,
// appends the name, then sets the attribute.
#pragma once

#include <span>
#include <string_view>

#include "zarvo_core_py/class_registry.hpp"
#include "zarvo_core_py/py_error.hpp"

namespace zarvo::py {

// A new str from UTF-8 text (the interpreter's error when it cannot be made).
PyResult<PyRef> new_text(std::string_view text);

PyStatus module_add(PyObject* module, std::string_view name, PyRef value);
// A new empty module whose __name__ is the bare `name` and whose docstring
// is `doc`; not in sys.modules.
PyResult<PyRef> new_submodule(const char* name, const char* doc);
PyStatus add_submodule(PyObject* parent, PyObject* submodule);
// A built-in function bound to `module` (its __self__), whose __module__ is
// the module's name. `definition` must have static storage.
PyStatus add_function(PyObject* module, PyMethodDef* definition);
// The same function made, but set as an attribute only: listed in no
// `__all__` (a private helper of the package itself).
PyStatus add_private_function(PyObject* module, PyMethodDef* definition);
PyStatus add_class(PyObject* module, const ClassDescription& description, TypeCell& cell);
PyResult<PyRef> frozenset_from_texts(std::span<const std::string_view> texts);

}  // namespace zarvo::py
