/*
 * Gives Python a class around the native `TextCatalog`. Construction converts the arguments and
 * has the native side check the whole source, so an object exists only for a source that passed.
 * Lookups and listings then read that stored value and build new Python objects from it; nothing
 * here changes it afterwards. Native failures arrive as message strings and leave as ValueError,
 * while failures of the Python API are fetched and passed on as they are.
 */
#include "zarvo_core_py/text_catalog_class.hpp"

#include <optional>

#include "i18n/runtime/text_catalog.hpp"
#include "zarvo_core_py/class_registry.hpp"
#include "zarvo_core_py/function_call.hpp"
#include "zarvo_core_py/module_support.hpp"

namespace zarvo::py {

namespace {

using i18n::TextCatalog;

// Both alternatives are `std::string`, so access by type would not compile and the index carries
// the meaning: 0 is the text, 1 the error message.
PyResult<PyRef> text_or_value_error(std::variant<std::string, std::string> result) {
  if (result.index() == 1) return lazy_value_error(std::get<1>(std::move(result)));
  return new_text(std::get<0>(result));
}

constexpr std::string_view kConstructorParameters[] = {"locale", "source", "origin"};
// The required count equals the number of names, so `origin` must be given as well.
constexpr FunctionDescription kConstructor{"TextCatalog.__new__()", kConstructorParameters, 3};

// `locale` and `source` are views of the caller's strings, which the call keeps alive while the
// catalog is built. `origin` is an owned string because it is moved into `build`.
PyObject* text_catalog_new(PyTypeObject* type, PyObject* args, PyObject* kwargs) {
  return construct_with_arguments<3>(kConstructor, args, kwargs, [&](CallSlots slots) -> PyResult<PyRef> {
    ZARVO_ASSIGN_OR_RETURN(std::string_view locale, convert_argument("locale", slots[0], borrow_text_argument));
    ZARVO_ASSIGN_OR_RETURN(std::string_view source, convert_argument("source", slots[1], borrow_text_argument));
    ZARVO_ASSIGN_OR_RETURN(std::string origin, convert_argument("origin", slots[2], extract_text_argument));
    auto built = TextCatalog::build(locale, source, std::move(origin));
    // `build` returns either a catalog or a message. The message has to be ruled out first, since
    // `std::get<TextCatalog>` on the other alternative would throw.
    if (auto* message = std::get_if<std::string>(&built)) return lazy_value_error(std::move(*message));
    return new_instance(type, std::get<TextCatalog>(std::move(built)));
  });
}

constexpr std::string_view kTextFormatParameters[] = {"message_id", "attribute"};
// One of the two parameters is required; `attribute` may be left out.
constexpr FunctionDescription kTextFormat{"format()", kTextFormatParameters, 1};

PyObject* format(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return call_with_arguments<2>(kTextFormat, args, nargs, kwnames, [&](CallSlots slots) -> PyResult<PyRef> {
    ZARVO_ASSIGN_OR_RETURN(std::string_view message_id, convert_argument("message_id", slots[0], borrow_text_argument));
    std::optional<std::string_view> attribute;
    // An omitted argument is a null slot. An explicit None is treated the same way, so
    // `format("a")` and `format("a", None)` both look up the message's own text.
    if (slots[1] != nullptr && slots[1] != Py_None) {
      ZARVO_ASSIGN_OR_RETURN(attribute, convert_argument("attribute", slots[1], borrow_text_argument));
    }
    return text_or_value_error(value_of<TextCatalog>(self).format(message_id, attribute));
  });
}

// Builds one tuple per map entry, in the order the map is walked. The list is created at its final
// size and filled through `index`.
PyObject* entries(PyObject* self, PyObject*) {
  return run_python_call([&]() -> PyResult<PyRef> {
    const auto& map = value_of<TextCatalog>(self).entries();
    // `PyList_New(n)` leaves its n items null until they are set. An early return drops the
    // half-filled list, which CPython allows, but the list must not reach Python code before the
    // loop ends.
    PyRef list = PyRef::steal(PyList_New(static_cast<Py_ssize_t>(map.size())));
    if (!list) return PyErrorValue::fetch();
    Py_ssize_t index = 0;
    for (const auto& [id, entry] : map) {
      ZARVO_ASSIGN_OR_RETURN(PyRef name, new_text(id));
      PyRef names = PyRef::steal(PyList_New(static_cast<Py_ssize_t>(entry.attributes.size())));
      if (!names) return PyErrorValue::fetch();
      for (size_t i = 0; i < entry.attributes.size(); ++i) {
        ZARVO_ASSIGN_OR_RETURN(PyRef attribute, new_text(entry.attributes[i]));
        // `PyList_SET_ITEM` takes over the reference, so `release()` gives it up here; keeping it
        // as well would drop the string twice.
        PyList_SET_ITEM(names.get(), static_cast<Py_ssize_t>(i), attribute.release());
      }
      // `PyTuple_Pack` takes references of its own, unlike the list macro, so `name` and `names`
      // keep theirs and drop them at the end of the iteration.
      PyRef tuple = PyRef::steal(PyTuple_Pack(3, name.get(), entry.has_value ? Py_True : Py_False, names.get()));
      if (!tuple) return PyErrorValue::fetch();
      PyList_SET_ITEM(list.get(), index++, tuple.release());
    }
    return list;
  });
}

PyObject* origin(PyObject* self, void*) {
  return run_python_call([&]() -> PyResult<PyRef> { return new_text(value_of<TextCatalog>(self).origin()); });
}

PyGetSetDef text_catalog_getters[] = {
    {"origin", origin, nullptr, nullptr, nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

// `format` has the fast-call signature, which differs from `PyCFunction`, hence the cast through a
// plain function pointer. The flags tell CPython the real signature and must match it. `entries`
// already has the plain form.
PyMethodDef text_catalog_methods[] = {
    {"format", reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(&format)), METH_FASTCALL | METH_KEYWORDS,
     "format($self, message_id, attribute=None)\n--\n\n"
     "Return the text of a message, or of one of its attributes.\n"
     "\n"
     "Raises ValueError for an unknown message or attribute."},
    {"entries", &entries, METH_NOARGS,
     "entries($self)\n--\n\n"
     "Return one (id, has_value, attribute_names) tuple per message, sorted by id."},
    {nullptr, nullptr, 0, nullptr},
};

const PyType_Slot text_catalog_slots[] = {
    {Py_tp_new, reinterpret_cast<void*>(&text_catalog_new)},
    {Py_tp_dealloc, reinterpret_cast<void*>(&deallocate_instance<TextCatalog>)},
    {Py_tp_getset, text_catalog_getters},
    {Py_tp_methods, text_catalog_methods},
};

// The size, the deallocator in the slots and the `value_of` calls above must name the same wrapped
// type, or memory would be read and freed with the wrong layout.
const ClassDescription text_catalog_description{
    "TextCatalog",
    "builtins.TextCatalog",
    "TextCatalog(locale, source, origin)\n--\n\nA checked expression-free source unit kept for compatibility.\n\n"
    "One standalone Fluent source whose messages and attributes are plain text (no\n"
    "placeables, no terms), checked completely when it is made; `origin` names it in\n"
    "error messages. It is supported, not deprecated: use it for texts that take no\n"
    "arguments, and `CatalogCompiler` for catalogs with typed arguments. Errors raise\n"
    "ValueError.",
    nullptr,
    false,
    true,
    sizeof(Instance<TextCatalog>),
    text_catalog_slots,
    {},
};

// A static inside the function is made on first use, so it does not depend on the order in which
// globals are initialized. Every call returns the same cell.
TypeCell& text_catalog_type_cell() {
  static TypeCell type_cell;
  return type_cell;
}

}  // namespace

PyStatus add_text_catalog_class(PyObject* module) { return add_class(module, text_catalog_description, text_catalog_type_cell()); }

}  // namespace zarvo::py
