// The TextCatalog class of the i18n submodule: one checked plain-text
// Fluent source.
#pragma once

#include "zarvo_core_py/py_error.hpp"

namespace zarvo::py {

PyStatus add_text_catalog_class(PyObject* module);

}  // namespace zarvo::py
