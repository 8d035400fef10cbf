// The ParseDiagnostic class: eight read-only attributes, a repr without the
// message, equality and hashing by identity, and pickling: `__reduce__`
// names `_native._parse_diagnostic`, which makes a diagnostic again from the
// eight values, so that an error carrying one can cross to another process.
#include "zarvo_core_py/parse_diagnostic.hpp"

#include <array>

#include "zarvo_core_py/call_runner.hpp"
#include "zarvo_core_py/function_call.hpp"
#include "zarvo_core_py/module_support.hpp"
#include "support/quoted_text.hpp"
#include "template_parser/nested_form.hpp"

namespace zarvo::py {

namespace {

using Record = ParseDiagnosticRecord;

// Gives a native diagnostic record its Python class, and adds the functions that rebuild such an
// object or read it from an exception. The eight values travel in one fixed order: reduce packs
// code, message and the positions of kPositions into a tuple, and unpickling passes that tuple as
// the arguments of rebuild, which fills a Record and hands it to new_parse_diagnostic. Class
// registration, instance creation and diagnostic_of share one TypeCell, so they work with the same
// type object. An absent position is an empty optional in the record and None in Python.
PyObject* text_getter(PyObject* self, void* closure) {
  return run_python_call([&]() -> PyResult<PyRef> {
    const Record& record = value_of<Record>(self);
    // The `code` row of the getter table has a null closure and the `message` row the address of
    // message_marker; only whether the pointer is null counts, not the int it points to.
    const std::string& text = closure == nullptr ? record.code : record.message;
    return new_text(text);
  });
}

// An empty optional becomes None and a number becomes an int, zero included, so a position of 0
// stays distinct from an absent one.
PyResult<PyRef> optional_number(const std::optional<uint64_t>& value) {
  if (!value.has_value()) {
    return PyRef::borrow(Py_None);
  }
  PyRef number = PyRef::steal(PyLong_FromUnsignedLongLong(*value));
  if (!number) {
    return PyErrorValue::fetch();
  }
  return number;
}

// The field is a template parameter, so each position gets a function of its own that fits the
// getter table and needs no closure.
template <std::optional<uint64_t> Record::*Field>
PyObject* optional_getter(PyObject* self, void*) {
  return run_python_call([&]() -> PyResult<PyRef> { return optional_number(value_of<Record>(self).*Field); });
}

// The six positions in the order of the repr, of `__reduce__`'s values and
// of `_parse_diagnostic`'s parameters.
constexpr std::array<std::optional<uint64_t> Record::*, 6> kPositions{
    &Record::start_index, &Record::end_index, &Record::start_line,
    &Record::start_column, &Record::end_line, &Record::end_column,
};

// (`_native._parse_diagnostic`, (code, message, start_index, end_index,
// start_line, start_column, end_line, end_column)).
PyObject* reduce(PyObject* self, PyObject*) {
  return run_python_call([&]() -> PyResult<PyRef> {
    const Record& record = value_of<Record>(self);
    // The callable is looked up by module and attribute name at each call, so both strings must
    // keep matching the place where rebuild_definition is registered, or pickling fails here.
    PyRef module = PyRef::steal(PyImport_ImportModule("zarvo_core._native"));
    if (!module) {
      return PyErrorValue::fetch();
    }
    PyRef rebuild = PyRef::steal(PyObject_GetAttrString(module.get(), "_parse_diagnostic"));
    if (!rebuild) {
      return PyErrorValue::fetch();
    }
    // Two texts and six positions make eight slots. They start out null, and a tuple can be freed
    // with null slots, so the early returns below need no extra cleanup.
    PyRef values = PyRef::steal(PyTuple_New(2 + kPositions.size()));
    if (!values) {
      return PyErrorValue::fetch();
    }
    ZARVO_ASSIGN_OR_RETURN(PyRef code, new_text(record.code));
    ZARVO_ASSIGN_OR_RETURN(PyRef message, new_text(record.message));
    // PyTuple_SET_ITEM takes over the reference, hence release(); with get() both the tuple and
    // the PyRef would drop the same one.
    PyTuple_SET_ITEM(values.get(), 0, code.release());
    PyTuple_SET_ITEM(values.get(), 1, message.release());
    for (size_t index = 0; index < kPositions.size(); ++index) {
      ZARVO_ASSIGN_OR_RETURN(PyRef position, optional_number(record.*kPositions[index]));
      // The offset of 2 skips code and message: index 0 puts start_index in slot 2, and index 5
      // puts end_column in slot 7.
      PyTuple_SET_ITEM(values.get(), static_cast<Py_ssize_t>(2 + index), position.release());
    }
    // Unlike PyTuple_SET_ITEM, PyTuple_Pack takes references of its own, so both PyRefs keep
    // theirs and get() is right here.
    PyRef reduced = PyRef::steal(PyTuple_Pack(2, rebuild.get(), values.get()));
    if (!reduced) {
      return PyErrorValue::fetch();
    }
    return reduced;
  });
}

// CPython reads the table up to the row with a null name, so that row must stay last.
PyMethodDef diagnostic_methods[] = {
    {"__reduce__", &reduce, METH_NOARGS, "Pickling support: the values `_native._parse_diagnostic` takes."},
    {nullptr, nullptr, 0, nullptr},
};

PyObject* repr(PyObject* self) {
  return run_python_call([&]() -> PyResult<PyRef> {
    const Record& record = value_of<Record>(self);
    std::string out = "ParseDiagnostic(code=";
    support::append_quoted_text(out, record.code);
    // Each label brings its own leading comma, because the code has already been written before
    // the first of them. The pointers lead into `record`, so no value is copied.
    const std::array<std::pair<const char*, const std::optional<uint64_t>*>, 6> fields{{
        {", start_index=", &record.start_index},
        {", end_index=", &record.end_index},
        {", start_line=", &record.start_line},
        {", start_column=", &record.start_column},
        {", end_line=", &record.end_line},
        {", end_column=", &record.end_column},
    }};
    for (const auto& [label, value] : fields) {
      out += label;
      template_parser::append_nested_optional(out, *value);
    }
    out += ')';
    return new_text(out);
  });
}

// A non-null closure marks the message getter.
int message_marker = 0;

// The null setter in each row is what makes the attributes read-only: assigning to one from Python
// raises AttributeError.
PyGetSetDef diagnostic_getters[] = {
    {"code", text_getter, nullptr, "Stable identifier for the broad failure category.", nullptr},
    {"message", text_getter, nullptr, "The same rendered text carried by the Python exception.", &message_marker},
    {"start_index", optional_getter<&Record::start_index>, nullptr,
     "Inclusive UTF-8 byte offset, when the parser has a source position.", nullptr},
    {"end_index", optional_getter<&Record::end_index>, nullptr,
     "Exclusive UTF-8 byte offset, when the parser has a source position.", nullptr},
    {"start_line", optional_getter<&Record::start_line>, nullptr,
     "1-based start line, when the parser has a source position.", nullptr},
    {"start_column", optional_getter<&Record::start_column>, nullptr,
     "1-based start column, when the parser has a source position.", nullptr},
    {"end_line", optional_getter<&Record::end_line>, nullptr, "1-based end line, when the parser has a source position.",
     nullptr},
    {"end_column", optional_getter<&Record::end_column>, nullptr,
     "1-based end column, when the parser has a source position.", nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

// With no comparison or hash slot the type inherits both from `object`, which gives identity
// semantics. The deallocator must be for the same record type as the instance size in
// diagnostic_description.
const PyType_Slot diagnostic_slots[] = {
    {Py_tp_dealloc, reinterpret_cast<void*>(&deallocate_instance<Record>)},
    {Py_tp_repr, reinterpret_cast<void*>(&repr)},
    {Py_tp_getset, diagnostic_getters},
    {Py_tp_methods, diagnostic_methods},
};

const ClassDescription diagnostic_description{
    "ParseDiagnostic",
    "builtins.ParseDiagnostic",
    "Machine-readable details for one template parse failure.\n\n"
    "Indices are half-open UTF-8 byte offsets into the complete template source. Position errors\n"
    "of the template grammar have an empty range.\n\n"
    "Line and column values are 1-based, matching the grammar's rendered diagnostics.",
    nullptr,
    false,
    false,
    sizeof(Instance<Record>),
    diagnostic_slots,
    {},
};

// The static is built on the first call and lives until the program ends. Returning a reference
// lets all callers fill and read the same cell; a copy could lead to a second type object, which
// the type comparison in diagnostic_of would not recognise.
TypeCell& diagnostic_type_cell() {
  static TypeCell type_cell;
  return type_cell;
}

// The reverse of optional_number: None gives a successful result that holds an empty optional,
// which differs from an error. Other objects must pass extract_unsigned_argument, whose error is
// returned as it is.
PyResult<std::optional<uint64_t>> optional_position(PyObject* object) {
  if (object == Py_None) {
    return std::optional<uint64_t>();
  }
  ZARVO_ASSIGN_OR_RETURN(uint64_t value, extract_unsigned_argument(object));
  return std::optional<uint64_t>(value);
}

// The order is tied to kPositions, since rebuild pairs name 2 + index with position index: for
// index 3 that is "start_column" with Record::start_column. Reordering one list alone would put
// values in the wrong fields.
constexpr std::string_view kRebuildParameters[] = {
    "code", "message", "start_index", "end_index", "start_line", "start_column", "end_line", "end_column",
};
// All eight parameters are required, so an absent position has to be passed as an explicit None,
// as reduce does.
constexpr FunctionDescription kRebuild{"_parse_diagnostic()", kRebuildParameters, std::size(kRebuildParameters)};

PyObject* rebuild(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return call_with_arguments<std::size(kRebuildParameters)>(
      kRebuild, args, nargs, kwnames, [](CallSlots slots) -> PyResult<PyRef> {
        Record record;
        ZARVO_ASSIGN_OR_RETURN(record.code, convert_argument("code", slots[0], extract_text_argument));
        ZARVO_ASSIGN_OR_RETURN(record.message, convert_argument("message", slots[1], extract_text_argument));
        for (size_t index = 0; index < kPositions.size(); ++index) {
          ZARVO_ASSIGN_OR_RETURN(record.*kPositions[index],
                                 convert_argument(kRebuildParameters[2 + index], slots[2 + index], optional_position));
        }
        return new_parse_diagnostic(std::move(record));
      });
}

// The function takes four parameters, unlike a plain PyCFunction, so the pointer is cast by way of
// `void (*)()`. METH_FASTCALL with METH_KEYWORDS tells CPython the real signature to call it with;
// flags and parameters have to change together.
PyMethodDef rebuild_definition = {
    "_parse_diagnostic",
    reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(&rebuild)),
    METH_FASTCALL | METH_KEYWORDS,
    "_parse_diagnostic(code, message, start_index, end_index, start_line, start_column, end_line, end_column)\n--\n\n"
    "A ParseDiagnostic made again from its eight values, as pickling hands them over.",
};

constexpr std::string_view kDiagnosticOfParameters[] = {"error"};
constexpr FunctionDescription kDiagnosticOf{"diagnostic_of()", kDiagnosticOfParameters, 1};

// The `diagnostic` attribute of an exception when it holds a ParseDiagnostic,
// else None: a typed way to read what `parse_template` and `format_template`
// attach to the SyntaxError, ValueError or TemplateFormatError they raise
// (and `transform_html` to its ValueError for refused markup).
PyObject* diagnostic_of(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return call_with_arguments<1>(kDiagnosticOf, args, nargs, kwnames, [](CallSlots slots) -> PyResult<PyRef> {
    PyObject* error = slots[0];
    // The check accepts instances only: `ValueError("x")` passes, while the class `ValueError`
    // itself is refused with an error for the argument.
    if (!PyExceptionInstance_Check(error)) {
      return prefix_argument_error("error", cast_error(error, "BaseException"));
    }
    PyRef attribute = PyRef::steal(PyObject_GetAttrString(error, "diagnostic"));
    if (!attribute) {
      // A missing attribute is a normal answer and becomes None. The lookup can run Python code,
      // such as a property, and other errors raised there go on to the caller.
      if (!PyErr_ExceptionMatches(PyExc_AttributeError)) {
        return PyErrorValue::fetch();
      }
      PyErr_Clear();
      return PyRef::borrow(Py_None);
    }
    ZARVO_ASSIGN_OR_RETURN(PyTypeObject * type, parse_diagnostic_type());
    // The type must match exactly, so an unrelated object that an exception happens to keep under
    // the name `diagnostic` also gives None.
    if (Py_TYPE(attribute.get()) != type) {
      return PyRef::borrow(Py_None);
    }
    return attribute;
  });
}

// The first docstring line, closed by `--` and a blank line, is split off by CPython as the text
// signature that `inspect.signature` reads; the rest becomes `__doc__`.
PyMethodDef diagnostic_of_definition = {
    "diagnostic_of",
    reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(&diagnostic_of)),
    METH_FASTCALL | METH_KEYWORDS,
    "diagnostic_of(error)\n--\n\n"
    "The ParseDiagnostic that `error` carries, or None.\n\n"
    "`parse_template` attaches one as the `diagnostic` attribute of the\n"
    "SyntaxError or ValueError it raises, `format_template` as that of a\n"
    "TemplateFormatError whose template does not parse, and `transform_html`\n"
    "as that of the ValueError for markup it refuses; this reads it with\n"
    "its type, where `error.diagnostic` on a SyntaxError is unknown to a type\n"
    "checker.\n\n"
    "Args:\n"
    "    error: An exception instance.\n\n"
    "Returns:\n"
    "    Its `diagnostic` attribute when that is a ParseDiagnostic, else None.\n\n"
    "Raises:\n"
    "    TypeError: `error` is not an exception instance.\n",
};

}  // namespace

PyResult<PyTypeObject*> parse_diagnostic_type() { return get_type_object(diagnostic_description, diagnostic_type_cell()); }

// The description and cell are those parse_diagnostic_type uses, so the class found in the module
// is the one diagnostic_of compares with.
PyStatus add_parse_diagnostic_class(PyObject* module) { return add_class(module, diagnostic_description, diagnostic_type_cell()); }

PyStatus add_diagnostic_of_function(PyObject* module) { return add_function(module, &diagnostic_of_definition); }

PyStatus add_parse_diagnostic_rebuild_function(PyObject* module) {
  return add_private_function(module, &rebuild_definition);
}

PyResult<PyRef> new_parse_diagnostic(ParseDiagnosticRecord record) {
  // The type arrives here as a plain pointer, not a PyResult, so only the making of the instance
  // can come back as an error value.
  PyTypeObject* type = get_type_object_or_fail(diagnostic_description, diagnostic_type_cell());
  return new_instance(type, std::move(record));
}

}  // namespace zarvo::py
