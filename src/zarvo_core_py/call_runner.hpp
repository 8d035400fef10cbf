// The entry of every module function, constructor, method and slot.
//
// `run_python_call` runs a binding body on the caller's thread with the
// interpreter lock held and never lets a C++ exception cross into the
// interpreter: the body returns a PyResult; an error value is raised; any
// exception thrown out of the body (a broken invariant, an allocation
// failure) is turned into `zarvo_core._native.InternalError` after the C++
// frames between the throw and here have been left, so locks held in them are
// released on the way. The entry routines themselves are `noexcept`.
#pragma once

#include <exception>
#include <new>

#include "zarvo_core_py/py_error.hpp"

namespace zarvo::py {

// Counts, per thread, the nested calls that hold the interpreter lock. The
// engines never touch Python; this exists so that binding helpers can check
// that they run inside the runner.
class InterpreterLockMark {
 public:
  InterpreterLockMark() { ++depth_; }
  ~InterpreterLockMark() { --depth_; }
  InterpreterLockMark(const InterpreterLockMark&) = delete;
  InterpreterLockMark& operator=(const InterpreterLockMark&) = delete;
  static bool held() { return depth_ > 0; }

 private:
  static inline thread_local int depth_ = 0;
};

// Raises InternalError with `message` (never throws). If the exception type
// itself cannot be had, RuntimeError is raised instead.
void raise_internal_error(const char* message) noexcept;

// Turns the C++ exception being handled into a Python exception: memory
// exhaustion into MemoryError, anything else into InternalError. Call only
// from a catch block.
inline void raise_current_failure() noexcept {
  try {
    throw;
  } catch (const std::bad_alloc&) {
    PyErr_NoMemory();
  } catch (const std::exception& failure) {
    raise_internal_error(failure.what());
  } catch (...) {
    raise_internal_error("unknown internal failure");
  }
}

// Runs `body` (returning PyResult<PyRef>) and hands the interpreter a new
// reference, or null with an exception set.
template <class Body>
PyObject* run_python_call(Body&& body) noexcept {
  InterpreterLockMark mark;
  try {
    PyResult<PyRef> result = body();
    if (result.ok()) {
      PyRef value = result.take();
      if (!value) {
        PyErrorValue::fetch().restore();
        return nullptr;
      }
      return value.release();
    }
    result.error().restore();
    return nullptr;
  } catch (...) {
    raise_current_failure();
    return nullptr;
  }
}

// The same for slots that return an int status (0 or -1).
template <class Body>
int run_python_status_call(Body&& body) noexcept {
  InterpreterLockMark mark;
  try {
    PyStatus result = body();
    if (result.ok()) {
      return 0;
    }
    result.error().restore();
    return -1;
  } catch (...) {
    raise_current_failure();
    return -1;
  }
}

// The same for slots that return a size (or -1 with an error set).
template <class Body>
Py_ssize_t run_python_size_call(Body&& body) noexcept {
  InterpreterLockMark mark;
  try {
    PyResult<Py_ssize_t> result = body();
    if (result.ok()) {
      return result.value();
    }
    result.error().restore();
    return -1;
  } catch (...) {
    raise_current_failure();
    return -1;
  }
}

}  // namespace zarvo::py
