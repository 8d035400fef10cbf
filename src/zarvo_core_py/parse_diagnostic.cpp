// The ParseDiagnostic class: eight read-only attributes, a repr without the
// message, equality and hashing by identity.
#include "zarvo_core_py/parse_diagnostic.hpp"

#include <array>

#include "zarvo_core_py/call_runner.hpp"
#include "zarvo_core_py/module_support.hpp"
#include "support/quoted_text.hpp"
#include "template_parser/nested_form.hpp"

namespace zarvo::py {

namespace {

using Record = ParseDiagnosticRecord;

PyObject* text_getter(PyObject* self, void* closure) {
  return run_python_call([&]() -> PyResult<PyRef> {
    const Record& record = value_of<Record>(self);
    const std::string& text = closure == nullptr ? record.code : record.message;
    return new_text(text);
  });
}

template <std::optional<uint64_t> Record::*Field>
PyObject* optional_getter(PyObject* self, void*) {
  return run_python_call([&]() -> PyResult<PyRef> {
    const std::optional<uint64_t>& value = value_of<Record>(self).*Field;
    if (!value.has_value()) {
      return PyRef::borrow(Py_None);
    }
    return PyRef::steal(PyLong_FromUnsignedLongLong(*value));
  });
}

PyObject* repr(PyObject* self) {
  return run_python_call([&]() -> PyResult<PyRef> {
    const Record& record = value_of<Record>(self);
    std::string out = "ParseDiagnostic(code=";
    support::append_quoted_text(out, record.code);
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

PyGetSetDef getters[] = {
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

const PyType_Slot slots[] = {
    {Py_tp_dealloc, reinterpret_cast<void*>(&deallocate_instance<Record>)},
    {Py_tp_repr, reinterpret_cast<void*>(&repr)},
    {Py_tp_getset, getters},
};

const ClassDescription description{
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
    slots,
    {},
};

TypeCell& cell() {
  static TypeCell type_cell;
  return type_cell;
}

}  // namespace

PyResult<PyTypeObject*> parse_diagnostic_type() { return get_type_object(description, cell()); }

PyStatus add_parse_diagnostic_class(PyObject* module) { return add_class(module, description, cell()); }

PyResult<PyRef> new_parse_diagnostic(ParseDiagnosticRecord record) {
  PyTypeObject* type = get_type_object_or_fail(description, cell());
  return new_instance(type, std::move(record));
}

}  // namespace zarvo::py
