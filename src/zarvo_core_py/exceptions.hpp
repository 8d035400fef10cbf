// The module's exception types and the setters that put attributes on an
// exception instance before it is raised.
//
// `TemplateFormatError` and `I18nCompileError` are plain `ValueError`
// subclasses made once per process; `InternalError` (a `RuntimeError`
// subclass, in no `__all__`) is what a broken invariant becomes. The type
// getters create a type on first use and throw InternalFailure when the
// interpreter refuses ("Failed to initialize new exception type. ...").
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "zarvo_core_py/py_error.hpp"

namespace zarvo::py {

// Borrowed type objects, created on first use.
PyObject* template_format_error_type();
PyObject* i18n_compile_error_type();
PyObject* internal_error_type();

// Each sets one attribute on `exception` (an instance) through the generic
// attribute-setting call, so it lands in the instance's dictionary.
PyStatus set_error_code(PyObject* exception, std::string_view code);
PyStatus set_error_text_attribute(PyObject* exception, const char* name, std::string value);
PyStatus set_error_attribute_none(PyObject* exception, const char* name);
PyStatus set_error_diagnostic(PyObject* exception, PyRef diagnostic);

// Where a SyntaxError points, as CPython's own located ones do: 1-based
// lines and character columns of the start and the end, and the text of the
// start's line without its line break (none when that line is longer than
// an error text may quote).
struct SyntaxErrorLocation {
  uint64_t line = 1;
  uint64_t column = 1;
  uint64_t end_line = 1;
  uint64_t end_column = 1;
  std::string_view text;
};

// A new SyntaxError made as CPython makes its own located ones, from the
// arguments (message, (None, line, column, text, end line, end column)):
// its location is in its arguments, so it survives pickling.
PyResult<PyRef> new_located_syntax_error(std::string_view message, const SyntaxErrorLocation& location);

}  // namespace zarvo::py
