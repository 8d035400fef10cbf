// Binding of the reply scan: `_native._scan_reply(data, allowed, atoms,
// never_named, limit, depth)`, private to the isolated evaluator
// (`zarvo_core._wire`), on the parent module and in no `__all__`.
//
// `data` is any contiguous buffer (read in place, under the interpreter
// lock); `allowed` the dict of the classes a reply may name, by (module,
// qualified name); `atoms` those of them that make plain data;
// `never_named` the names refused whatever `allowed` says. A refusal raises
// `pickle.UnpicklingError` with the scan's message; an error of a lookup
// (a name that is not UTF-8, say) comes out as it was raised.
// When the reply fills what a declared call makes, the scan also gives the
// plan of its declared calls and the stream to read
// (`reply_call_binding.cpp`).
#include "sandbox_wire/reply_calls.hpp"
#include "sandbox_wire/reply_scan.hpp"
#include "zarvo_core_py/function_call.hpp"
#include "zarvo_core_py/module_support.hpp"
#include "zarvo_core_py/submodules.hpp"
#include "zarvo_core_py/unpickling_error.hpp"

namespace zarvo::py {

namespace {

namespace wire = zarvo::sandbox_wire;

// What `_scan_reply` returns: bits of these.
constexpr long kNamesClass = 1;
constexpr long kCheckKeyHashes = 2;
constexpr long kSetsState = 4;

class PythonClassLookup final : public wire::ClassLookup {
 public:
  PythonClassLookup(PyObject* allowed, PyObject* atoms, PyObject* never_named)
      : allowed_(allowed), atoms_(atoms), never_named_(never_named) {}

  wire::NamedClass find(std::string_view module, std::string_view name) override {
    PyRef key = name_key(module, name);
    if (!key) return failed();
    const int never = PySequence_Contains(never_named_, key.get());
    if (never < 0) return failed();
    if (never == 1) return wire::NamedClass::kRefused;
    PyObject* found = PyDict_GetItemWithError(allowed_, key.get());  // borrowed
    if (found == nullptr) return PyErr_Occurred() ? failed() : wire::NamedClass::kRefused;
    const int atom = PySequence_Contains(atoms_, found);
    if (atom < 0) return failed();
    if (atom == 1) return wire::NamedClass::kAtom;
    PyRef enum_module = PyRef::steal(PyImport_ImportModule("enum"));
    if (!enum_module) return failed();
    PyRef enum_base = PyRef::steal(PyObject_GetAttrString(enum_module.get(), "Enum"));
    if (!enum_base) return failed();
    const int an_enum = PyType_Check(found) ? PyObject_IsSubclass(found, enum_base.get()) : 0;
    if (an_enum < 0) return failed();
    if (an_enum == 1) return wire::NamedClass::kDeclaredEnum;
    if (PyType_Check(found) && (PyType_IsSubtype(reinterpret_cast<PyTypeObject*>(found), &PySet_Type) ||
                                PyType_IsSubtype(reinterpret_cast<PyTypeObject*>(found), &PyFrozenSet_Type))) {
      return wire::NamedClass::kDeclaredSet;
    }
    if (module == "builtins") return wire::NamedClass::kDeclaredBuiltin;
    return guarded(found) ? wire::NamedClass::kDeclaredGuarded : wire::NamedClass::kDeclared;
  }

  wire::NamedClass bytearray_allowed() override {
    PyRef key = name_key("builtins", "bytearray");
    if (!key) return failed();
    const int held = PyDict_Contains(allowed_, key.get());
    if (held < 0) return failed();
    return held == 1 ? wire::NamedClass::kDeclared : wire::NamedClass::kRefused;
  }

  PyErrorValue take_error() { return PyErrorValue::fetch(); }

 private:
  // Whether a class of the program's own (it or a base) defines a data
  // descriptor (a property, a slot...) but its `__dict__` and
  // `__weakref__`: a dict of attributes that names one must be refused,
  // not put where the descriptor hides it. Read from the classes' own
  // dicts: no code of theirs runs.
  static bool guarded(PyObject* kind) {
    if (!PyType_Check(kind)) return false;
    PyObject* order = reinterpret_cast<PyTypeObject*>(kind)->tp_mro;
    if (order == nullptr || !PyTuple_Check(order)) return false;
    for (Py_ssize_t k = 0; k < PyTuple_GET_SIZE(order); ++k) {
      auto* base = reinterpret_cast<PyTypeObject*>(PyTuple_GET_ITEM(order, k));
      if (!PyType_HasFeature(base, Py_TPFLAGS_HEAPTYPE) || base->tp_dict == nullptr) continue;
      Py_ssize_t position = 0;
      PyObject* name = nullptr;
      PyObject* value = nullptr;
      while (PyDict_Next(base->tp_dict, &position, &name, &value)) {
        if (Py_TYPE(value)->tp_descr_set == nullptr || !PyUnicode_Check(name)) continue;
        if (PyUnicode_CompareWithASCIIString(name, "__dict__") == 0 ||
            PyUnicode_CompareWithASCIIString(name, "__weakref__") == 0) {
          continue;
        }
        return true;
      }
    }
    return false;
  }

  static PyRef name_key(std::string_view module, std::string_view name) {
    PyRef module_text = PyRef::steal(
        PyUnicode_DecodeUTF8(module.data(), static_cast<Py_ssize_t>(module.size()), "surrogatepass"));
    if (!module_text) return module_text;
    PyRef name_text =
        PyRef::steal(PyUnicode_DecodeUTF8(name.data(), static_cast<Py_ssize_t>(name.size()), "surrogatepass"));
    if (!name_text) return name_text;
    return PyRef::steal(PyTuple_Pack(2, module_text.get(), name_text.get()));
  }

