/*
 * Turns a Python mapping into a list of name, type and value strings, sorted once all of it has
 * been read. For each entry read_entry appends an argument and reads the key, then read_tagged
 * fills in type and value; both get their text through read_text. Two kinds of failure travel
 * separately: data that the wire format refuses is a Fault inside a successful PyResult, and an
 * interpreter failure is the error side of PyResult. The first of either kind ends the walk, and
 * the partly filled list is dropped.
 */
#include "zarvo_core_py/message_argument_map.hpp"

#include <string>
#include <string_view>

#include <fmt/format.h>

#include "i18n/runtime/message_format.hpp"

namespace zarvo::py {

namespace {

using ArgumentMap = std::variant<i18n::WireArguments, i18n::I18nError>;
// The catalog error of an entry at fault, or nothing.
using Fault = std::optional<i18n::I18nError>;

// The PyResult made here counts as a success, so ZARVO_ASSIGN_OR_RETURN lets it through and the
// caller has to test the optional inside.
PyResult<Fault> fault(std::string_view detail) { return Fault(i18n::argument_shape_error(detail)); }

enum class Text { kRead, kNotStr, kLoneSurrogate };

// The UTF-8 of a str, valid while the object lives. A str that has no UTF-8
// form (a lone surrogate) is reported, not raised; any other failure of the
// interpreter (memory) is raised.
PyResult<Text> read_text(PyObject* object, std::string& out) {
  if (!PyUnicode_Check(object)) return Text::kNotStr;
  Py_ssize_t size = 0;
  const char* data = PyUnicode_AsUTF8AndSize(object, &size);
  // Only UnicodeEncodeError means that the text has no UTF-8 form. It is cleared because returning
  // normally with an exception still set would make the interpreter report a SystemError later.
  if (data == nullptr) {
    if (!PyErr_ExceptionMatches(PyExc_UnicodeEncodeError)) return PyErrorValue::fetch();
    PyErr_Clear();
    return Text::kLoneSurrogate;
  }
  // Copying by size rather than up to a terminator keeps NUL characters inside the text.
  out.assign(data, static_cast<size_t>(size));
  return Text::kRead;
}

std::string_view type_name(PyObject* object) { return Py_TYPE(object)->tp_name; }

// Called only for a status other than kRead. An int given as the type of `count` yields "$count:
// the type must be a str, got int".
PyResult<Fault> field_error(const std::string& name, std::string_view field, Text status, PyObject* object) {
  if (status == Text::kLoneSurrogate) {
    return fault(fmt::format("${}: the {} holds a lone surrogate", name, field));
  }
  return fault(fmt::format("${}: the {} must be a str, got {}", name, field, type_name(object)));
}

// Type and value of one argument from its TaggedArg form; nothing on success.
PyResult<Fault> read_tagged(PyObject* tagged, i18n::WireArgument& argument) {
  // read_entry has already filled the name, and nothing is appended to the list during this call,
  // so the reference stays valid.
  const std::string& name = argument.name;
  PyObject* type = nullptr;
  PyObject* value = nullptr;
  if (PyTuple_Check(tagged) || PyList_Check(tagged)) {
    const Py_ssize_t size = Py_SIZE(tagged);
    if (size != 2) {
      return fault(fmt::format("${}: expected a (type, value) pair, got {} item{}", name, size, size == 1 ? "" : "s"));
    }
    const bool tuple = PyTuple_Check(tagged);
    // These are borrowed references; `tagged` keeps both items alive while they are read.
    type = tuple ? PyTuple_GET_ITEM(tagged, 0) : PyList_GET_ITEM(tagged, 0);
    value = tuple ? PyTuple_GET_ITEM(tagged, 1) : PyList_GET_ITEM(tagged, 1);
  } else if (PyDict_Check(tagged)) {
    Py_ssize_t at = 0;
    PyObject* key = nullptr;
    PyObject* item = nullptr;
    // Fields are checked in the dict's own order, and an unknown one is refused before missing
    // ones are looked for: {"type": "x", "kind": "y"} is reported for `kind`, not for the absent
    // `value`.
    while (PyDict_Next(tagged, &at, &key, &item)) {
      std::string field;
      ZARVO_ASSIGN_OR_RETURN(Text status, read_text(key, field));
      if (status == Text::kRead && field == "type") {
        type = item;
      } else if (status == Text::kRead && field == "value") {
        value = item;
      } else if (status == Text::kRead) {
        return fault(
            fmt::format("${}: unknown field `{}`, expected `type` or `value`", name, field));
      } else {
        return fault(
            fmt::format("${}: field names must be str, got {}", name, type_name(key)));
      }
    }
    // With both fields absent, as in an empty dict, the message names `type`.
    if (type == nullptr || value == nullptr) {
      return fault(
          fmt::format("${}: missing field `{}`", name, type == nullptr ? "type" : "value"));
    }
  } else {
    return fault(
        fmt::format("${}: expected a (type, value) pair, got {}", name, type_name(tagged)));
  }
  ZARVO_ASSIGN_OR_RETURN(Text type_status, read_text(type, argument.type));
  if (type_status != Text::kRead) return field_error(name, "type", type_status, type);
  ZARVO_ASSIGN_OR_RETURN(Text value_status, read_text(value, argument.value));
  if (value_status != Text::kRead) return field_error(name, "value", value_status, value);
  return Fault();
}

PyResult<Fault> read_entry(PyObject* key, PyObject* tagged, i18n::WireArguments& out) {
  // The element is appended before anything is checked, so a fault leaves it incomplete in `out`;
  // the caller then returns the error and never uses the list.
  i18n::WireArgument& argument = out.emplace_back();
  ZARVO_ASSIGN_OR_RETURN(Text status, read_text(key, argument.name));
  if (status == Text::kNotStr) {
    return fault(fmt::format("argument names must be str, got {}", type_name(key)));
  }
  if (status == Text::kLoneSurrogate) return fault("an argument name holds a lone surrogate");
  return read_tagged(tagged, argument);
}

}  // namespace

PyResult<ArgumentMap> read_argument_map(PyObject* mapping) {
  i18n::WireArguments arguments;
  // Subclasses of dict pass this check too, so they are walked directly and an items() method they
  // override is not called.
  if (PyDict_Check(mapping)) {
    arguments.reserve(static_cast<size_t>(PyDict_GET_SIZE(mapping)));
    Py_ssize_t at = 0;
    PyObject* key = nullptr;
    PyObject* tagged = nullptr;
    // Reading an entry runs no Python code, so the dict cannot change
    // while it is walked.
    while (PyDict_Next(mapping, &at, &key, &tagged)) {
      ZARVO_ASSIGN_OR_RETURN(Fault error, read_entry(key, tagged, arguments));
      if (error) return ArgumentMap(std::move(*error));
    }
  } else {
    // PyMapping_Items may run Python code and raise. It returns a new list, which keeps the keys
    // and values alive through the loop even if the mapping changes.
    const PyRef items = PyRef::steal(PyMapping_Items(mapping));
    if (!items) return PyErrorValue::fetch();
    const Py_ssize_t count = PyList_GET_SIZE(items.get());
    arguments.reserve(static_cast<size_t>(count));
    for (Py_ssize_t i = 0; i < count; ++i) {
      PyObject* item = PyList_GET_ITEM(items.get(), i);
      // Malformed pairs are a broken mapping class rather than bad message data, hence a TypeError
      // and not a catalog error.
      if (!PyTuple_Check(item) || PyTuple_GET_SIZE(item) != 2) {
        return lazy_type_error("the mapping's items() must give (key, value) pairs");
      }
      ZARVO_ASSIGN_OR_RETURN(Fault error,
                             read_entry(PyTuple_GET_ITEM(item, 0), PyTuple_GET_ITEM(item, 1), arguments));
      if (error) return ArgumentMap(std::move(*error));
    }
  }
  // Sorting waits until the loop is over, so that faults are found in the mapping's order and not
  // by name.
  i18n::order_message_args(arguments);
  return ArgumentMap(std::move(arguments));
}

}  // namespace zarvo::py
