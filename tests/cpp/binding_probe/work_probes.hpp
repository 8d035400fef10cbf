// The probe's work counters: engine calls run with their step tallies on,
// so growth tests compare counted work instead of seconds (see
// work_probes.cpp).
#pragma once

#include <Python.h>

namespace zarvo::py::probe {

// The functions, ended by an entry whose name is null.
PyMethodDef* work_probe_functions();

}  // namespace zarvo::py::probe
