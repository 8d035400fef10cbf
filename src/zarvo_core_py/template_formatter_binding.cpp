// Binding of the `template_formatter` submodule: `format_template(source)`.
//
// The body borrows the source for the length of the call and runs the
// verified formatting of src/template_formatter. A refusal becomes one
// `TemplateFormatError` with `code`, `message`, `range` and `diagnostic`
// set in this order.
#include "template_formatter/format_and_verify.hpp"
#include "zarvo_core_py/exceptions.hpp"
#include "zarvo_core_py/function_call.hpp"
#include "zarvo_core_py/module_support.hpp"
#include "zarvo_core_py/parse_diagnostic.hpp"
#include "zarvo_core_py/submodules.hpp"
#include "zarvo_core_py/template_format_error_binding.hpp"

namespace zarvo::py {

namespace tf = zarvo::template_formatter;

namespace {

// Without a range the attribute is still set, to None, so a handler can read `range` on every
// error this file builds. A span from 3 to 9 becomes the tuple (3, 9).
PyStatus set_error_range(PyObject* exception, const std::optional<tf::Span>& range) {
  if (!range) return set_error_attribute_none(exception, "range");
  PyRef start = PyRef::steal(PyLong_FromUnsignedLongLong(range->start));
  if (!start) return fetch_python_error();
  PyRef end = PyRef::steal(PyLong_FromUnsignedLongLong(range->end));
  if (!end) return fetch_python_error();
  // `PyTuple_Pack` takes its own references to both ints and setting the attribute takes one to
  // the tuple, so all three locals still release theirs at the end of the scope.
  PyRef pair = PyRef::steal(PyTuple_Pack(2, start.get(), end.get()));
  if (!pair) return fetch_python_error();
  if (PyObject_SetAttrString(exception, "range", pair.get()) != 0) return fetch_python_error();
  return ok_status();
}

}  // namespace

// Works as a chain of steps that can each fail. The return type is itself an error value, so a
// step that fails returns its own Python error in place of the format error, and callers treat
// both results alike.
PyErrorValue raise_template_format_error(tf::FormatError error) {
  // The message is needed twice: here for the exception itself and below for the `message`
  // attribute. Only the later use may move it out.
  PyRef exception = lazy_template_format_error(error.message).instance();
  // An instance of another class is the error raised while making the exception, and it goes back
  // as it is, without the four attributes.
  if (!PyErr_GivenExceptionMatches(exception.get(), template_format_error_type())) {
    return PyErrorValue::from_instance(std::move(exception));  // making the exception failed
  }
  ZARVO_RETURN_IF_ERROR(set_error_code(exception.get(), tf::format_error_code(error.kind)));
  ZARVO_RETURN_IF_ERROR(set_error_text_attribute(exception.get(), "message", std::move(error.message)));
  ZARVO_RETURN_IF_ERROR(set_error_range(exception.get(), error.range));
  // `error` was taken by value, so the diagnostic can be moved out of it.
  if (error.diagnostic) {
    PyResult<PyRef> diagnostic = new_parse_diagnostic(std::move(*error.diagnostic));
    if (!diagnostic.ok()) return diagnostic.take_error();
    ZARVO_RETURN_IF_ERROR(set_error_diagnostic(exception.get(), diagnostic.take()));
  } else {
    ZARVO_RETURN_IF_ERROR(set_error_attribute_none(exception.get(), "diagnostic"));
  }
  return PyErrorValue::from_instance(std::move(exception));
}

// Sharing the function above means that a missing range becomes None here too.
PyErrorValue raise_provider_invalid(std::optional<tf::Span> range, std::string message) {
  return raise_template_format_error(tf::provider_invalid_error(range, std::move(message)));
}

namespace {

constexpr std::string_view kFormatTemplateParameters[] = {"source"};
constexpr FunctionDescription kFormatTemplate{"format_template()", kFormatTemplateParameters, 1};

// The parameter list has to fit the flags in the method definition below: an argument array, its
// positional count and the tuple of keyword names. The casts there hide a mismatch from the
// compiler.
PyObject* format_template(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return call_with_arguments<1>(kFormatTemplate, args, nargs, kwnames, [](CallSlots slots) -> PyResult<PyRef> {
    ZARVO_ASSIGN_OR_RETURN(std::string_view source, convert_argument("source", slots[0], borrow_text_argument));
    auto formatted = tf::format_and_verify(source);
    // The error value converts to a failed result, so a refusal leaves the lambda the same way as
    // a failed argument conversion.
    if (!formatted.ok()) return raise_template_format_error(formatted.error());
    return new_text(formatted.value());
  });
}

// Python function objects keep a pointer to this definition, so it needs static storage. The
// docstring up to the `--` line is what Python shows as the signature.
PyMethodDef format_template_definition = {
    "format_template",
    reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(&format_template)),
    METH_FASTCALL | METH_KEYWORDS,
    "format_template(source)\n--\n\n"
    "Format authored Zarvo template text without app discovery or global state.\n\n"
    "Raises `TemplateFormatError` with a stable `code`, optional UTF-8 byte\n"
    "`range`, and optional parser `diagnostic` when the formatter refuses the\n"
    "input.",
};

}  // namespace

// The embedded members are added only once `format_template` is in the module; the first failure
// ends the setup.
PyStatus add_template_formatter_members(PyObject* module) {
  ZARVO_RETURN_IF_ERROR(add_function(module, &format_template_definition));
  return add_embedded_format_members(module);
}

}  // namespace zarvo::py
