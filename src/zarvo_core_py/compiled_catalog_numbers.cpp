// CompiledCatalog: numbers, percents, currencies and their input.
#include "i18n/artifact/loader.hpp"
#include "i18n/format/number_format.hpp"
#include "zarvo_core_py/compiled_catalog_methods.hpp"
#include "zarvo_core_py/function_call.hpp"

namespace zarvo::py {

namespace {

constexpr std::string_view kNumberParameters[] = {"locale", "profile", "value"};
constexpr FunctionDescription kFormatNumber{"format_number()", kNumberParameters, 3};

}  // namespace

PyObject* catalog_format_number(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return call_with_arguments<3>(kFormatNumber, args, nargs, kwnames, [&](CallSlots slots) -> PyResult<PyRef> {
    ZARVO_ASSIGN_OR_RETURN(std::string_view locale, convert_argument("locale", slots[0], borrow_text_argument));
    ZARVO_ASSIGN_OR_RETURN(std::string_view profile, convert_argument("profile", slots[1], borrow_text_argument));
    ZARVO_ASSIGN_OR_RETURN(std::string_view value, convert_argument("value", slots[2], borrow_text_argument));
    return text_or_raise(i18n::format_number_with_profile(catalog_runtime(self).formats->number, locale, profile, value));
  });
}

}  // namespace zarvo::py
