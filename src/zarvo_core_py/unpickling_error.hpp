// `pickle.UnpicklingError` with a message: what the isolated evaluator's
// reply bindings raise for a reply no honest worker sends.
#pragma once

#include <string>

#include "zarvo_core_py/py_error.hpp"

namespace zarvo::py {

PyErrorValue unpickling_error(const std::string& message);

}  // namespace zarvo::py
