// Type creation and the lazily filled type cells.
#include "zarvo_core_py/class_registry.hpp"

#include <fmt/format.h>

#include <algorithm>

#include "support/internal_failure.hpp"

namespace zarvo::py {

namespace {

// Item access by integer position for classes that only define a subscript:
// forwards `self[i]` to the mapping subscript, which makes iteration work.
PyObject* forward_sequence_item(PyObject* self, Py_ssize_t index) {
  // Iteration calls this with 0, 1, 2 and so on until the subscript raises IndexError, so a
  // subscript that never raises it would make iteration endless.
  PyObject* key = PyLong_FromSsize_t(index);
  if (key == nullptr) {
    return nullptr;
  }
  PyObject* item = Py_TYPE(self)->tp_as_mapping->mp_subscript(self, key);
  Py_DECREF(key);
  return item;
}

PyResult<PyTypeObject*> create_type(const ClassDescription& description) {
  // The slots are copied because the entries added below must sit in one array with the class's
  // own, which are const. CompiledCatalog, with three slots and no subscript, ends up with six:
  // its three, then doc, base and terminator.
  std::vector<PyType_Slot> slots(description.slots.begin(), description.slots.end());
  const bool has_subscript = std::any_of(slots.begin(), slots.end(),
                                         [](const PyType_Slot& slot) { return slot.slot == Py_mp_subscript; });
  if (has_subscript) {
    slots.push_back({Py_sq_item, reinterpret_cast<void*>(&forward_sequence_item)});
  }
  slots.push_back({Py_tp_doc, const_cast<char*>(description.doc)});
  PyObject* base = description.base != nullptr ? reinterpret_cast<PyObject*>(description.base())
                                               : reinterpret_cast<PyObject*>(&PyBaseObject_Type);
  slots.push_back({Py_tp_base, base});
  slots.push_back({0, nullptr});

  unsigned int flags = Py_TPFLAGS_DEFAULT;
  if (description.subclassable) {
    flags |= Py_TPFLAGS_BASETYPE;
  }
  // Calling the type from Python then raises TypeError; `new_instance` still works, as it goes
  // straight to the allocator.
  if (!description.constructible) {
    flags |= Py_TPFLAGS_DISALLOW_INSTANTIATION;
  }
  // `slots.data()` is taken after the last push_back, since growing the vector can move its
  // storage.
  PyType_Spec spec{description.spec_name, static_cast<int>(description.basicsize), 0, flags, slots.data()};
  PyObject* type = PyType_FromSpec(&spec);
  if (type == nullptr) {
    return PyErrorValue::fetch();
  }
  return reinterpret_cast<PyTypeObject*>(type);
}

// The cause is made an instance before the new error is set. PyException_SetCause steals the
// reference it gets, hence `release`.
PyErrorValue runtime_error_with_cause(const std::string& message, PyErrorValue cause) {
  PyRef cause_instance = cause.instance();
  PyErr_SetString(PyExc_RuntimeError, message.c_str());
  PyErrorValue error = PyErrorValue::fetch();
  PyRef runtime = error.instance();
  PyException_SetCause(runtime.get(), cause_instance.release());
  return PyErrorValue::from_instance(std::move(runtime));
}

// Lists the current thread as computing for as long as the mark lives, so an error return removes
// it too. The lock covers the list changes alone: an attribute's `compute` may re-enter
// `get_type_object`, which takes the same non-recursive mutex.
class ComputingMark {
 public:
  ComputingMark(std::mutex& mutex, std::vector<std::thread::id>& threads) : mutex_(mutex), threads_(threads) {
    std::lock_guard lock(mutex_);
    threads_.push_back(std::this_thread::get_id());
  }
  ~ComputingMark() {
    std::lock_guard lock(mutex_);
    threads_.erase(std::find(threads_.begin(), threads_.end(), std::this_thread::get_id()));
  }
  ComputingMark(const ComputingMark&) = delete;
  ComputingMark& operator=(const ComputingMark&) = delete;

 private:
  std::mutex& mutex_;
  std::vector<std::thread::id>& threads_;
};

}  // namespace

PyResult<PyTypeObject*> get_type_object(const ClassDescription& description, TypeCell& cell) {
  // This acquire pairs with the release store at the end, so a thread that reads true also sees
  // the finished attributes.
  if (cell.attributes_ready_.load(std::memory_order_acquire)) {
    return cell.type_.load(std::memory_order_acquire);
  }
  PyTypeObject* type = cell.type_.load(std::memory_order_acquire);
  if (type == nullptr) {
    PyResult<PyTypeObject*> created = create_type(description);
    if (!created.ok()) {
      return runtime_error_with_cause(fmt::format("An error occurred while initializing class {}", description.name),
                                      created.take_error());
    }
    // If another thread stored its type first, the exchange fails and puts that type in
    // `expected`; this thread drops its own and goes on with the stored one.
    PyTypeObject* expected = nullptr;
    if (cell.type_.compare_exchange_strong(expected, created.value(), std::memory_order_acq_rel)) {
      type = created.value();  // the cell keeps this reference until the process ends
    } else {
      Py_DECREF(created.value());
      type = expected;
    }
  }
  {
    std::lock_guard lock(cell.computing_mutex_);
    if (std::find(cell.computing_.begin(), cell.computing_.end(), std::this_thread::get_id()) !=
        cell.computing_.end()) {
      return type;
    }
  }
  ComputingMark mark(cell.computing_mutex_, cell.computing_);
  for (const ClassAttribute& attribute : description.class_attributes) {
    PyResult<PyRef> value = attribute.compute();
    if (!value.ok()) {
      // On failure the type stays in the cell and the ready flag stays false, so the next call
      // skips creation and computes the attributes again from the first.
      return runtime_error_with_cause(
          fmt::format("An error occurred while initializing `{}.{}`", description.name, attribute.name),
          value.take_error());
    }
    if (PyObject_SetAttrString(reinterpret_cast<PyObject*>(type), attribute.name, value.value().get()) != 0) {
      return runtime_error_with_cause(fmt::format("An error occurred while initializing `{}.__dict__`", description.name),
                                      PyErrorValue::fetch());
    }
  }
  cell.attributes_ready_.store(true, std::memory_order_release);
  return type;
}

PyTypeObject* get_type_object_or_fail(const ClassDescription& description, TypeCell& cell) {
  PyResult<PyTypeObject*> type = get_type_object(description, cell);
  if (type.ok()) {
    return type.value();
  }
  // Reporting the error as unraisable also clears it, so no Python exception is pending when the
  // C++ one is thrown.
  type.error().restore();
  PyErr_WriteUnraisable(nullptr);
  throw support::InternalFailure(fmt::format("failed to create type object for `{}`", description.name));
}

}  // namespace zarvo::py
