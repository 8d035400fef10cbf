// `TemplateElement` and its variant classes `TemplateElement_Node`,
// `TemplateElement_Expr` and `TemplateElement_Text`.
//
// The base cannot be instantiated; it holds the repr and the variant classes
// as class attributes. Every variant object holds one `TemplateElement`
// record whose kind matches its class, so the payload getter, `len()` and
// `[i]` are shared (a node payload is a new object over the node where it
// is, see `template_class_support.hpp`); only the constructors differ, by the payload class they
// take. The index converts as an unsigned integer: `[1]` is an IndexError,
// `[-1]` the interpreter's OverflowError. Element objects compare and hash
// by identity.
#include <array>
#include <type_traits>

#include "zarvo_core_py/function_call.hpp"
#include "zarvo_core_py/template_class_support.hpp"

namespace zarvo::py {

namespace {

// A new object of the payload: over the node where it is, or from a copy of
// an expression or a text.
PyResult<PyRef> payload_into_python(const Held<tree::TemplateElement>& element) {
  return std::visit(
      [&](const auto& payload) -> PyResult<PyRef> {
        using Payload = std::decay_t<decltype(payload)>;
        if constexpr (std::is_same_v<Payload, tree::Box<tree::Node>>) {
          return node_into_python(element, *payload);
        } else if constexpr (std::is_same_v<Payload, tree::Box<tree::Expr>>) {
          return expr_into_python(*payload);
        } else {
          return text_into_python(payload);
        }
      },
      element->value);
}

// Bounded (see tree_nested_form.hpp): the repr slot cuts the text.
void write_element(std::string& out, const tree::TemplateElement& element) {
  out += "TemplateElement::";
  template_parser::append_nested(out, element, template_parser::kWriteStop);
}

PyObject* payload_getter(PyObject* self, void*) {
  return run_python_call(
      [&]() -> PyResult<PyRef> { return payload_into_python(value_of<Held<tree::TemplateElement>>(self)); });
}

Py_ssize_t element_length(PyObject*) { return 1; }

PyObject* element_item(PyObject* self, PyObject* index_object) {
  return run_python_call([&]() -> PyResult<PyRef> {
    ZARVO_ASSIGN_OR_RETURN(uint64_t index, convert_argument("idx", index_object, extract_unsigned_argument));
    if (index != 0) {
      PyErr_SetString(PyExc_IndexError, "tuple index out of range");
      return PyErrorValue::fetch();
    }
    return payload_into_python(value_of<Held<tree::TemplateElement>>(self));
  });
}

PyResult<PyRef> element_match_args() { return new_reference(Py_BuildValue("(s)", "_0")); }

// The element of an `Expr` or a `Text` object: a copy of its record.
template <class Payload, PyResult<Payload> (*Extract)(PyObject*)>
PyResult<tree::TemplateElement> copied_element(PyObject* object) {
  ZARVO_ASSIGN_OR_RETURN(Payload payload, Extract(object));
  return tree::TemplateElement{std::move(payload)};
}

// The constructor of the variant class whose payload `Extract` takes (a
// node is shared, see `share_node_element`).
template <PyResult<tree::TemplateElement> (*Extract)(PyObject*), const FunctionDescription& Description>
PyObject* element_new(PyTypeObject* type, PyObject* args, PyObject* kwargs) {
  return construct_with_arguments<1>(Description, args, kwargs, [&](CallSlots slots) -> PyResult<PyRef> {
    ZARVO_ASSIGN_OR_RETURN(tree::TemplateElement element, convert_argument("_0", slots[0], Extract));
    return new_held_instance(type, std::move(element));
  });
}

PyGetSetDef variant_getters[] = {
    {"_0", payload_getter, nullptr, nullptr, nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

const ClassAttribute variant_attributes[] = {
    {"__match_args__", &element_match_args},
};

constexpr std::string_view kPayloadParameters[] = {"_0"};
constexpr FunctionDescription kNodeElementNew{"TemplateElement_Node.__new__()", kPayloadParameters, 1};
constexpr FunctionDescription kExprElementNew{"TemplateElement_Expr.__new__()", kPayloadParameters, 1};
constexpr FunctionDescription kTextElementNew{"TemplateElement_Text.__new__()", kPayloadParameters, 1};

std::array<PyType_Slot, 5> variant_slots(newfunc new_function) {
  return {{
      {Py_tp_new, reinterpret_cast<void*>(new_function)},
      {Py_tp_dealloc, reinterpret_cast<void*>(&deallocate_instance<Held<tree::TemplateElement>>)},
      {Py_tp_getset, variant_getters},
      {Py_mp_length, reinterpret_cast<void*>(&element_length)},
      {Py_mp_subscript, reinterpret_cast<void*>(&element_item)},
  }};
}

const auto node_element_slots = variant_slots(&element_new<share_node_element, kNodeElementNew>);
const auto expr_element_slots =
    variant_slots(&element_new<copied_element<tree::Expr, extract_expr>, kExprElementNew>);
const auto text_element_slots =
    variant_slots(&element_new<copied_element<tree::Text, extract_text_record>, kTextElementNew>);

const ClassDescription kNodeElementClass{
    "TemplateElement_Node", "builtins.TemplateElement_Node", "TemplateElement_Node(_0)\n--\n\n",
    &template_element_type, false, true, sizeof(Instance<Held<tree::TemplateElement>>), node_element_slots,
    variant_attributes,
};
const ClassDescription kExprElementClass{
    "TemplateElement_Expr", "builtins.TemplateElement_Expr", "TemplateElement_Expr(_0)\n--\n\n",
    &template_element_type, false, true, sizeof(Instance<Held<tree::TemplateElement>>), expr_element_slots,
    variant_attributes,
};
const ClassDescription kTextElementClass{
    "TemplateElement_Text", "builtins.TemplateElement_Text", "TemplateElement_Text(_0)\n--\n\n",
    &template_element_type, false, true, sizeof(Instance<Held<tree::TemplateElement>>), text_element_slots,
    variant_attributes,
};

// ---- The base ------------------------------------------------------------

const ClassAttribute element_variants[] = {
    {"Node", &class_attribute<kNodeElementClass>},
    {"Expr", &class_attribute<kExprElementClass>},
    {"Text", &class_attribute<kTextElementClass>},
};

const PyType_Slot element_slots[] = {
    {Py_tp_dealloc, reinterpret_cast<void*>(&deallocate_instance<Held<tree::TemplateElement>>)},
    {Py_tp_repr, reinterpret_cast<void*>(&repr_slot<tree::TemplateElement, write_element>)},
};

const ClassDescription kTemplateElementClass{
    "TemplateElement",
    "builtins.TemplateElement",
    "Represents a single element in a template",
    nullptr,
    true,
    false,
    sizeof(Instance<Held<tree::TemplateElement>>),
    element_slots,
    element_variants,
};

}  // namespace

PyTypeObject* template_element_type() { return class_type<kTemplateElementClass>(); }
PyTypeObject* template_element_node_type() { return class_type<kNodeElementClass>(); }
PyTypeObject* template_element_expr_type() { return class_type<kExprElementClass>(); }
PyTypeObject* template_element_text_type() { return class_type<kTextElementClass>(); }

PyStatus add_template_element_class(PyObject* module) { return add_class_to<kTemplateElementClass>(module); }

PyResult<PyRef> template_element_into_python(tree::TemplateElement element) {
  PyTypeObject* const variant_types[] = {
      template_element_node_type(),
      template_element_expr_type(),
      template_element_text_type(),
  };
  PyTypeObject* type = variant_types[element.value.index()];
  return new_held_instance(type, std::move(element));
}

PyResult<PyRef> template_element_into_python(const tree::TreeHandle<tree::Template>& whole,
                                             const tree::TemplateElement& element) {
  PyTypeObject* const variant_types[] = {
      template_element_node_type(),
      template_element_expr_type(),
      template_element_text_type(),
  };
  return new_shared_instance(variant_types[element.value.index()], whole, element);
}

PyResult<tree::TemplateElement> share_template_element(PyObject* object) {
  ZARVO_RETURN_IF_ERROR(borrow_instance<tree::TemplateElement>(object, template_element_type(), "TemplateElement"));
  const Held<tree::TemplateElement>& element = value_of<Held<tree::TemplateElement>>(object);
  return tree::share_template_element(*element, element.root());
}

PyResult<std::vector<tree::TemplateElement>> share_template_element_list(PyObject* object) {
  return extract_list(object, share_template_element);
}

}  // namespace zarvo::py
