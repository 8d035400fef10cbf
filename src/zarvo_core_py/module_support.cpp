// Module-building operations used by module initialisation.
#include "zarvo_core_py/module_support.hpp"

#include "support/internal_failure.hpp"

namespace zarvo::py {

// Puts things into Python modules: texts, submodules, functions, classes and frozensets.
// Submodules, classes and public functions all go through module_add, which lists the name in
// `__all__` and sets the attribute, while add_private_function sets the attribute alone. Python
// failures are mostly fetched out of the interpreter and returned as values. A failure to make a
// fixed text or to append to `__all__` is thrown as InternalFailure instead, after the pending
// Python error has been cleared.
PyResult<PyRef> new_text(std::string_view text) {
  PyRef object = PyRef::steal(PyUnicode_FromStringAndSize(text.data(), static_cast<Py_ssize_t>(text.size())));
  if (!object) {
    return PyErrorValue::fetch();
  }
  return object;
}

namespace {

// A str of one of the module's own fixed texts; failure is a broken invariant.
PyRef fixed_text(std::string_view text) {
  PyRef object = PyRef::steal(PyUnicode_FromStringAndSize(text.data(), static_cast<Py_ssize_t>(text.size())));
  if (!object) {
    PyErr_Clear();
    throw support::InternalFailure("failed to make a Python str of a module name");
  }
  return object;
}

}  // namespace

PyStatus module_add(PyObject* module, std::string_view name, PyRef value) {
  PyRef key = fixed_text(name);
  PyRef all = PyRef::steal(PyObject_GetAttrString(module, "__all__"));
  if (!all) {
    // Only a missing attribute means that the list has yet to be made; an error of another kind
    // from the lookup is handed back rather than hidden behind a new list.
    if (!PyErr_ExceptionMatches(PyExc_AttributeError)) {
      return PyErrorValue::fetch();
    }
    PyErr_Clear();
    all = PyRef::steal(PyList_New(0));
    if (!all || PyObject_SetAttrString(module, "__all__", all.get()) != 0) {
      return PyErrorValue::fetch();
    }
  } else if (!PyList_Check(all.get())) {
    return lazy_type_error("`__all__` must be a list");
  }
  // Names are not compared with those already listed, so adding one name twice lists it twice
  // while the attribute keeps the later value.
  if (PyList_Append(all.get(), key.get()) != 0) {
    PyErr_Clear();
    throw support::InternalFailure("could not append to `__all__`");
  }
  if (PyObject_SetAttr(module, key.get(), value.get()) != 0) {
    return PyErrorValue::fetch();
  }
  return ok_status();
}

PyResult<PyRef> new_submodule(const char* name, const char* doc) {
  PyRef module = PyRef::steal(PyModule_New(name));
  if (!module) {
    return PyErrorValue::fetch();
  }
  ZARVO_ASSIGN_OR_RETURN(PyRef text, new_text(doc));
  if (PyObject_SetAttrString(module.get(), "__doc__", text.get()) != 0) {
    return PyErrorValue::fetch();
  }
  return module;
}

PyStatus add_submodule(PyObject* parent, PyObject* submodule) {
  const char* name = PyModule_GetName(submodule);
  if (name == nullptr) {
    return PyErrorValue::fetch();
  }
  return module_add(parent, name, PyRef::borrow(submodule));
}

namespace {

PyResult<PyRef> new_function(PyObject* module, PyMethodDef* definition) {
  PyRef module_name = PyRef::steal(PyModule_GetNameObject(module));
  if (!module_name) {
    return PyErrorValue::fetch();
  }
  PyRef function = PyRef::steal(PyCFunction_NewEx(definition, module, module_name.get()));
  if (!function) {
    return PyErrorValue::fetch();
  }
  return function;
}

}  // namespace

PyStatus add_function(PyObject* module, PyMethodDef* definition) {
  ZARVO_ASSIGN_OR_RETURN(PyRef function, new_function(module, definition));
  PyRef name = PyRef::steal(PyObject_GetAttrString(function.get(), "__name__"));
  if (!name) {
    return PyErrorValue::fetch();
  }
  // The UTF-8 text belongs to the `name` str, which lives until this function returns, so the
  // pointer stays valid throughout module_add.
  const char* name_text = PyUnicode_AsUTF8(name.get());
  if (name_text == nullptr) {
    return PyErrorValue::fetch();
  }
  return module_add(module, name_text, std::move(function));
}

PyStatus add_private_function(PyObject* module, PyMethodDef* definition) {
  ZARVO_ASSIGN_OR_RETURN(PyRef function, new_function(module, definition));
  if (PyObject_SetAttrString(module, definition->ml_name, function.get()) != 0) {
    return PyErrorValue::fetch();
  }
  return ok_status();
}

PyStatus add_class(PyObject* module, const ClassDescription& description, TypeCell& cell) {
  ZARVO_ASSIGN_OR_RETURN(PyTypeObject * type, get_type_object(description, cell));
  return module_add(module, description.name, PyRef::borrow(reinterpret_cast<PyObject*>(type)));
}

PyResult<PyRef> frozenset_from_texts(std::span<const std::string_view> texts) {
  PyRef set = PyRef::steal(PyFrozenSet_New(nullptr));
  if (!set) {
    return PyErrorValue::fetch();
  }
  for (std::string_view text : texts) {
    PyRef item = fixed_text(text);
    // PySet_Add may fill a frozenset only while it is new and no other code holds it, so all items
    // go in before it is returned. Equal texts collapse into one item.
    if (PySet_Add(set.get(), item.get()) != 0) {
      return PyErrorValue::fetch();
    }
  }
  return set;
}

}  // namespace zarvo::py
