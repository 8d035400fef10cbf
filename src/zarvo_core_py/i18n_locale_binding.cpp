// The locale functions of the i18n submodule: canonicalize_locale,
// locale_direction and request_locale. Their failures are ValueErrors.
#include "i18n/locale/request_locale.hpp"
#include "i18n/runtime/locale_direction.hpp"
#include "zarvo_core_py/arguments.hpp"
#include "zarvo_core_py/function_call.hpp"
#include "zarvo_core_py/module_support.hpp"
#include "zarvo_core_py/submodules.hpp"

namespace zarvo::py {

namespace {

// The two one-argument functions share this name list. In each description the last number equals
// the length of its name list and the template argument of the matching call_with_arguments call,
// so a new parameter means changing the names, both counts and the slot reads together.
constexpr std::string_view kParameters[] = {"value"};
constexpr FunctionDescription kCanonicalize{"canonicalize_locale()", kParameters, 1};
constexpr FunctionDescription kDirection{"locale_direction()", kParameters, 1};
constexpr std::string_view kRequestParameters[] = {"accept_language", "active", "default"};
constexpr FunctionDescription kRequest{"request_locale()", kRequestParameters, 3};

PyObject* canonicalize_locale(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return call_with_arguments<1>(kCanonicalize, args, nargs, kwnames, [](CallSlots slots) -> PyResult<PyRef> {
    // The view points into memory owned by the argument, so it is used only within this call.
    ZARVO_ASSIGN_OR_RETURN(std::string_view value, convert_argument("value", slots[0], borrow_text_argument));
    auto canonical = i18n::canonicalize_locale(value);
    // Alternative 1 holds the failure message, which becomes the text of the ValueError;
    // alternative 0 holds the canonical form.
    if (canonical.index() == 1) return lazy_value_error(std::get<1>(std::move(canonical)));
    return new_text(std::get<0>(canonical));
  });
}

PyObject* locale_direction(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return call_with_arguments<1>(kDirection, args, nargs, kwnames, [](CallSlots slots) -> PyResult<PyRef> {
    ZARVO_ASSIGN_OR_RETURN(std::string_view value, convert_argument("value", slots[0], borrow_text_argument));
    // The result has three outcomes: a message raises ValueError, an empty optional returns None
    // without an error, and a direction returns text.
    auto direction = i18n::locale_direction(value);
    if (auto* message = std::get_if<std::string>(&direction)) return lazy_value_error(std::move(*message));
    const auto& found = std::get<std::optional<i18n::TextDirection>>(direction);
    if (!found) return PyRef::borrow(Py_None);
    // Any value other than kRightToLeft gives "ltr", so a further enumerator would need its own
    // case here.
    return new_text(*found == i18n::TextDirection::kRightToLeft ? "rtl" : "ltr");
  });
}

PyObject* request_locale(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return call_with_arguments<3>(kRequest, args, nargs, kwnames, [](CallSlots slots) -> PyResult<PyRef> {
    // Arguments are converted in parameter order and the first failure returns, so when both
    // accept_language and default are bad, the error is about accept_language.
    ZARVO_ASSIGN_OR_RETURN(std::string_view header,
                           convert_argument("accept_language", slots[0], borrow_text_argument));
    // The list is converted into strings of its own, while the header and the fallback stay views
    // into their arguments.
    ZARVO_ASSIGN_OR_RETURN(std::vector<std::string> active,
                           convert_argument("active", slots[1], extract_text_list_argument));
    ZARVO_ASSIGN_OR_RETURN(std::string_view fallback, convert_argument("default", slots[2], borrow_text_argument));
    return new_text(i18n::locale::request_locale(header, active, fallback));
  });
}

// METH_FASTCALL with METH_KEYWORDS makes the interpreter call the four-parameter form, so flags
// and signature must change together. PyCFunction has two parameters; the detour through void
// (*)() keeps compilers from warning about the mismatched cast. The definition has static storage
// because function objects keep a pointer to it.
PyMethodDef canonicalize_definition = {
    "canonicalize_locale", reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(&canonicalize_locale)),
    METH_FASTCALL | METH_KEYWORDS,
    "canonicalize_locale(value)\n--\n\nReturn the canonical BCP 47 form of a Unicode locale identifier."};

PyMethodDef direction_definition = {
    "locale_direction", reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(&locale_direction)),
    METH_FASTCALL | METH_KEYWORDS,
    "locale_direction(value)\n--\n\nReturn \"rtl\", \"ltr\" or None for the writing direction of a locale."};

}  // namespace

PyMethodDef request_definition = {
    "request_locale", reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(&request_locale)),
    METH_FASTCALL | METH_KEYWORDS,
    "request_locale(accept_language, active, default)\n--\n\n"
    "Return the active locale that serves an Accept-Language header best, else the default."};

PyStatus add_i18n_locale_functions(PyObject* module) {
  ZARVO_RETURN_IF_ERROR(add_function(module, &canonicalize_definition));
  ZARVO_RETURN_IF_ERROR(add_function(module, &direction_definition));
  return add_function(module, &request_definition);
}

}  // namespace zarvo::py
