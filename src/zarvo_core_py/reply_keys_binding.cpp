// The counted keys of a reply's sets and dicts (`reply_keys.hpp`), and
// their binding `_native._counted_keys(items, stride, tally)`, private to
// `zarvo_core._reply_keys`, which `reply_call_binding.cpp` adds to the
// parent module beside the makers of declared calls (the declared set
// subclasses' maker counts its items with the same code).
#include <string>

#include "zarvo_core_py/function_call.hpp"
#include "zarvo_core_py/reply_keys.hpp"
#include "zarvo_core_py/unpickling_error.hpp"

#if PY_VERSION_HEX >= 0x030D0000
// Exported by the interpreter, declared in its internal headers only.
extern "C" PyAPI_FUNC(int) _PyDict_SetItem_KnownHash(PyObject* mp, PyObject* key, PyObject* item, Py_hash_t hash);
#endif

namespace zarvo::py {

PyResult<PyRef> counted_keys(PyObject* const* items, Py_ssize_t count, Py_ssize_t stride, PyObject* tally) {
  PyRef keys = PyRef::steal(PyDict_New());
  if (!keys) return PyErrorValue::fetch();
  for (Py_ssize_t k = 0; k < count; k += stride) {
    PyObject* key = items[k];
    PyObject* value = stride == 2 && k + 1 < count ? items[k + 1] : Py_None;
    const Py_hash_t hash = PyObject_Hash(key);
    if (hash == -1 && PyErr_Occurred()) return PyErrorValue::fetch();
    PyRef number = PyRef::steal(PyLong_FromSsize_t(hash));
    if (!number) return PyErrorValue::fetch();
    PyObject* seen = PyDict_GetItemWithError(tally, number.get());  // borrowed
    if (seen == nullptr && PyErr_Occurred()) return PyErrorValue::fetch();
    const Py_ssize_t times = (seen != nullptr ? PyLong_AsSsize_t(seen) : 0) + 1;
    if (times == 0 && PyErr_Occurred()) return PyErrorValue::fetch();
    if (times > kMostKeysOfOneHash) {
      return unpickling_error("a reply's set or dict may not hold more than " + std::to_string(kMostKeysOfOneHash) +
                              " keys that hash alike");
    }
    PyRef counted = PyRef::steal(PyLong_FromSsize_t(times));
    if (!counted || PyDict_SetItem(tally, number.get(), counted.get()) != 0) return PyErrorValue::fetch();
    if (_PyDict_SetItem_KnownHash(keys.get(), key, value, hash) != 0) return PyErrorValue::fetch();
  }
  return keys;
}

constexpr std::string_view kCountedKeysParameters[] = {"items", "stride", "tally"};
constexpr FunctionDescription kCountedKeys{"_counted_keys()", kCountedKeysParameters, 3};

PyObject* counted_keys_function(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return call_with_arguments<3>(kCountedKeys, args, nargs, kwnames, [](CallSlots slots) -> PyResult<PyRef> {
    if (!PyList_Check(slots[0])) return prefix_argument_error("items", cast_error(slots[0], "list"));
    const long stride = PyLong_Check(slots[1]) ? PyLong_AsLong(slots[1]) : 0;
    if (stride != 1 && stride != 2) {
      PyErr_Clear();
      PyErr_SetString(PyExc_ValueError, "_counted_keys(): stride must be 1 or 2");
      return PyErrorValue::fetch();
    }
    if (!PyDict_Check(slots[2])) return prefix_argument_error("tally", cast_error(slots[2], "dict"));
    // The list is held: a key's __hash__ that changes it changes nothing here.
    PyRef items = PyRef::steal(PyList_AsTuple(slots[0]));
    if (!items) return PyErrorValue::fetch();
    return counted_keys(&PyTuple_GET_ITEM(items.get(), 0), PyTuple_GET_SIZE(items.get()), stride, slots[2]);
  });
}

}  // namespace zarvo::py
