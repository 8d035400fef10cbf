// Python errors as values.
//
// A binding body never leaves a Python exception pending on its own: it
// returns a `PyResult<T>`, either a value or a `PyErrorValue`. An error value
// is either an exception already raised by the interpreter (fetched, with its
// traceback) or a deferred one: a class and a message, whose exception object
// is only made when it is raised or when a raiser needs the instance to set
// attributes on it. The call runner raises the error when the body returns.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <variant>

#include "zarvo_core_py/py_ref.hpp"

namespace zarvo::py {

// The classes a deferred error can name.
enum class LazyErrorClass {
  kValueError,
  kSyntaxError,
  kTypeError,
  kTemplateFormatError,
  kI18nCompileError,
};

class PyErrorValue {
 public:
  // Takes the interpreter's pending error; when none is pending, a
  // `SystemError` "attempted to fetch exception but none was set".
  static PyErrorValue fetch();
  // A deferred error of `error_class` whose single argument is `message`.
  static PyErrorValue lazy(LazyErrorClass error_class, std::string message) {
    return PyErrorValue(Lazy{error_class, std::move(message)});
  }
  // Wraps an exception instance that is ready to be raised.
  static PyErrorValue from_instance(PyRef instance) { return PyErrorValue(Fetched{std::move(instance)}); }

  // The exception instance, made now if the error was deferred. Failure to
  // make it yields the error of that failure instead.
  PyRef instance() const;
  // Sets the error as the interpreter's current exception.
  void restore() const;

  bool is_lazy() const { return std::holds_alternative<Lazy>(state_); }
  // The Python class of a fetched error (borrowed), or null when lazy.
  PyObject* fetched_type() const;

 private:
  struct Fetched {
    PyRef instance;
  };
  struct Lazy {
    LazyErrorClass error_class;
    std::string message;
  };
  explicit PyErrorValue(Fetched fetched) : state_(std::move(fetched)) {}
  explicit PyErrorValue(Lazy lazy) : state_(std::move(lazy)) {}

  std::variant<Fetched, Lazy> state_;
};

// The deferred constructors shared by every binding.
inline PyErrorValue lazy_value_error(std::string message) {
  return PyErrorValue::lazy(LazyErrorClass::kValueError, std::move(message));
}
inline PyErrorValue lazy_syntax_error(std::string message) {
  return PyErrorValue::lazy(LazyErrorClass::kSyntaxError, std::move(message));
}
inline PyErrorValue lazy_template_format_error(std::string message) {
  return PyErrorValue::lazy(LazyErrorClass::kTemplateFormatError, std::move(message));
}
inline PyErrorValue lazy_i18n_compile_error(std::string message) {
  return PyErrorValue::lazy(LazyErrorClass::kI18nCompileError, std::move(message));
}
inline PyErrorValue lazy_type_error(std::string_view message) {
  return PyErrorValue::lazy(LazyErrorClass::kTypeError, std::string(message));
}

inline PyErrorValue fetch_python_error() { return PyErrorValue::fetch(); }

// A value or a Python error.
template <class T>
class [[nodiscard]] PyResult {
 public:
  PyResult(T value) : state_(std::in_place_index<0>, std::move(value)) {}
  PyResult(PyErrorValue error) : state_(std::in_place_index<1>, std::move(error)) {}

  bool ok() const { return state_.index() == 0; }
  T& value() { return std::get<0>(state_); }
  const T& value() const { return std::get<0>(state_); }
  T take() { return std::move(std::get<0>(state_)); }
  PyErrorValue& error() { return std::get<1>(state_); }
  PyErrorValue take_error() { return std::move(std::get<1>(state_)); }

 private:
  std::variant<T, PyErrorValue> state_;
};

// Success or a Python error.
struct Ok {};
using PyStatus = PyResult<Ok>;
inline PyStatus ok_status() { return PyStatus(Ok{}); }

// `ZARVO_ASSIGN_OR_RETURN(auto x, expr)`: evaluates `expr` (a PyResult); on
// failure returns its error from the enclosing function, else binds the
// value. `ZARVO_RETURN_IF_ERROR(expr)` does the same for a PyStatus.
#define ZARVO_PY_CONCAT_INNER(a, b) a##b
#define ZARVO_PY_CONCAT(a, b) ZARVO_PY_CONCAT_INNER(a, b)
#define ZARVO_ASSIGN_OR_RETURN(lhs, expression)                                 \
  auto ZARVO_PY_CONCAT(zarvo_result_, __LINE__) = (expression);                 \
  if (!ZARVO_PY_CONCAT(zarvo_result_, __LINE__).ok())                           \
    return ZARVO_PY_CONCAT(zarvo_result_, __LINE__).take_error();               \
  lhs = ZARVO_PY_CONCAT(zarvo_result_, __LINE__).take()
#define ZARVO_RETURN_IF_ERROR(expression)                                       \
  do {                                                                          \
    auto zarvo_status_ = (expression);                                          \
    if (!zarvo_status_.ok()) return zarvo_status_.take_error();                 \
  } while (false)

}  // namespace zarvo::py
