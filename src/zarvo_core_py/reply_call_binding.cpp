// Binding of the declared calls of a reply that fills what some of them
// make (`sandbox_wire/reply_calls.hpp`): `_native._reply_calls(plan)`, the
// plan with its cursor, and `_native._reply_maker(kind, calls)`, the
// callable the reader gives out for the declared class `kind`; private to
// `zarvo_core._wire`, on the parent module and in no `__all__`.
//
// Each call of a maker takes the plan's next step: it calls `kind` (or its
// `__new__`) as the step says and, when the reply fills the result, refuses
// an object that the call did not make itself: one held anywhere else as
// the call returns, or whose dict of attributes is.
#include <memory>
#include <string>

#include "sandbox_wire/reply_calls.hpp"
#include "zarvo_core_py/call_runner.hpp"
#include "zarvo_core_py/function_call.hpp"
#include "zarvo_core_py/module_support.hpp"
#include "zarvo_core_py/submodules.hpp"
#include "zarvo_core_py/unpickling_error.hpp"

namespace zarvo::py {

namespace {

namespace wire = zarvo::sandbox_wire;

constexpr const char* kPlanName = "zarvo_core._native.reply_calls";

struct CallPlan {
  std::string steps;
  size_t next = 0;
};

void free_plan(PyObject* capsule) { delete static_cast<CallPlan*>(PyCapsule_GetPointer(capsule, kPlanName)); }

PyObject* new_object(PyObject* kind, PyObject* arguments, PyObject* keywords) {
  if (!PyType_Check(kind) || reinterpret_cast<PyTypeObject*>(kind)->tp_new == nullptr) {
    PyErr_SetString(PyExc_TypeError, "a reply makes objects of types only");
    return nullptr;
  }
  if (!PyTuple_Check(arguments) || (keywords != nullptr && !PyDict_Check(keywords))) {
    PyErr_SetString(PyExc_TypeError, "a reply makes an object of a tuple of arguments and a dict of keywords");
    return nullptr;
  }
  auto* type = reinterpret_cast<PyTypeObject*>(kind);
  return type->tp_new(type, arguments, keywords);
}

// Whether anything but the caller holds `made`, just returned by a call,
// or the dict of its attributes, which BUILD fills: a new object is held by
// the caller alone, and its dict by it alone (an instance whose `__init__`
// gave it a dict of its class's shares that dict).
PyResult<bool> held_elsewhere(PyObject* made) {
  if (Py_REFCNT(made) != 1) return true;
  PyRef attributes = PyRef::steal(PyObject_GetAttrString(made, "__dict__"));
  if (!attributes) {
    if (!PyErr_ExceptionMatches(PyExc_AttributeError)) return PyErrorValue::fetch();
    PyErr_Clear();  // no dict: BUILD sets its state some other way, or fails
    return false;
  }
  // This frame's reference, and the object's own.
  return PyDict_Check(attributes.get()) && Py_REFCNT(attributes.get()) > 2;
}

bool set_like(PyObject* kind) {
  return PyType_Check(kind) && (PyType_IsSubtype(reinterpret_cast<PyTypeObject*>(kind), &PySet_Type) ||
                                PyType_IsSubtype(reinterpret_cast<PyTypeObject*>(kind), &PyFrozenSet_Type));
}

// A set of a declared subclass, from the one list its pickle holds: made
// by its `__new__` alone (never its `__init__`, which could run on a set
// that exists), then, once it is known to be new, filled by set's own code.
PyResult<PyRef> make_set(PyObject* kind, PyObject* arguments) {
  if (!PyTuple_Check(arguments) || PyTuple_GET_SIZE(arguments) != 1) {
    return unpickling_error("a reply makes a set of one list of items");
  }
  PyObject* made = new_object(kind, arguments, nullptr);
  if (made == nullptr) return PyErrorValue::fetch();
  PyRef value = PyRef::steal(made);
  if (!PyAnySet_Check(made) || Py_REFCNT(made) != 1) {
    return unpickling_error("a reply fills only the sets it makes");
  }
  if (PySet_Check(made)) {
    PyRef update = PyRef::steal(PyObject_GetAttrString(reinterpret_cast<PyObject*>(&PySet_Type), "update"));
    if (!update) return PyErrorValue::fetch();
    PyRef done = PyRef::steal(PyObject_CallFunctionObjArgs(update.get(), made, PyTuple_GET_ITEM(arguments, 0),
                                                            nullptr));
    if (!done) return PyErrorValue::fetch();
  }
  return value;
}

PyResult<PyRef> make_declared(PyObject* kind, PyObject* arguments, uint8_t step) {
  PyObject* made = nullptr;
  switch (step & wire::kCallHow) {
    case wire::kCallClass:
      if (set_like(kind)) {
        ZARVO_ASSIGN_OR_RETURN(PyRef set, make_set(kind, arguments));
        made = set.release();
        break;
      }
      made = PyObject_Call(kind, arguments, nullptr);
      break;
    case wire::kNewObject:
      made = new_object(kind, arguments, nullptr);
      break;
    case wire::kNewObjectEx:
      if (PyTuple_GET_SIZE(arguments) != 2) {
        return unpickling_error("a reply makes an object of its arguments and keywords");
      }
      made = new_object(kind, PyTuple_GET_ITEM(arguments, 0), PyTuple_GET_ITEM(arguments, 1));
      break;
    default:
      return unpickling_error("a reply's call has no such step");
  }
  if (made == nullptr) return PyErrorValue::fetch();
  PyRef value = PyRef::steal(made);
  if ((step & wire::kMustBeNew) == 0) return value;
  ZARVO_ASSIGN_OR_RETURN(bool shared, held_elsewhere(made));
  if (shared) {
    PyRef name = PyRef::steal(PyObject_GetAttrString(kind, "__qualname__"));
    const char* text = name && PyUnicode_Check(name.get()) ? PyUnicode_AsUTF8(name.get()) : nullptr;
    PyErr_Clear();
    return unpickling_error(std::string("a reply fills only the objects it makes, and ") +
                            (text != nullptr ? text : "a class") + " gave one that exists beside it");
  }
  return value;
}

// A maker's body: `self` is (kind, plan), `args` the call's arguments.
PyObject* call_maker(PyObject* self, PyObject* args) {
  return run_python_call([&]() -> PyResult<PyRef> {
    auto* plan = static_cast<CallPlan*>(PyCapsule_GetPointer(PyTuple_GET_ITEM(self, 1), kPlanName));
    if (plan == nullptr) return PyErrorValue::fetch();
    if (plan->next >= plan->steps.size()) return unpickling_error("a reply calls more classes than it names");
    const auto step = static_cast<uint8_t>(plan->steps[plan->next++]);
    return make_declared(PyTuple_GET_ITEM(self, 0), args, step);
  });
}

PyMethodDef maker_definition = {
    "declared_call",
    reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(&call_maker)),
    METH_VARARGS,
    "One declared call of a reply, as the next step of its plan says.",
};

constexpr std::string_view kCallsParameters[] = {"plan"};
constexpr FunctionDescription kCalls{"_reply_calls()", kCallsParameters, 1};

PyObject* reply_calls(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return call_with_arguments<1>(kCalls, args, nargs, kwnames, [](CallSlots slots) -> PyResult<PyRef> {
    if (!PyBytes_Check(slots[0])) return prefix_argument_error("plan", cast_error(slots[0], "bytes"));
    auto plan = std::make_unique<CallPlan>();
    plan->steps.assign(PyBytes_AS_STRING(slots[0]), static_cast<size_t>(PyBytes_GET_SIZE(slots[0])));
    PyRef capsule = PyRef::steal(PyCapsule_New(plan.get(), kPlanName, free_plan));
    if (!capsule) return PyErrorValue::fetch();
    plan.release();  // the capsule's now
    return capsule;
  });
}

constexpr std::string_view kMakerParameters[] = {"kind", "calls"};
constexpr FunctionDescription kMaker{"_reply_maker()", kMakerParameters, 2};

PyObject* reply_maker(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return call_with_arguments<2>(kMaker, args, nargs, kwnames, [](CallSlots slots) -> PyResult<PyRef> {
    if (!PyCapsule_IsValid(slots[1], kPlanName)) {
      return prefix_argument_error("calls", cast_error(slots[1], "the plan of _reply_calls()"));
    }
    PyRef bound = PyRef::steal(PyTuple_Pack(2, slots[0], slots[1]));
    if (!bound) return PyErrorValue::fetch();
    PyRef maker = PyRef::steal(PyCFunction_NewEx(&maker_definition, bound.get(), nullptr));
    if (!maker) return PyErrorValue::fetch();
    return maker;
  });
}

PyMethodDef call_definitions[] = {
    {
        "_reply_calls",
        reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(&reply_calls)),
        METH_FASTCALL | METH_KEYWORDS,
        "_reply_calls(plan)\n--\n\n"
        "The plan of a reply's declared calls (bytes, a step each, from\n"
        "_scan_reply), with its cursor, for _reply_maker.\n",
    },
    {
        "_reply_maker",
        reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(&reply_maker)),
        METH_FASTCALL | METH_KEYWORDS,
        "_reply_maker(kind, calls)\n--\n\n"
        "The callable a reply's reader gives out for the declared class kind:\n"
        "each call makes the next call of the plan calls, and raises\n"
        "pickle.UnpicklingError when the reply fills what the call gave and\n"
        "the call did not make it.\n",
    },
};

}  // namespace

PyStatus add_reply_call_functions(PyObject* module) {
  PyRef module_name = PyRef::steal(PyModule_GetNameObject(module));
  if (!module_name) return PyErrorValue::fetch();
  for (PyMethodDef& definition : call_definitions) {
    PyRef function = PyRef::steal(PyCFunction_NewEx(&definition, module, module_name.get()));
    if (!function) return PyErrorValue::fetch();
    if (PyObject_SetAttrString(module, definition.ml_name, function.get()) != 0) return PyErrorValue::fetch();
  }
  return ok_status();
}

}  // namespace zarvo::py
