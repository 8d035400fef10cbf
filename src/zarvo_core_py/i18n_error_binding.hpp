// Raising a catalog-side error: `raise_i18n_compile_error` turns an
// I18nError into the I18nCompileError instance the binding raises.
#pragma once

#include "i18n/artifact/i18n_error.hpp"
#include "zarvo_core_py/py_error.hpp"

namespace zarvo::py {

// The exception whose single argument is the message, with `code` set first
// and then `diagnostic_json`; or the Python error of a failed attribute set.
PyErrorValue raise_i18n_compile_error(i18n::I18nError error);

}  // namespace zarvo::py
