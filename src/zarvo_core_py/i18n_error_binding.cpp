/*
 * The exception is instantiated up front because both attributes are set on the object itself; a
 * failed set returns early, and the half-filled instance is released with its PyRef.
 */
#include "zarvo_core_py/i18n_error_binding.hpp"

#include "zarvo_core_py/exceptions.hpp"

namespace zarvo::py {

PyErrorValue raise_i18n_compile_error(i18n::I18nError error) {
  PyRef exception = lazy_i18n_compile_error(error.message).instance();
  PyStatus code = set_error_code(exception.get(), error.code);
  if (!code.ok()) return code.take_error();
  PyStatus diagnostic = set_error_text_attribute(exception.get(), "diagnostic_json", i18n::diagnostic_json(error));
  if (!diagnostic.ok()) return diagnostic.take_error();
  return PyErrorValue::from_instance(std::move(exception));
}

}  // namespace zarvo::py
