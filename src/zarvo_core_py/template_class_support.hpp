// The pieces every template-tree class is made of: field getters that
// convert a deep copy of one field, value equality, the repr slot, the slot
// table and description of a value class, the list and option writers of
// the reprs, and the conversion of one instance or one field type on the way
// in.
//
// The objects of a `Template`, a `Node` and a `TemplateElement` hold their
// record through a counted reference (`Held`, a `TreeHandle`) that may point
// into a larger tree, whose root it keeps alive: reading a body, the elements or an
// element's node makes new objects over the records where they are, so a
// read costs what it returns, never the subtree below it (a walk down n
// nested elements is n reads, not n copies of ever smaller trees). Records
// never change and hold no Python object, so sharing them is invisible to
// Python: each read is still a new object. For the same reason the
// constructors of the three classes share the nodes they are given rather
// than copy them (`share_*` in template_tree.hpp): building a tree bottom-up
// costs what each constructor is given, never the subtrees under it. Every other class holds its
// record inline, and a read of it converts a copy.
//
// `into_python` converts a native value it owns into new Python objects: a
// text into a `str`, an integer into an `int`, a pair into a 2-tuple, a
// record into a new object of its class, an optional into `None` or its
// value, a list into a new `list`. `copy_field` makes the deep copy a read
// hands out; the records that can hold a body go through their `clone_*`
// operation (they cannot be copied otherwise).
#pragma once

#include <array>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

#include "support/quoted_text.hpp"
#include "template_parser/nested_form.hpp"
#include "template_parser/tree_nested_form.hpp"
#include "zarvo_core_py/arguments.hpp"
#include "zarvo_core_py/call_runner.hpp"
#include "zarvo_core_py/module_support.hpp"
#include "zarvo_core_py/template_tree_classes.hpp"