  static wire::NamedClass failed() { return wire::NamedClass::kFailed; }

  PyObject* allowed_;
  PyObject* atoms_;
  PyObject* never_named_;
};

class BufferView {
 public:
  BufferView() = default;
  BufferView(const BufferView&) = delete;
  BufferView& operator=(const BufferView&) = delete;
  ~BufferView() {
    if (held_) PyBuffer_Release(&view_);
  }

  PyStatus open(PyObject* object) {
    if (PyObject_GetBuffer(object, &view_, PyBUF_SIMPLE) != 0) return PyErrorValue::fetch();
    held_ = true;
    return ok_status();
  }

  std::span<const uint8_t> bytes() const {
    return {static_cast<const uint8_t*>(view_.buf), static_cast<size_t>(view_.len)};
  }

 private:
  Py_buffer view_{};
  bool held_ = false;
};

constexpr std::string_view kScanReplyParameters[] = {"data", "allowed", "atoms", "never_named", "limit", "depth"};
constexpr FunctionDescription kScanReply{"_scan_reply()", kScanReplyParameters, 6};

PyObject* scan_reply(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return call_with_arguments<6>(kScanReply, args, nargs, kwnames, [](CallSlots slots) -> PyResult<PyRef> {
    if (!PyDict_Check(slots[1])) return prefix_argument_error("allowed", cast_error(slots[1], "dict"));
    ZARVO_ASSIGN_OR_RETURN(uint64_t limit, convert_argument("limit", slots[4], extract_unsigned_argument));
    ZARVO_ASSIGN_OR_RETURN(uint32_t depth, convert_argument("depth", slots[5], extract_u32_argument));
    BufferView data;
    ZARVO_RETURN_IF_ERROR(data.open(slots[0]));
    PythonClassLookup classes(slots[1], slots[2], slots[3]);
    const wire::ScanResult result = wire::scan_reply(data.bytes(), {limit, depth}, classes);
    switch (result.status) {
      case wire::ScanStatus::kRefused:
        return unpickling_error(result.refusal);
      case wire::ScanStatus::kLookupFailed:
        return classes.take_error();
      case wire::ScanStatus::kPassed:
        break;
    }
    const long flags = (result.names_class ? kNamesClass : 0) | (result.check_key_hashes ? kCheckKeyHashes : 0) |
                       (result.sets_state ? kSetsState : 0);
    PyRef plan = PyRef::borrow(Py_None);
    PyRef stream = PyRef::borrow(Py_None);
    if (result.fills_a_call) {
      const std::string steps = wire::call_plan(result);
      plan = PyRef::steal(PyBytes_FromStringAndSize(steps.data(), static_cast<Py_ssize_t>(steps.size())));
      if (!plan) return PyErrorValue::fetch();
      const std::vector<uint8_t> rewritten = wire::calls_as_reduce(data.bytes(), result);
      stream = PyRef::steal(PyBytes_FromStringAndSize(reinterpret_cast<const char*>(rewritten.data()),
                                                      static_cast<Py_ssize_t>(rewritten.size())));
      if (!stream) return PyErrorValue::fetch();
    }
    PyRef value = PyRef::steal(Py_BuildValue("(lOO)", flags, plan.get(), stream.get()));
    if (!value) return PyErrorValue::fetch();
    return value;
  });
}

PyMethodDef scan_reply_definition = {
    "_scan_reply",
    reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(&scan_reply)),
    METH_FASTCALL | METH_KEYWORDS,
    "_scan_reply(data, allowed, atoms, never_named, limit, depth)\n--\n\n"
    "Check a worker's reply pickle before anything of it is built; raise\n"
    "pickle.UnpicklingError when it would build more than an honest reply.\n"
    "Returns (bits, plan, stream): bits 1 when it names a class, 2 when its\n"
    "keys' hashes must be checked as it is built; when it fills what a\n"
    "declared call makes, the plan of its declared calls and the stream\n"
    "to read with every one of them a REDUCE (else None and None).\n",
};

}  // namespace

PyErrorValue unpickling_error(const std::string& message) {
  PyRef pickle = PyRef::steal(PyImport_ImportModule("pickle"));
  if (!pickle) return PyErrorValue::fetch();
  PyRef error_type = PyRef::steal(PyObject_GetAttrString(pickle.get(), "UnpicklingError"));
  if (!error_type) return PyErrorValue::fetch();
  PyRef text =
      PyRef::steal(PyUnicode_DecodeUTF8(message.data(), static_cast<Py_ssize_t>(message.size()), "replace"));
  if (!text) return PyErrorValue::fetch();
  PyErr_SetObject(error_type.get(), text.get());
  return PyErrorValue::fetch();
}

PyStatus add_reply_scan_function(PyObject* module) {
  PyRef module_name = PyRef::steal(PyModule_GetNameObject(module));
  if (!module_name) return PyErrorValue::fetch();
  PyRef function = PyRef::steal(PyCFunction_NewEx(&scan_reply_definition, module, module_name.get()));
  if (!function) return PyErrorValue::fetch();
  if (PyObject_SetAttrString(module, "_scan_reply", function.get()) != 0) return PyErrorValue::fetch();
  return ok_status();
}

}  // namespace zarvo::py
