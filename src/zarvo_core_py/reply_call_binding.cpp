// Binding of the declared calls of a reply that fills what some of them
// make (`sandbox_wire/reply_calls.hpp`): `_native._reply_calls(plan)`, the
// plan with its cursor, and `_native._reply_maker(kind, calls)`, the
// callable the reader gives out for the declared class `kind`; private to
// `zarvo_core._wire`, on the parent module and in no `__all__`, with
// `_native._counted_keys` (`reply_keys.hpp`).
//
// Each call of a maker takes the plan's next step: it calls `kind` (or its
// `__new__`) as the step says and, when the reply fills the result, refuses
// an object that the call did not make itself: one held anywhere else as
// the call returns, or whose dict of attributes is.
#include <memory>
#include <string>

#include "sandbox_wire/reply_calls.hpp"
#include "zarvo_core_py/call_runner.hpp"
#include "zarvo_core_py/reply_keys.hpp"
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

// `name` as the class `kind` or a base defines it (borrowed; None when
// none does), read from the classes' own dicts: no code of theirs runs.
PyObject* defined(PyObject* kind, const char* name) {
  PyObject* bases = reinterpret_cast<PyTypeObject*>(kind)->tp_mro;
  if (bases == nullptr || !PyTuple_Check(bases)) return nullptr;
  for (Py_ssize_t k = 0; k < PyTuple_GET_SIZE(bases); ++k) {
    PyObject* names = reinterpret_cast<PyTypeObject*>(PyTuple_GET_ITEM(bases, k))->tp_dict;
    PyObject* found = names != nullptr ? PyDict_GetItemString(names, name) : nullptr;
    if (found != nullptr) return found;
  }
  return nullptr;
}

// A set of a declared subclass, from the one list its pickle holds: made
// by set's (or frozenset's) own `__new__`, never the class's `__new__` or
// `__init__`, and filled by set's own code from the items hashed once and
// counted as a plain set's keys are.
PyResult<PyRef> make_set(PyObject* kind, PyObject* arguments) {
  if (!PyTuple_Check(arguments) || PyTuple_GET_SIZE(arguments) != 1 || !PyList_CheckExact(PyTuple_GET_ITEM(arguments, 0))) {
    return unpickling_error("a reply makes a set of one list of items");
  }
  PyRef items = PyRef::steal(PyList_AsTuple(PyTuple_GET_ITEM(arguments, 0)));
  if (!items) return PyErrorValue::fetch();
  PyRef tally = PyRef::steal(PyDict_New());
  if (!tally) return PyErrorValue::fetch();
  ZARVO_ASSIGN_OR_RETURN(PyRef keys, counted_keys(&PyTuple_GET_ITEM(items.get(), 0), PyTuple_GET_SIZE(items.get()),
                                                  1, tally.get()));
  const bool frozen = PyType_IsSubtype(reinterpret_cast<PyTypeObject*>(kind), &PyFrozenSet_Type);
  PyObject* base = reinterpret_cast<PyObject*>(frozen ? &PyFrozenSet_Type : &PySet_Type);
  PyRef make = PyRef::steal(PyObject_GetAttrString(base, "__new__"));
  if (!make) return PyErrorValue::fetch();
  PyRef value = PyRef::steal(frozen ? PyObject_CallFunctionObjArgs(make.get(), kind, keys.get(), nullptr)
                                    : PyObject_CallFunctionObjArgs(make.get(), kind, nullptr));
  if (!value) return PyErrorValue::fetch();
  if (!PyAnySet_Check(value.get()) || Py_REFCNT(value.get()) != 1) {
    return unpickling_error("a reply fills only the sets it makes");
  }
  if (!frozen) {
    PyRef update = PyRef::steal(PyObject_GetAttrString(base, "update"));
    if (!update) return PyErrorValue::fetch();
    PyRef done = PyRef::steal(PyObject_CallFunctionObjArgs(update.get(), value.get(), keys.get(), nullptr));
    if (!done) return PyErrorValue::fetch();
  }
  return value;
}

// Whether `kind` is a Flag whose combinations the standard library's own
// code makes: its metaclass's call and its `_missing_` are enum's.
PyResult<bool> standard_flag(PyObject* kind) {
  PyRef module = PyRef::steal(PyImport_ImportModule("enum"));
  if (!module) return PyErrorValue::fetch();
  PyRef flag = PyRef::steal(PyObject_GetAttrString(module.get(), "Flag"));
  PyRef int_flag = PyRef::steal(PyObject_GetAttrString(module.get(), "IntFlag"));
  PyRef meta = PyRef::steal(PyObject_GetAttrString(module.get(), "EnumMeta"));
  if (!flag || !int_flag || !meta || !PyType_Check(flag.get()) || !PyType_Check(meta.get())) {
    return PyErrorValue::fetch();
  }
  if (!PyType_IsSubtype(reinterpret_cast<PyTypeObject*>(kind), reinterpret_cast<PyTypeObject*>(flag.get()))) {
    return false;
  }
  PyObject* missing = defined(kind, "_missing_");
  const bool standard_missing = missing != nullptr && (missing == defined(flag.get(), "_missing_") ||
                                                       missing == defined(int_flag.get(), "_missing_"));
  PyObject* call = defined(reinterpret_cast<PyObject*>(Py_TYPE(kind)), "__call__");
  return standard_missing && call != nullptr && call == defined(meta.get(), "__call__");
}

