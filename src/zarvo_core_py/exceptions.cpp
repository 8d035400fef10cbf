// Creation of the exception types and the attribute setters.
#include "zarvo_core_py/exceptions.hpp"

#include <utility>

#include "support/control_escapes.hpp"
#include "support/internal_failure.hpp"
#include "support/text_excerpt.hpp"
#include "support/utf8_scalars.hpp"
#include "zarvo_core_py/once_cell.hpp"

namespace zarvo::py {

namespace {

PyObject* make_exception_type(const char* full_name, const char* doc, PyObject* base) {
  PyObject* type = PyErr_NewExceptionWithDoc(full_name, doc, base, nullptr);
  if (type == nullptr) {
    std::string detail = "unknown error";
    PyRef error = PyErrorValue::fetch().instance();
    if (PyObject* text = PyObject_Str(error.get())) {
      if (const char* utf8 = PyUnicode_AsUTF8(text)) {
        detail = utf8;
      }
      Py_DECREF(text);
    }
    PyErr_Clear();
    throw support::InternalFailure("Failed to initialize new exception type. " + detail);
  }
  return type;
}

PyObject* cached_type(GilOnceCell<PyObject*>& cell, const char* full_name, const char* doc, PyObject* base) {
  PyResult<PyObject* const*> stored = cell.get_or_init([&]() -> PyResult<PyObject*> {
    // The cell keeps this strong reference until the process ends.
    return make_exception_type(full_name, doc, base);
  });
  support::check_invariant(stored.ok(), "exception type cell failed without an error");
  return *stored.value();
}

PyStatus set_attribute(PyObject* exception, const char* name, PyObject* value) {
  PyRef key = PyRef::steal(PyUnicode_FromString(name));
  if (!key) {
    PyErr_Clear();
    throw support::InternalFailure("failed to make a Python str of an attribute name");
  }
  if (PyObject_SetAttr(exception, key.get(), value) != 0) {
    return PyErrorValue::fetch();
  }
  return ok_status();
}

PyRef text_object(std::string_view text) {
  PyRef object = PyRef::steal(PyUnicode_FromStringAndSize(text.data(), static_cast<Py_ssize_t>(text.size())));
  if (!object) {
    PyErr_Clear();
    throw support::InternalFailure("failed to make a Python str of an error attribute");
  }
  return object;
}

}  // namespace

PyObject* template_format_error_type() {
  static GilOnceCell<PyObject*> cell;
  return cached_type(cell, "zarvo_core.template_formatter.TemplateFormatError", nullptr, PyExc_ValueError);
}

PyObject* i18n_compile_error_type() {
  static GilOnceCell<PyObject*> cell;
  return cached_type(cell, "zarvo_core.i18n.I18nCompileError", nullptr, PyExc_ValueError);
}

PyObject* internal_error_type() {
  static GilOnceCell<PyObject*> cell;
  return cached_type(cell, "zarvo_core._native.InternalError",
                     "Raised when the native core finds one of its own invariants broken.\n\n"
                     "This is always a bug in zarvo_core, never a problem with the input.",
                     PyExc_RuntimeError);
}

PyStatus set_error_code(PyObject* exception, std::string_view code) {
  PyRef value = text_object(code);
  return set_attribute(exception, "code", value.get());
}

PyStatus set_error_text_attribute(PyObject* exception, const char* name, std::string value) {
  PyRef object = text_object(value);
  return set_attribute(exception, name, object.get());
}

PyStatus set_error_attribute_none(PyObject* exception, const char* name) {
  return set_attribute(exception, name, Py_None);
}

PyStatus set_error_diagnostic(PyObject* exception, PyRef diagnostic) {
  return set_attribute(exception, "diagnostic", diagnostic.get());
}

namespace {

// The line a SyntaxError shows under its traceback: none when it is longer
// than an error text may quote, so a huge one-line input never lands whole
// in a log (the message's frame shows a window of it; the line and columns
// still say where). Its controls but tabs are written as escapes, as a
// frame's line shows them, so that printing the traceback sends no control
// to a terminal (the columns still count the characters as written).
PyRef located_line_object(std::string_view line) {
  if (line.size() > support::kMessageBounds.whole && support::count_utf8_scalars(line) > support::kMessageBounds.whole) {
    return PyRef::borrow(Py_None);
  }
  if (support::has_control(line)) return text_object(support::controls_escaped(line, support::ControlsShown::InSourceLine));
  return text_object(line);
}

}  // namespace

PyResult<PyRef> new_located_syntax_error(std::string_view message, const SyntaxErrorLocation& location) {
  PyRef message_text = text_object(message);
  PyRef text = located_line_object(location.text);
  PyRef place = PyRef::steal(Py_BuildValue("(OKKOKK)", Py_None, static_cast<unsigned long long>(location.line),
                                           static_cast<unsigned long long>(location.column), text.get(),
                                           static_cast<unsigned long long>(location.end_line),
                                           static_cast<unsigned long long>(location.end_column)));
  if (!place) return PyErrorValue::fetch();
  PyRef instance = PyRef::steal(PyObject_CallFunctionObjArgs(PyExc_SyntaxError, message_text.get(), place.get(), nullptr));
  if (!instance) return PyErrorValue::fetch();
  return instance;
}

void raise_internal_error(const char* message) noexcept {
  try {
    PyObject* type = internal_error_type();
    PyErr_SetString(type, message);
  } catch (...) {
    PyErr_SetString(PyExc_RuntimeError, message);
  }
}

}  // namespace zarvo::py
