// Type objects of the exposed classes: creation, caching and registration.
//
// Each class is described once by a static `ClassDescription` and owns one
// process-wide `TypeCell`. The getter creates the type from a type
// specification on first use ("builtins.<Name>", so `__module__` reads
// "builtins"), stores it once (a type made by a thread that lost the race is
// dropped), then computes the class attributes (variant classes, enumeration
// members) before the type is handed out for the first time. A thread that
// asks for the type while it is itself computing those attributes gets the
// type at once, so an attribute may need its own class.
//
// No class has an instance dictionary, weak references or a GC traverse
// slot. Classes without a constructor get Py_TPFLAGS_DISALLOW_INSTANTIATION;
// only the sum-type bases and CatalogCompiler are subclassable.
#pragma once

#include <atomic>
#include <mutex>
#include <new>
#include <span>
#include <thread>
#include <vector>

#include "zarvo_core_py/py_error.hpp"

namespace zarvo::py {

struct ClassAttribute {
  const char* name;
  PyResult<PyRef> (*compute)();
};

struct ClassDescription {
  const char* name;       // __name__ and __qualname__
  const char* spec_name;  // "builtins." + name; static storage (the type keeps the pointer)
  const char* doc;        // with the text signature prefix when constructible
  PyTypeObject* (*base)();  // infallible getter of the base class, or null for object
  bool subclassable;
  bool constructible;
  Py_ssize_t basicsize;
  std::span<const PyType_Slot> slots;  // protocol slots; doc, base and terminator are added
  std::span<const ClassAttribute> class_attributes;
};

class TypeCell {
 public:
  TypeCell() = default;
  TypeCell(const TypeCell&) = delete;
  TypeCell& operator=(const TypeCell&) = delete;

 private:
  friend PyResult<PyTypeObject*> get_type_object(const ClassDescription&, TypeCell&);
  std::atomic<PyTypeObject*> type_{nullptr};
  std::atomic<bool> attributes_ready_{false};
  std::mutex computing_mutex_;
  std::vector<std::thread::id> computing_;
};

// The class's type object (borrowed), created on first use.
PyResult<PyTypeObject*> get_type_object(const ClassDescription& description, TypeCell& cell);
// The same for callers that cannot pass an error on: the error is printed as
// unraisable and InternalFailure "failed to create type object for `{}`" is
// thrown.
PyTypeObject* get_type_object_or_fail(const ClassDescription& description, TypeCell& cell);

// An instance layout: the object header followed by the native value.
template <class Value>
struct Instance {
  PyObject_HEAD
  Value value;
};

template <class Value>
Value& value_of(PyObject* object) {
  return reinterpret_cast<Instance<Value>*>(object)->value;
}

// Allocates an instance of `type` without running any constructor and moves
// `value` into it.
template <class Value>
PyResult<PyRef> new_instance(PyTypeObject* type, Value&& value) {
  allocfunc allocate = type->tp_alloc != nullptr ? type->tp_alloc : PyType_GenericAlloc;
  PyObject* object = allocate(type, 0);
  if (object == nullptr) {
    return PyErrorValue::fetch();
  }
  new (&reinterpret_cast<Instance<std::decay_t<Value>>*>(object)->value) std::decay_t<Value>(std::move(value));
  return PyRef::steal(object);
}

// The deallocator for classes holding a `Value`.
template <class Value>
void deallocate_instance(PyObject* object) {
  PyTypeObject* type = Py_TYPE(object);
  reinterpret_cast<Instance<Value>*>(object)->value.~Value();
  type->tp_free(object);
  Py_DECREF(type);
}

}  // namespace zarvo::py