namespace zarvo::py {

// ---- How an object holds its record --------------------------------------

template <class Record>
inline constexpr bool kSharedInTree = std::is_same_v<Record, tree::Template> || std::is_same_v<Record, tree::Node> ||
                                      std::is_same_v<Record, tree::TemplateElement>;

template <class Record>
using Held = std::conditional_t<kSharedInTree<Record>, tree::TreeHandle<Record>, Record>;

// The record inside an instance of a class that holds a `Record`.
template <class Record>
const Record& record_of(PyObject* object) {
  if constexpr (kSharedInTree<Record>) {
    return *value_of<Held<Record>>(object);
  } else {
    return value_of<Record>(object);
  }
}

// A new object of `type` over `part`, a record of the tree `whole` is in:
// it keeps the tree alive and copies nothing.
template <class Part, class Whole>
PyResult<PyRef> new_shared_instance(PyTypeObject* type, const tree::TreeHandle<Whole>& whole, const Part& part) {
  return new_instance(type, whole.part(part));
}

// A new object of `type` holding `record` on its own.
template <class Record>
PyResult<PyRef> new_held_instance(PyTypeObject* type, Record record) {
  return new_instance(type, tree::TreeHandle<Record>::made_of(std::move(record)));
}

// ---- Native values into Python objects ----------------------------------

// A new object of `type` holding `record`, whose token texts are made its
// own first: a parsed record's texts view the parse's source, which only
// the parsed tree keeps alive.
template <class Record>
PyResult<PyRef> new_owned_instance(PyTypeObject* type, Record record) {
  tree::own_texts(record);
  return new_instance(type, std::move(record));
}

inline PyResult<PyRef> new_reference(PyObject* object) {
  if (object == nullptr) {
    return PyErrorValue::fetch();
  }
  return PyRef::steal(object);
}

inline PyResult<PyRef> into_python(const std::string& text) { return new_text(text); }
inline PyResult<PyRef> into_python(const tree::TokenText& text) { return new_text(text.view()); }
inline PyResult<PyRef> into_python(uint64_t value) { return new_reference(PyLong_FromUnsignedLongLong(value)); }
inline PyResult<PyRef> into_python(bool value) { return PyRef::borrow(value ? Py_True : Py_False); }
inline PyResult<PyRef> into_python(char32_t character) {
  return new_reference(PyUnicode_FromOrdinal(static_cast<int>(character)));
}
inline PyResult<PyRef> into_python(const std::pair<uint64_t, uint64_t>& pair) {
  return new_reference(Py_BuildValue("(KK)", static_cast<unsigned long long>(pair.first),
                                     static_cast<unsigned long long>(pair.second)));
}
inline PyResult<PyRef> into_python(tree::Token value) { return token_into_python(std::move(value)); }
inline PyResult<PyRef> into_python(tree::Comment value) { return comment_into_python(std::move(value)); }
inline PyResult<PyRef> into_python(tree::HtmlAttrKind value) { return html_attr_kind_into_python(value); }
inline PyResult<PyRef> into_python(tree::HtmlAttr value) { return html_attr_into_python(std::move(value)); }
inline PyResult<PyRef> into_python(tree::FillDataField value) { return fill_data_field_into_python(std::move(value)); }
inline PyResult<PyRef> into_python(tree::FillDataPattern value) {
  return fill_data_pattern_into_python(std::move(value));
}
inline PyResult<PyRef> into_python(tree::HtmlStartTag value) { return html_start_tag_into_python(std::move(value)); }
inline PyResult<PyRef> into_python(tree::HtmlEndTag value) { return html_end_tag_into_python(std::move(value)); }
inline PyResult<PyRef> into_python(tree::TemplateElement value) {
  return template_element_into_python(std::move(value));
}
inline PyResult<PyRef> into_python(tree::StaticNamedSlot value) {
  return static_named_slot_into_python(std::move(value));
}
inline PyResult<PyRef> into_python(tree::Template value) { return template_into_python(std::move(value)); }

// Declared together so that each can hold the other.
template <class Value>
PyResult<PyRef> into_python(std::optional<Value> value);
template <class Item>
PyResult<PyRef> into_python(std::vector<Item> items);

template <class Value>
PyResult<PyRef> into_python(std::optional<Value> value) {
  if (!value.has_value()) {
    return PyRef::borrow(Py_None);
  }
  return into_python(std::move(*value));
}

template <class Item>
PyResult<PyRef> into_python(std::vector<Item> items) {
  PyRef list = PyRef::steal(PyList_New(static_cast<Py_ssize_t>(items.size())));
  if (!list) {
    return PyErrorValue::fetch();
  }
  for (size_t i = 0; i < items.size(); ++i) {
    ZARVO_ASSIGN_OR_RETURN(PyRef item, into_python(std::move(items[i])));
    PyList_SET_ITEM(list.get(), static_cast<Py_ssize_t>(i), item.release());
  }
  return list;
}

// ---- Deep copies of fields -----------------------------------------------

template <class Field>
Field copy_field(const Field& field) {
  return field;
}
inline tree::Template copy_field(const tree::Template& field) { return tree::clone_template(field); }
inline tree::HtmlStartTag copy_field(const tree::HtmlStartTag& field) { return tree::clone_html_start_tag(field); }
inline std::vector<tree::HtmlAttr> copy_field(const std::vector<tree::HtmlAttr>& field) {
  return tree::clone_html_attrs(field);
}
template <class Item, bool Filtered>
std::vector<Item> copy_field(const tree::TreeList<Item, Filtered>& field) {
  return field.to_vector();
}
template <class Item>
std::vector<Item> copy_field(const tree::RareList<Item>& field) {
  return field.to_vector();
}
template <class Value>
std::optional<Value> copy_field(const tree::OptionalBox<Value>& field) {
  return field.as_optional();
}

// A new Python value for a field of a record that stays where it is.
template <class Field>
PyResult<PyRef> field_into_python(const Field& field) {
  if constexpr (std::is_same_v<Field, std::string> || std::is_same_v<Field, tree::TokenText> ||
                std::is_arithmetic_v<Field> ||
                std::is_same_v<Field, std::pair<uint64_t, uint64_t>>) {
    return into_python(field);
  } else {
    return into_python(copy_field(field));
  }
}

// ---- Slots -----------------------------------------------------------------

template <class Pointer>
struct MemberOf;
template <class Owner, class Field>
struct MemberOf<Field Owner::*> {
  using owner = Owner;
};
template <class Owner, class Field>
struct MemberOf<Field (Owner::*)() const> {
  using owner = Owner;
};

// The getter of one field (a data member or a const accessor): each read
// converts a fresh copy.
template <auto Member>
PyObject* field_getter(PyObject* self, void*) {
  using Record = typename MemberOf<decltype(Member)>::owner;
  return run_python_call(
      [&]() -> PyResult<PyRef> { return field_into_python(std::invoke(Member, record_of<Record>(self))); });
}

// Equality by value between two instances of one class; `NotImplemented`
// for another type and for ordering; `!=` is the negated truth of the full
// `==` protocol (reflected operand and identity fallback included).
template <class Record>
PyObject* value_richcompare(PyObject* self, PyObject* other, int op) {
  return run_python_call([&]() -> PyResult<PyRef> {
    if (op == Py_NE) {
      ZARVO_ASSIGN_OR_RETURN(PyRef equal, new_reference(PyObject_RichCompare(self, other, Py_EQ)));
      const int truth = PyObject_IsTrue(equal.get());
      if (truth < 0) {
        return PyErrorValue::fetch();
      }
      return PyRef::borrow(truth != 0 ? Py_False : Py_True);
    }
    if (op != Py_EQ || !PyObject_TypeCheck(other, Py_TYPE(self))) {
      return PyRef::borrow(Py_NotImplemented);
    }
    const bool equal = record_of<Record>(self) == record_of<Record>(other);
    return PyRef::borrow(equal ? Py_True : Py_False);
  });
}

// `__repr__` from a writer of the record's text, cut past its bound (see
// tree_nested_form.hpp).
template <class Record, void (*Write)(std::string&, const Record&)>
PyObject* repr_slot(PyObject* self) {
  return run_python_call([&]() -> PyResult<PyRef> {
    std::string out;
    Write(out, record_of<Record>(self));
    template_parser::cut_repr(out);
    return new_text(out);
  });
}

// The slots of a constructible class that compares by value: constructor,
// deallocator, repr, equality, no hash, and the getters.
template <class Record, void (*Write)(std::string&, const Record&)>
std::array<PyType_Slot, 6> value_class_slots(newfunc new_function, PyGetSetDef* getters) {
  return {{
      {Py_tp_new, reinterpret_cast<void*>(new_function)},
      {Py_tp_dealloc, reinterpret_cast<void*>(&deallocate_instance<Held<Record>>)},
      {Py_tp_repr, reinterpret_cast<void*>(&repr_slot<Record, Write>)},
      {Py_tp_richcompare, reinterpret_cast<void*>(&value_richcompare<Record>)},
      {Py_tp_hash, reinterpret_cast<void*>(&PyObject_HashNotImplemented)},
      {Py_tp_getset, getters},
  }};
}

// A constructible class of its own (base `object`, no subclasses) whose
// instances hold a `Record`. `name` and `spec_name` need static storage.
template <class Record>
ClassDescription record_class(const char* name, const char* spec_name, const char* doc,
                              std::span<const PyType_Slot> slots) {
  return ClassDescription{name, spec_name, doc, nullptr, false, true, sizeof(Instance<Held<Record>>), slots, {}};
}

// ---- Reprs -----------------------------------------------------------------

// `None` or `Some(` the value as `write` puts it `)`.
template <class Value, class Write>
void append_option(std::string& out, const std::optional<Value>& value, Write&& write) {
  if (!value.has_value()) {
    out += "None";
    return;
  }
  out += "Some(";
  write(out, *value);
  out += ')';
}

// `None` or `Some(` the value's nested form `)`.
template <class Value>
void append_nested_option(std::string& out, const std::optional<Value>& value) {
  append_option(out, value, [](std::string& text, const Value& inner) { template_parser::append_nested(text, inner); });
}

template <class Value>
void append_nested_option(std::string& out, const tree::OptionalBox<Value>& value) {
  if (!value) {
    out += "None";
    return;
  }
  out += "Some(";
  template_parser::append_nested(out, *value);
  out += ')';
}

// `[` the items as `write` puts them, joined by `, ` `]`.
template <class Item, class Write>
void append_list(std::string& out, const std::vector<Item>& items, Write&& write) {
  out += '[';
  for (size_t i = 0; i < items.size(); ++i) {
    if (i > 0) {
      out += ", ";
    }
    write(out, items[i]);
  }
  out += ']';
}

// ---- Python objects into native values -------------------------------------

// The record inside an instance of `type`, or the cast error naming the class.
template <class Record>
PyResult<const Record*> borrow_instance(PyObject* object, PyTypeObject* type, std::string_view class_name) {
  if (!PyObject_TypeCheck(object, type)) {
    return cast_error(object, class_name);
  }
  return &record_of<Record>(object);
}

// A copy of the record inside an instance of `type`.
template <class Record>
PyResult<Record> extract_instance(PyObject* object, PyTypeObject* type, std::string_view class_name) {
  ZARVO_ASSIGN_OR_RETURN(const Record* record, borrow_instance<Record>(object, type, class_name));
  return copy_field(*record);
}

// A `tuple` of exactly two unsigned integers.
PyResult<std::pair<uint64_t, uint64_t>> extract_line_col(PyObject* object);

// An argument left out or `None`: no value; anything else through `extract`.
template <class Value>
PyResult<std::optional<Value>> extract_optional(PyObject* object, PyResult<Value> (*extract)(PyObject*)) {
  if (object == nullptr || object == Py_None) {
    return std::optional<Value>();
  }
  ZARVO_ASSIGN_OR_RETURN(Value value, extract(object));
  return std::optional<Value>(std::move(value));
}

// Any sequence but a `str`, each item converted by `extract`.
template <class Record>
PyResult<std::vector<Record>> extract_list(PyObject* object, PyResult<Record> (*extract)(PyObject*)) {
  return convert_sequence<Record>(object, extract);
}

// ---- Class objects ---------------------------------------------------------

// The cell that caches the type object of the class `Description` describes.
template <const ClassDescription& Description>
TypeCell& type_cell() {
  static TypeCell cell;
  return cell;
}

template <const ClassDescription& Description>
PyTypeObject* class_type() {
  return get_type_object_or_fail(Description, type_cell<Description>());
}

template <const ClassDescription& Description>
PyStatus add_class_to(PyObject* module) {
  return add_class(module, Description, type_cell<Description>());
}

// A class attribute holding the class `Description` describes.
template <const ClassDescription& Description>
PyResult<PyRef> class_attribute() {
  return PyRef::borrow(reinterpret_cast<PyObject*>(class_type<Description>()));
}

}  // namespace zarvo::py
