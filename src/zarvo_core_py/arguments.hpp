// Argument extraction and conversion for every binding.
//
// A function is described once, statically, by a `FunctionDescription`: the
// name used in messages ("parse_template()" for a function,
// "Token.__new__()" for a constructor), the parameter names in order and how
// many of them (from the front) are required, and how many (from the front)
// may be given by position: the rest are keyword-only. No parameter is
// positional-only. `extract_call_arguments` matches a call against it and
// yields one borrowed slot per parameter (null when an optional one was not
// given), with the interpreter's own wording for every mistake.
//
// The converters turn one argument into a native value or an error value.
// Errors are returned unprefixed; the caller passes them through
// `prefix_argument_error`, which names the parameter on an exact TypeError
// ("argument 'x': ...", keeping the original as `__cause__`) and in a note
// ("argument 'x'" in `__notes__`) on an OverflowError or a
// UnicodeEncodeError (a lone surrogate), whose type and message stay as
// they are.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "zarvo_core_py/py_error.hpp"

namespace zarvo::py {

struct FunctionDescription {
  std::string_view display_name;
  std::span<const std::string_view> parameters;
  size_t required;
  // Parameters from this index on are keyword-only.
  size_t positional = SIZE_MAX;

  size_t positional_count() const noexcept { return positional < parameters.size() ? positional : parameters.size(); }
};

// Fast-call form: `args[0..nargs)` positional, then one value per name in
// `kwnames` (a tuple of str, or null).
PyStatus extract_call_arguments(const FunctionDescription& description, PyObject* const* args,
                                Py_ssize_t nargs, PyObject* kwnames, std::span<PyObject*> slots);
// Tuple-and-dict form used by constructors (`tp_new`).
PyStatus extract_call_arguments(const FunctionDescription& description, PyObject* args, PyObject* kwargs,
                                std::span<PyObject*> slots);

// Conversions. The error of each is meant for `prefix_argument_error`.
PyErrorValue cast_error(PyObject* object, std::string_view wanted_type_name);
PyErrorValue tuple_length_error(size_t wanted, size_t actual);
PyErrorValue prefix_argument_error(std::string_view parameter, PyErrorValue error);

// The UTF-8 text of a str, valid while the object lives.
PyResult<std::string_view> borrow_text_argument(PyObject* object);
// None (or an absent argument) as nothing, else as borrow_text_argument.
inline PyResult<std::optional<std::string_view>> borrow_optional_text(PyObject* object) {
  if (object == nullptr || object == Py_None) return std::optional<std::string_view>();
  ZARVO_ASSIGN_OR_RETURN(std::string_view text, borrow_text_argument(object));
  return std::optional<std::string_view>(text);
}
PyResult<std::string> extract_text_argument(PyObject* object);
PyResult<uint64_t> extract_unsigned_argument(PyObject* object);
PyResult<int64_t> extract_signed_argument(PyObject* object);
// Narrow integers: out-of-width values raise OverflowError
// "out of range integral type conversion attempted".
PyResult<uint8_t> extract_u8_argument(PyObject* object);
PyResult<int32_t> extract_i32_argument(PyObject* object);
PyResult<uint32_t> extract_u32_argument(PyObject* object);
PyResult<bool> extract_bool_argument(PyObject* object);
// Any sequence of str except a str itself. The texts are views into the
// items, which the list keeps alive: a list or tuple through one tuple of
// them (a list copied, so changing the list cannot free an item), any other
// sequence item by item (it may hand out fresh items).
struct BorrowedTextList {
  PyRef items;
  std::vector<PyRef> owners;
  std::vector<std::string_view> texts;
};
PyResult<BorrowedTextList> borrow_text_list_argument(PyObject* object);
// The same for a call that runs no Python code while it uses the texts: a
// list's items are read in place (nothing can change the list before the
// call is done with them), any other sequence as above.
PyResult<BorrowedTextList> borrow_text_list_in_place(PyObject* object);
PyResult<std::vector<std::string>> extract_text_list_argument(PyObject* object);
// Whether `object` is a `collections.abc.Sequence` (list and tuple fast).
PyResult<bool> is_sequence(PyObject* object);
// `collections.abc.Sequence`, imported on first use and kept (borrowed).
PyResult<PyObject*> sequence_abc_type();
// Whether `object` is a `collections.abc.Mapping` (dict fast).
PyResult<bool> is_mapping(PyObject* object);
// `collections.abc.Mapping`, imported on first use and kept (borrowed).
PyResult<PyObject*> mapping_abc_type();
// How many items to reserve for converting `object`: the exact size of a
// list or tuple, else its `__len__` clamped to a modest bound (0 when it
// fails, the error cleared).
size_t sequence_capacity_hint(PyObject* object);

// Converts any sequence except a `str` item by item with `convert` (an item
// -> PyResult<Item>). A `str` fails with "Can't extract `str` to `Vec`", a
// non-sequence with the cast error naming `Sequence`; the first failing item
// or an error of the iteration itself is returned.
template <class Item, class Convert>
PyResult<std::vector<Item>> convert_sequence(PyObject* object, Convert&& convert) {
  if (PyUnicode_Check(object)) {
    return lazy_type_error("Can't extract `str` to `Vec`");
  }
  ZARVO_ASSIGN_OR_RETURN(bool sequence, is_sequence(object));
  if (!sequence) {
    return cast_error(object, "Sequence");
  }
  std::vector<Item> items;
  items.reserve(sequence_capacity_hint(object));
  PyRef iterator = PyRef::steal(PyObject_GetIter(object));
  if (!iterator) {
    return PyErrorValue::fetch();
  }
  while (PyRef item = PyRef::steal(PyIter_Next(iterator.get()))) {
    ZARVO_ASSIGN_OR_RETURN(Item converted, convert(item.get()));
    items.push_back(std::move(converted));
  }
  if (PyErr_Occurred()) {
    return PyErrorValue::fetch();
  }
  return items;
}

// A list of `items`, each converted by `convert` (an item -> PyResult<PyRef>).
template <class Item, class Convert>
PyResult<PyRef> new_list(const std::vector<Item>& items, Convert&& convert) {
  PyRef list = PyRef::steal(PyList_New(static_cast<Py_ssize_t>(items.size())));
  if (!list) return PyErrorValue::fetch();
  for (size_t k = 0; k < items.size(); ++k) {
    ZARVO_ASSIGN_OR_RETURN(PyRef item, convert(items[k]));
    PyList_SET_ITEM(list.get(), static_cast<Py_ssize_t>(k), item.release());
  }
  return list;
}

// Extracts and converts parameter `name`, prefixing its TypeError.
template <class Converter>
auto convert_argument(std::string_view name, PyObject* object, Converter&& converter)
    -> decltype(converter(object)) {
  auto result = converter(object);
  if (!result.ok()) {
    return prefix_argument_error(name, result.take_error());
  }
  return result;
}

}  // namespace zarvo::py
