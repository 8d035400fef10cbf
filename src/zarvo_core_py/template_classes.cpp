// `Template`, a parsed template or the body of a node, and
// `StaticNamedSlot`, one `<c-slot>` with a static name.
//
// Both are constructible value classes. `Template` equality is the deep
// comparison of the whole tree; reading `elements` makes a new list of new
// objects, one per top-level element, over the records where they are
// (nothing is copied; see `template_class_support.hpp`). The repr leaves
// `comments` out; the nested form of a body shows all four fields.
#include "zarvo_core_py/function_call.hpp"
#include "zarvo_core_py/template_class_support.hpp"

namespace zarvo::py {

namespace {

using template_parser::append_nested;

// ---- StaticNamedSlot -----------------------------------------------------

constexpr std::string_view kSlotParameters[] = {"token", "required"};
constexpr FunctionDescription kSlotNew{"StaticNamedSlot.__new__()", kSlotParameters, 2};

// Keeps three states apart: an argument left out or `None` gives an empty optional, while `True`
// and `False` give an optional that holds the bool. So `required=False` is a known answer and not
// the same as no answer.
PyResult<std::optional<bool>> extract_required(PyObject* object) {
  return extract_optional(object, extract_bool_argument);
}

// The slot indexes follow the order of `kSlotParameters`, so index 0 is `token` and index 1 is
// `required`; reordering one means reordering the other. Conversion stops at the first failure, so
// with two bad arguments the error is about `token`. The record is stored inline in the new
// object, without a tree handle.
PyObject* slot_new(PyTypeObject* type, PyObject* args, PyObject* kwargs) {
  return construct_with_arguments<2>(kSlotNew, args, kwargs, [&](CallSlots slots) -> PyResult<PyRef> {
    tree::StaticNamedSlot slot;
    ZARVO_ASSIGN_OR_RETURN(slot.token, convert_argument("token", slots[0], extract_token));
    ZARVO_ASSIGN_OR_RETURN(slot.required, convert_argument("required", slots[1], extract_required));
    return new_instance(type, std::move(slot));
  });
}

void write_slot(std::string& out, const tree::StaticNamedSlot& slot) {
  out += "StaticNamedSlot(token=";
  append_nested(out, slot.token);
  out += ", required=";
  append_nested(out, slot.required);
  out += ')';
}

// The null setters make the attributes read-only from Python, and the all-null entry at the end is
// what tells CPython where the table stops.
PyGetSetDef slot_getters[] = {
    {"token", field_getter<&tree::StaticNamedSlot::token>, nullptr,
     "Token containing the slot name (from the `name` attribute's inner value)", nullptr},
    {"required", field_getter<&tree::StaticNamedSlot::required>, nullptr,
     "Whether this slot is required\n"
     "- `None`: unknown (no explicit `required` attribute, but has `c-bind` or `c-required`)\n"
     "- `Some(true)`: required (has `required` attribute)\n"
     "- `Some(false)`: not required (no `required` attribute, nor `c-bind`, nor `c-required`)",
     nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

// `record_class` takes the slots as a span, so they live in a named array at namespace scope
// rather than in a temporary.
const auto slot_slots = value_class_slots<tree::StaticNamedSlot, write_slot>(&slot_new, slot_getters);

// CPython takes the doc text up to `--` as the signature shown by `inspect`, so it has to start
// with the class name and match `kSlotParameters`.
const ClassDescription kStaticNamedSlotClass = record_class<tree::StaticNamedSlot>(
    "StaticNamedSlot", "builtins.StaticNamedSlot",
    "StaticNamedSlot(token, required)\n--\n\n"
    "Represents a slot WITH KNOWN NAME, defined by a `<c-slot>` tag\n\n"
    "At runtime, this will be used to validate whether the slots defined in the template\n"
    "match the slots defined on the component.\n\n"
    "For example, a component that declares two slots:\n\n"
    "```python\n"
    "class Table(Component):\n"
    "    class Slots:\n"
    "        foo: Slot\n"
    "        bar: Slot\n"
    "```\n\n"
    "used by a template that fills it like this:\n\n"
    "```html\n"
    "<c-table>\n"
    "  <c-slot name=\"foo\">...</c-slot>\n"
    "  <c-slot name=\"fee\">...</c-slot>\n"
    "</c-table>\n"
    "```\n\n"
    "The component declared \"bar\", but the template has no \"bar\" slot and a \"fee\" slot instead.",
    slot_slots);

// ---- Template ------------------------------------------------------------

constexpr std::string_view kTemplateParameters[] = {"elements", "comments", "used_variables", "slots"};
constexpr FunctionDescription kTemplateNew{"Template.__new__()", kTemplateParameters, 4};

PyObject* template_new(PyTypeObject* type, PyObject* args, PyObject* kwargs) {
  return construct_with_arguments<4>(kTemplateNew, args, kwargs, [&](CallSlots slots) -> PyResult<PyRef> {
    tree::Template value;
    // Only the elements are shared with the objects passed in; each slot in `slots` is copied out
    // of its Python object by `extract_instance`.
    ZARVO_ASSIGN_OR_RETURN(value.elements, convert_argument("elements", slots[0], share_template_element_list));
    ZARVO_ASSIGN_OR_RETURN(value.comments, convert_argument("comments", slots[1], extract_comment_list));
    ZARVO_ASSIGN_OR_RETURN(value.used_variables, convert_argument("used_variables", slots[2], extract_token_list));
    ZARVO_ASSIGN_OR_RETURN(value.slots, convert_argument("slots", slots[3], extract_static_named_slot_list));
    return new_held_instance(type, std::move(value));
  });
}

// Bounded (see tree_nested_form.hpp): the repr slot cuts the text.
void write_template(std::string& out, const tree::Template& value) {
  using template_parser::kWriteStop;
  // Each list is given the same stop bound, but the labels between them are written regardless, so
  // `out` can still end up past the bound until `cut_repr` shortens it.
  out += "Template(elements=";
  append_nested(out, value.elements, kWriteStop);
  out += ", used_variables=";
  append_nested(out, value.used_variables, kWriteStop);
  out += ", slots=";
  append_nested(out, value.slots, kWriteStop);
  out += ')';
}

// Written by hand because `field_getter` would convert a deep copy of every element. Passing
// `held` along with each element lets the new object point into this tree and keep its root alive,
// even after `self` is gone.
PyObject* elements_getter(PyObject* self, void*) {
  return run_python_call([&]() -> PyResult<PyRef> {
    const Held<tree::Template>& held = value_of<Held<tree::Template>>(self);
    const std::vector<tree::TemplateElement>& elements = held->elements;
    PyRef list = PyRef::steal(PyList_New(static_cast<Py_ssize_t>(elements.size())));
    if (!list) {
      return PyErrorValue::fetch();
    }
    // `PyList_New` leaves its entries null, so each index must be filled before the list reaches
    // Python. If an element fails, the early return drops the partly filled list, which CPython
    // can free with null entries in it.
    for (size_t i = 0; i < elements.size(); ++i) {
      ZARVO_ASSIGN_OR_RETURN(PyRef item, template_element_into_python(held, elements[i]));
      // `PyList_SET_ITEM` steals the reference, hence `release()`; keeping ownership in `item`
      // would drop the count twice.
      PyList_SET_ITEM(list.get(), static_cast<Py_ssize_t>(i), item.release());
    }
    return list;
  });
}

// Each read builds a new list, so `t.slots.append(x)` changes only that list and the template
// stays as it was.
PyGetSetDef template_getters[] = {
    {"elements", elements_getter, nullptr, "The elements in the template", nullptr},
    {"comments", field_getter<&tree::Template::comments>, nullptr,
     "All comments found in the template at any nesting level.", nullptr},
    {"used_variables", field_getter<&tree::Template::used_variables>, nullptr,
     "Context variables that this Template needs (used variables from all tags and expressions)", nullptr},
    {"slots", field_getter<&tree::Template::slots>, nullptr,
     "All slots defined by `<c-slot>` tags (with static names) found in the template (at any nesting level)",
     nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

// The deallocator chosen here destroys a `Held<tree::Template>`, the same type `record_class` uses
// for the instance size below, so both must be given the same record.
const auto template_slots = value_class_slots<tree::Template, write_template>(&template_new, template_getters);

const ClassDescription kTemplateClass = record_class<tree::Template>(
    "Template", "builtins.Template",
    "Template(elements, comments, used_variables, slots)\n--\n\n"
    "Represents a complete parsed template",
    template_slots);

}  // namespace

// The type checks, the new instances and the module registration all go through one cached cell
// per description, so they agree on a single type object.
PyTypeObject* static_named_slot_type() { return class_type<kStaticNamedSlotClass>(); }
PyTypeObject* template_type() { return class_type<kTemplateClass>(); }

PyStatus add_static_named_slot_class(PyObject* module) { return add_class_to<kStaticNamedSlotClass>(module); }
PyStatus add_template_class(PyObject* module) { return add_class_to<kTemplateClass>(module); }

// The record leaves its tree here, so its token texts are made its own before it is stored.
PyResult<PyRef> static_named_slot_into_python(tree::StaticNamedSlot slot) {
  return new_owned_instance(static_named_slot_type(), std::move(slot));
}

PyResult<PyRef> template_into_python(tree::Template template_value) {
  return new_held_instance(template_type(), std::move(template_value));
}

// `body` must be a record inside the tree `node` points into, since the handle keeps that tree
// alive and nothing else. A body held in a local variable would dangle.
PyResult<PyRef> template_into_python(const tree::TreeHandle<tree::Node>& node, const tree::Template& body) {
  return new_shared_instance(template_type(), node, body);
}

// Returns a copy, so the result doesn't depend on how long `object` lives.
PyResult<tree::StaticNamedSlot> extract_static_named_slot(PyObject* object) {
  return extract_instance<tree::StaticNamedSlot>(object, static_named_slot_type(), "StaticNamedSlot");
}

PyResult<std::vector<tree::StaticNamedSlot>> extract_static_named_slot_list(PyObject* object) {
  return extract_list(object, extract_static_named_slot);
}

// The pointer leads into the record `object` holds and adds no reference, so the caller must keep
// `object` alive while using it.
PyResult<const tree::Template*> borrow_template(PyObject* object) {
  return borrow_instance<tree::Template>(object, template_type(), "Template");
}

// The type check has to come first, because the next step reads the storage of `object` as a
// template handle. The borrowed pointer is dropped since the handle is needed too: its root is
// passed on with the record, which may be only a part of a larger tree.
PyResult<tree::Template> share_template(PyObject* object) {
  ZARVO_RETURN_IF_ERROR(borrow_template(object));
  const Held<tree::Template>& held = value_of<Held<tree::Template>>(object);
  return tree::share_template(*held, held.root());
}

}  // namespace zarvo::py
