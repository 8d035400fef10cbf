// Fetching, making and raising Python errors held as values.
#include "zarvo_core_py/py_error.hpp"

#include "support/internal_failure.hpp"
#include "zarvo_core_py/exceptions.hpp"

namespace zarvo::py {

namespace {

// Moves Python errors between the interpreter's pending state and values that C++ code can return.
// An error value is either fetched, holding a finished exception, or lazy, holding a class tag and
// a message from which instance() makes the exception when asked. restore() goes the other way and
// sets the exception as pending again. A fetch with nothing pending yields a SystemError, so a
// fetched value has an exception to hold.
PyRef take_pending_exception() {
#if PY_VERSION_HEX >= 0x030C0000
  return PyRef::steal(PyErr_GetRaisedException());
#else
  PyObject* type = nullptr;
  PyObject* value = nullptr;
  PyObject* traceback = nullptr;
  PyErr_Fetch(&type, &value, &traceback);
  if (type == nullptr) {
    return PyRef();
  }
  // Before normalising, the value may be null or a bare argument such as a str; afterwards it is
  // an exception instance.
  PyErr_NormalizeException(&type, &value, &traceback);
  if (traceback != nullptr && value != nullptr) {
    // Only the value is kept, so the traceback has to be stored on it before its own reference is
    // dropped.
    PyException_SetTraceback(value, traceback);
  }
  Py_XDECREF(type);
  Py_XDECREF(traceback);
  return PyRef::steal(value);
#endif
}

PyRef no_exception_set_error() {
  PyErr_SetString(PyExc_SystemError, "attempted to fetch exception but none was set");
  return take_pending_exception();
}

PyObject* lazy_class_object(LazyErrorClass error_class) {
  switch (error_class) {
    case LazyErrorClass::kValueError:
      return PyExc_ValueError;
    case LazyErrorClass::kSyntaxError:
      return PyExc_SyntaxError;
    case LazyErrorClass::kTypeError:
      return PyExc_TypeError;
    case LazyErrorClass::kTemplateFormatError:
      return template_format_error_type();
    case LazyErrorClass::kI18nCompileError:
      return i18n_compile_error_type();
  }
  throw support::InternalFailure("unknown deferred error class");
}

}  // namespace

PyErrorValue PyErrorValue::fetch() {
  PyRef pending = take_pending_exception();
  if (!pending) {
    pending = no_exception_set_error();
  }
  return PyErrorValue(Fetched{std::move(pending)});
}

PyRef PyErrorValue::instance() const {
  if (const auto* fetched = std::get_if<Fetched>(&state_)) {
    return fetched->instance;
  }
  const auto& lazy = std::get<Lazy>(state_);
  PyObject* error_class = lazy_class_object(lazy.error_class);
  PyRef message = PyRef::steal(
      PyUnicode_FromStringAndSize(lazy.message.data(), static_cast<Py_ssize_t>(lazy.message.size())));
  if (!message) {
    PyErr_Clear();
    throw support::InternalFailure("failed to make a Python str of an error message");
  }
  PyRef instance = PyRef::steal(PyObject_CallOneArg(error_class, message.get()));
  // If the constructor raises, that exception is returned instead, so callers that need a certain
  // class must check what they got.
  if (!instance) {
    PyRef failure = take_pending_exception();
    return failure ? failure : no_exception_set_error();
  }
  return instance;
}

PyObject* PyErrorValue::fetched_type() const {
  if (const auto* fetched = std::get_if<Fetched>(&state_)) {
    return reinterpret_cast<PyObject*>(Py_TYPE(fetched->instance.get()));
  }
  // A lazy error has no exception object yet, so its type is reported as null.
  return nullptr;
}

void PyErrorValue::restore() const {
  PyRef exception = instance();
#if PY_VERSION_HEX >= 0x030C0000
  PyErr_SetRaisedException(exception.release());
#else
  PyObject* type = reinterpret_cast<PyObject*>(Py_TYPE(exception.get()));
  // PyErr_Restore takes over all three references. The type is only borrowed from the object and
  // needs one of its own, while PyException_GetTraceback already returns a new reference or null.
  Py_INCREF(type);
  PyObject* traceback = PyException_GetTraceback(exception.get());
  PyErr_Restore(type, exception.release(), traceback);
#endif
}

}  // namespace zarvo::py
