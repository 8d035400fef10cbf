// The keys of a set or dict that a worker's reply fills, hashed once each
// and counted by hash value before any container takes them: keys that
// all hash alike cost the host time quadratic in their number as a
// container takes them, so more than `kMostKeysOfOneHash` of one value are
// refused. What passes is an exact dict of the keys (and their values)
// that holds each key's hash: a set, frozenset or dict filled from it takes
// the hashes it holds, and never hashes a key again.
#pragma once

#include <Python.h>

#include "zarvo_core_py/py_error.hpp"
#include "zarvo_core_py/py_ref.hpp"

namespace zarvo::py {

inline constexpr Py_ssize_t kMostKeysOfOneHash = 16;

// The dict of the keys among `items` (every `stride`th from the first,
// `stride` 1 or 2; with 2, each key's value follows it, else None), each
// counted in `tally` ({hash value: count}, kept by the caller for a
// container that is filled in several batches). Raises
// pickle.UnpicklingError past the bound.
PyResult<PyRef> counted_keys(PyObject* const* items, Py_ssize_t count, Py_ssize_t stride, PyObject* tally);

// `_native._counted_keys(items, stride, tally)`: the same for a list.
PyObject* counted_keys_function(PyObject* module, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames);

}  // namespace zarvo::py
