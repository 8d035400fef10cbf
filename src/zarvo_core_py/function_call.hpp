// Glue for the common shape of a binding: run through the call runner,
// match the arguments against a static description, then run the body with
// one slot per parameter.
#pragma once

#include <array>

#include "zarvo_core_py/arguments.hpp"
#include "zarvo_core_py/call_runner.hpp"

namespace zarvo::py {

using CallSlots = std::span<PyObject* const>;

// Module functions and methods (METH_FASTCALL | METH_KEYWORDS).
template <size_t N, class Body>
PyObject* call_with_arguments(const FunctionDescription& description, PyObject* const* args, Py_ssize_t nargs,
                              PyObject* kwnames, Body&& body) noexcept {
  return run_python_call([&]() -> PyResult<PyRef> {
    std::array<PyObject*, N> slots{};
    ZARVO_RETURN_IF_ERROR(extract_call_arguments(description, args, nargs, kwnames, slots));
    return body(CallSlots(slots));
  });
}

// Constructors (tp_new).
template <size_t N, class Body>
PyObject* construct_with_arguments(const FunctionDescription& description, PyObject* args, PyObject* kwargs,
                                   Body&& body) noexcept {
  return run_python_call([&]() -> PyResult<PyRef> {
    std::array<PyObject*, N> slots{};
    ZARVO_RETURN_IF_ERROR(extract_call_arguments(description, args, kwargs, slots));
    return body(CallSlots(slots));
  });
}

}  // namespace zarvo::py