// Whether `value` is an int no wider than the bits of the Flag's `members`
// (its `_member_map_`), or the inverse (~) of one: what combining and
// inverting them makes. A wider one would be kept as a member of the
// class, however wide (one whose text can't be written, say).
PyResult<bool> within_members_bits(PyObject* members, PyObject* value) {
  if (!PyLong_CheckExact(value) || members == nullptr || !PyDict_CheckExact(members)) return false;
  PyRef bits = PyRef::steal(PyLong_FromLong(0));
  if (!bits) return PyErrorValue::fetch();
  Py_ssize_t position = 0;
  PyObject* name = nullptr;
  PyObject* member = nullptr;
  while (PyDict_Next(members, &position, &name, &member)) {
    PyRef attributes = PyRef::steal(PyObject_GenericGetDict(member, nullptr));
    if (!attributes) return PyErrorValue::fetch();
    PyObject* own = PyDict_GetItemString(attributes.get(), "_value_");
    if (own == nullptr || !PyLong_Check(own)) continue;
    bits = PyRef::steal(PyNumber_Or(bits.get(), own));
    if (!bits) return PyErrorValue::fetch();
  }
  // The inverse of a combination (~x, negative) is a combination inverted.
  PyRef zero = PyRef::steal(PyLong_FromLong(0));
  if (!zero) return PyErrorValue::fetch();
  const int negative = PyObject_RichCompareBool(value, zero.get(), Py_LT);
  if (negative < 0) return PyErrorValue::fetch();
  PyRef combination = negative == 1 ? PyRef::steal(PyNumber_Invert(value)) : PyRef::borrow(value);
  if (!combination) return PyErrorValue::fetch();
  PyRef width = PyRef::steal(PyObject_CallMethod(bits.get(), "bit_length", nullptr));
  PyRef asked = PyRef::steal(PyObject_CallMethod(combination.get(), "bit_length", nullptr));
  if (!width || !asked) return PyErrorValue::fetch();
  const long most = PyLong_AsLong(width.get());
  const long wanted = PyLong_AsLong(asked.get());
  if ((most == -1 || wanted == -1) && PyErr_Occurred()) return PyErrorValue::fetch();
  return wanted <= most;
}

// The member of the Enum `kind` whose value a reply names, looked up among
// its members, never by calling the class (whose `_missing_` would run).
// A combination of a standard Flag's members is made by enum's own code.
PyResult<PyRef> enum_member(PyObject* kind, PyObject* arguments) {
  if (!PyTuple_Check(arguments) || PyTuple_GET_SIZE(arguments) != 1) {
    return unpickling_error("a reply makes an Enum member by calling its class with one value");
  }
  PyObject* value = PyTuple_GET_ITEM(arguments, 0);
  PyObject* by_value = defined(kind, "_value2member_map_");
  if (by_value != nullptr && PyDict_CheckExact(by_value)) {
    PyObject* member = PyDict_GetItemWithError(by_value, value);
    if (member != nullptr && PyObject_TypeCheck(member, reinterpret_cast<PyTypeObject*>(kind))) {
      return PyRef::borrow(member);
    }
    if (member == nullptr && PyErr_Occurred()) {
      if (!PyErr_ExceptionMatches(PyExc_TypeError)) return PyErrorValue::fetch();
      PyErr_Clear();  // an unhashable value: compared with each member's below
    }
  }
  PyObject* members = defined(kind, "_member_map_");
  if (members != nullptr && PyDict_CheckExact(members)) {
    Py_ssize_t position = 0;
    PyObject* name = nullptr;
    PyObject* member = nullptr;
    while (PyDict_Next(members, &position, &name, &member)) {
      if (!PyObject_TypeCheck(member, reinterpret_cast<PyTypeObject*>(kind))) continue;
      PyRef attributes = PyRef::steal(PyObject_GenericGetDict(member, nullptr));
      if (!attributes) return PyErrorValue::fetch();
      PyObject* own = PyDict_GetItemString(attributes.get(), "_value_");
      if (own == nullptr) continue;
      const int same = PyObject_RichCompareBool(own, value, Py_EQ);
      if (same < 0) return PyErrorValue::fetch();
      if (same == 1) return PyRef::borrow(member);
    }
  }
  ZARVO_ASSIGN_OR_RETURN(bool flag, standard_flag(kind));
  if (flag) {
    ZARVO_ASSIGN_OR_RETURN(bool within, within_members_bits(members, value));
    if (!within) return unpickling_error("a reply names a value of a Flag outside its members' bits");
    PyRef made = PyRef::steal(PyObject_Call(kind, arguments, nullptr));
    if (!made) return PyErrorValue::fetch();
    return made;
  }
  return unpickling_error("a reply names a value that no member of the Enum has");
}

// Whether `kind` is an Enum (an error in the check reads as no).
bool an_enum(PyObject* kind) {
  PyRef module = PyRef::steal(PyImport_ImportModule("enum"));
  PyRef base = module ? PyRef::steal(PyObject_GetAttrString(module.get(), "Enum")) : PyRef();
  const int found = base && PyType_Check(kind) && PyType_Check(base.get())
                        ? PyType_IsSubtype(reinterpret_cast<PyTypeObject*>(kind),
                                           reinterpret_cast<PyTypeObject*>(base.get()))
                        : 0;
  PyErr_Clear();
  return found == 1;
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
      if (an_enum(kind)) {
        ZARVO_ASSIGN_OR_RETURN(PyRef member, enum_member(kind, arguments));
        made = member.release();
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
    {
        "_counted_keys",
        reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(&counted_keys_function)),
        METH_FASTCALL | METH_KEYWORDS,
        "_counted_keys(items, stride, tally)\n--\n\n"
        "The exact dict of the keys among items (every stride-th, each followed\n"
        "by its value when stride is 2), each hashed once and counted in tally;\n"
        "raises pickle.UnpicklingError past 16 keys of one hash value.\n",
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
