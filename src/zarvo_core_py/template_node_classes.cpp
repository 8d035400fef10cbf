// `Node` and its variant classes `Node_SelfClosing` and `Node_WithBody`.
//
// The base cannot be instantiated; it holds what both variants share (the
// `name` attribute and the repr) and the variant classes as class
// attributes. A variant object holds one `Node` record of its own variant,
// so the getters of the shared fields serve both classes. The repr leaves
// `contains_fills` out; the nested form of a node inside an element or a
// template shows it. Nodes compare and hash by identity.
#include "zarvo_core_py/function_call.hpp"
#include "zarvo_core_py/template_class_support.hpp"

namespace zarvo::py {

namespace {

using template_parser::append_nested;

// Bounded (see tree_nested_form.hpp): the repr slot cuts the text.
void write_node(std::string& out, const tree::Node& node) {
  using template_parser::kWriteStop;
  // Only the head differs between the variants: `WithBody` adds the end tag and the body, and both
  // then run into the same tail from `used_variables` on.
  out += "Node::";
  if (const auto* with_body = std::get_if<tree::NodeWithBody>(&node.value)) {
    out += "WithBody(start_tag=";
    append_nested(out, with_body->start_tag);
    out += ", end_tag=";
    append_nested(out, with_body->end_tag);
    out += ", body=";
    // A body can hold nodes with bodies of their own, so its text may grow with the whole subtree.
    // The limit is passed along to stop the writing early instead of building text that the repr
    // slot would cut anyway.
    append_nested(out, with_body->body, kWriteStop);
  } else {
    out += "SelfClosing(start_tag=";
    append_nested(out, tree::node_start_tag(node));
  }
  out += ", used_variables=";
  // The accessors work for either variant, so the tail needs no second look at which one is held.
  append_nested(out, tree::node_used_variables(node), kWriteStop);
  out += ", introduced_variables=";
  append_nested(out, tree::node_introduced_variables(node), kWriteStop);
  out += ", comments=";
  append_nested(out, tree::node_comments(node), kWriteStop);
  out += ')';
}

// The name comes from the start tag, which both variants have; the end tag of a `WithBody` node is
// not consulted. The result is a plain string and not a `Token`.
PyObject* name_getter(PyObject* self, void*) {
  return run_python_call(
      [&]() -> PyResult<PyRef> { return new_text(tree::node_start_tag(record_of<tree::Node>(self)).name.content); });
}

// A field both variants have, read through its accessor.
template <auto Accessor>
PyObject* shared_field_getter(PyObject* self, void*) {
  // The accessor is a template argument, so each field gets a getter function of its own and the
  // closure pointer stays unused.
  return run_python_call([&]() -> PyResult<PyRef> { return field_into_python(Accessor(record_of<tree::Node>(self))); });
}

// The body: a new object over the body where it is.
PyObject* body_getter(PyObject* self, void*) {
  // Passes the holder and not just the record: the body lies inside the tree of the node, and the
  // new object needs the handle to that tree for as long as it refers to the body.
  return run_python_call([&]() -> PyResult<PyRef> {
    const Held<tree::Node>& node = value_of<Held<tree::Node>>(self);
    // `std::get` throws when the node is not a `WithBody`. The getter is listed only for that
    // class, and both `with_body_new` and `node_into_python` give the class only to nodes that
    // hold this variant. Code that creates nodes has to keep class and variant matched.
    return template_into_python(node, std::get<tree::NodeWithBody>(node->value).body);
  });
}

// A field only `WithBody` has.
template <auto Member>
PyObject* with_body_getter(PyObject* self, void*) {
  // Relies on the same match of class and variant as `body_getter`. The body does not use this
  // template because it is handed out in place, with the holder.
  return run_python_call([&]() -> PyResult<PyRef> {
    return field_into_python(std::get<tree::NodeWithBody>(record_of<tree::Node>(self).value).*Member);
  });
}

// The four parameters both variants end with, from their slots.
template <class Variant>
PyStatus convert_shared_fields(Variant& node, CallSlots slots) {
  // The indexes count from the start of the span passed in, not from the first constructor
  // argument. Callers cut off their own leading slots first, leaving four: 5 - 1 for `SelfClosing`
  // and 7 - 3 for `WithBody`. A failure leaves `node` partly filled, and both callers then return
  // at once and drop it.
  ZARVO_ASSIGN_OR_RETURN(node.used_variables, convert_argument("used_variables", slots[0], extract_token_list));
  ZARVO_ASSIGN_OR_RETURN(node.introduced_variables,
                         convert_argument("introduced_variables", slots[1], extract_token_list));
  ZARVO_ASSIGN_OR_RETURN(node.comments, convert_argument("comments", slots[2], extract_comment_list));
  ZARVO_ASSIGN_OR_RETURN(node.contains_fills, convert_argument("contains_fills", slots[3], extract_bool_argument));
  return ok_status();
}

// ---- Node_SelfClosing ----------------------------------------------------

constexpr std::string_view kSelfClosingParameters[] = {
    "start_tag", "used_variables", "introduced_variables", "comments", "contains_fills",
};
// The last four names have to stay in the same order as in the `WithBody` list, since
// `convert_shared_fields` reads both by position.
constexpr FunctionDescription kSelfClosingNew{"Node_SelfClosing.__new__()", kSelfClosingParameters, 5};

PyObject* self_closing_new(PyTypeObject* type, PyObject* args, PyObject* kwargs) {
  return construct_with_arguments<5>(kSelfClosingNew, args, kwargs, [&](CallSlots slots) -> PyResult<PyRef> {
    tree::NodeSelfClosing node;
    ZARVO_ASSIGN_OR_RETURN(node.start_tag, convert_argument("start_tag", slots[0], extract_html_start_tag));
    // Slot 0 was the start tag, so `used_variables`, which is slot 1 here, becomes slot 0 of the
    // subspan.
    ZARVO_RETURN_IF_ERROR(convert_shared_fields(node, slots.subspan(1)));
    return new_held_instance(type, tree::Node{std::move(node)});
  });
}

// ---- Node_WithBody -------------------------------------------------------

constexpr std::string_view kWithBodyParameters[] = {
    "start_tag", "end_tag", "body", "used_variables", "introduced_variables", "comments", "contains_fills",
};
constexpr FunctionDescription kWithBodyNew{"Node_WithBody.__new__()", kWithBodyParameters, 7};

// Tags and body are converted before the shared fields, so errors are reported in parameter order.
// The subspan starts at 3, where `used_variables` stands in this list.
PyObject* with_body_new(PyTypeObject* type, PyObject* args, PyObject* kwargs) {
  return construct_with_arguments<7>(kWithBodyNew, args, kwargs, [&](CallSlots slots) -> PyResult<PyRef> {
    tree::NodeWithBody node;
    ZARVO_ASSIGN_OR_RETURN(node.start_tag, convert_argument("start_tag", slots[0], extract_html_start_tag));
    ZARVO_ASSIGN_OR_RETURN(node.end_tag, convert_argument("end_tag", slots[1], extract_html_end_tag));
    ZARVO_ASSIGN_OR_RETURN(node.body, convert_argument("body", slots[2], share_template));
    ZARVO_RETURN_IF_ERROR(convert_shared_fields(node, slots.subspan(3)));
    return new_held_instance(type, tree::Node{std::move(node)});
  });
}

// ---- Getters and class attributes -----------------------------------------

// The variant attributes carry no docstring of their own.
PyGetSetDef attribute(const char* name, getter read) { return {name, read, nullptr, nullptr, nullptr}; }

// `name` is missing here because the variants inherit it from the base. The setters are null, so
// assigning to an attribute raises an AttributeError.
PyGetSetDef self_closing_getters[] = {
    attribute("start_tag", shared_field_getter<&tree::node_start_tag>),
    attribute("used_variables", shared_field_getter<&tree::node_used_variables>),
    attribute("introduced_variables", shared_field_getter<&tree::node_introduced_variables>),
    attribute("comments", shared_field_getter<&tree::node_comments>),
    attribute("contains_fills", shared_field_getter<&tree::node_contains_fills>),
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

PyGetSetDef with_body_getters[] = {
    attribute("start_tag", shared_field_getter<&tree::node_start_tag>),
    attribute("end_tag", with_body_getter<&tree::NodeWithBody::end_tag>),
    attribute("body", body_getter),
    attribute("used_variables", shared_field_getter<&tree::node_used_variables>),
    attribute("introduced_variables", shared_field_getter<&tree::node_introduced_variables>),
    attribute("comments", shared_field_getter<&tree::node_comments>),
    attribute("contains_fills", shared_field_getter<&tree::node_contains_fills>),
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

// `__match_args__`: the constructor's parameter names, in order.
template <size_t N, const std::string_view (&Parameters)[N]>
PyResult<PyRef> match_args() {
  // The new tuple starts with empty slots that its deallocation tolerates, so a failure in the
  // middle of the loop can simply drop `names`. N is tied to the array type: a count that differs
  // from the number of parameters does not compile.
  PyRef names = PyRef::steal(PyTuple_New(N));
  if (!names) {
    return PyErrorValue::fetch();
  }
  for (size_t i = 0; i < N; ++i) {
    ZARVO_ASSIGN_OR_RETURN(PyRef name, new_text(Parameters[i]));
    // `PyTuple_SET_ITEM` steals the reference, hence `release()`; keeping ownership in `name`
    // would release the string twice.
    PyTuple_SET_ITEM(names.get(), static_cast<Py_ssize_t>(i), name.release());
  }
  return names;
}

// Positional patterns look these names up as attributes, so each one needs a getter in the table
// of its class. `case Node_SelfClosing(tag, used)` binds `start_tag` and `used_variables`.
const ClassAttribute self_closing_attributes[] = {
    {"__match_args__", &match_args<5, kSelfClosingParameters>},
};
const ClassAttribute with_body_attributes[] = {
    {"__match_args__", &match_args<7, kWithBodyParameters>},
};

// There is no repr slot because the variants inherit the one of the base, which tells them apart
// by the record.
const PyType_Slot self_closing_slots[] = {
    {Py_tp_new, reinterpret_cast<void*>(&self_closing_new)},
    {Py_tp_dealloc, reinterpret_cast<void*>(&deallocate_instance<Held<tree::Node>>)},
    {Py_tp_getset, self_closing_getters},
};
const PyType_Slot with_body_slots[] = {
    {Py_tp_new, reinterpret_cast<void*>(&with_body_new)},
    {Py_tp_dealloc, reinterpret_cast<void*>(&deallocate_instance<Held<tree::Node>>)},
    {Py_tp_getset, with_body_getters},
};

// The base is given as a function, so this table can be initialized before the `Node` type exists.
// The size is the same `Instance<Held<tree::Node>>` as in the base, which lets inherited slots
// such as the repr read a variant object.
const ClassDescription kSelfClosingClass{
    "Node_SelfClosing",
    "builtins.Node_SelfClosing",
    "Node_SelfClosing(start_tag, used_variables, introduced_variables, comments, contains_fills)\n--\n\n",
    &node_type,
    false,
    true,
    sizeof(Instance<Held<tree::Node>>),
    self_closing_slots,
    self_closing_attributes,
};
const ClassDescription kWithBodyClass{
    "Node_WithBody",
    "builtins.Node_WithBody",
    "Node_WithBody(start_tag, end_tag, body, used_variables, introduced_variables, comments, contains_fills)\n--\n\n",
    &node_type,
    false,
    true,
    sizeof(Instance<Held<tree::Node>>),
    with_body_slots,
    with_body_attributes,
};

// ---- The base ------------------------------------------------------------

PyGetSetDef node_getters[] = {
    {"name", name_getter, nullptr, "Get the name of the node", nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

// The base refers to its variants and they refer back to it, both through functions, so neither
// table needs a finished type. In Python the classes are reached as `Node.WithBody` and
// `Node.SelfClosing`.
const ClassAttribute node_variants[] = {
    {"WithBody", &class_attribute<kWithBodyClass>},
    {"SelfClosing", &class_attribute<kSelfClosingClass>},
};

// Only the variants list a constructor slot. What stands here has to work for either variant, as
// `write_node` and `name_getter` do.
const PyType_Slot node_slots[] = {
    {Py_tp_dealloc, reinterpret_cast<void*>(&deallocate_instance<Held<tree::Node>>)},
    {Py_tp_repr, reinterpret_cast<void*>(&repr_slot<tree::Node, write_node>)},
    {Py_tp_getset, node_getters},
};

const ClassDescription kNodeClass{
    "Node",
    "builtins.Node",
    "Represents a node in the template tree (AST version)\n\n"
    "A node can be:\n"
    "- An HTML element: `<div>...</div>`, `<img/>`\n"
    "- A component: `<c-MyComp>...</c-MyComp>`, `<c-img/>`",
    nullptr,
    true,
    false,
    sizeof(Instance<Held<tree::Node>>),
    node_slots,
    node_variants,
};

}  // namespace

PyTypeObject* node_type() { return class_type<kNodeClass>(); }
PyTypeObject* node_self_closing_type() { return class_type<kSelfClosingClass>(); }
PyTypeObject* node_with_body_type() { return class_type<kWithBodyClass>(); }

// Passes only the base to the module; the variants come along as its attributes.
PyStatus add_node_class(PyObject* module) { return add_class_to<kNodeClass>(module); }

// Chooses the class from the variant the record holds, which is what the `std::get` calls in the
// `WithBody` getters depend on.
PyResult<PyRef> node_into_python(tree::Node node) {
  PyTypeObject* type =
      std::holds_alternative<tree::NodeWithBody>(node.value) ? node_with_body_type() : node_self_closing_type();
  return new_held_instance(type, std::move(node));
}

// Makes an object over `node` where it is, without copying it, so `node` has to be part of the
// tree that `whole` holds. The payload getter of the element classes comes through here.
PyResult<PyRef> node_into_python(const tree::TreeHandle<tree::TemplateElement>& whole, const tree::Node& node) {
  PyTypeObject* type =
      std::holds_alternative<tree::NodeWithBody>(node.value) ? node_with_body_type() : node_self_closing_type();
  return new_shared_instance(type, whole, node);
}

// The check against the base type lets both variants through and has to run before `value_of`,
// which reads the object as a held node. Passing `root()` along ties the new element to the tree
// the node lives in. The signature is the one `element_new` expects of its `Extract` argument.
PyResult<tree::TemplateElement> share_node_element(PyObject* object) {
  ZARVO_RETURN_IF_ERROR(borrow_instance<tree::Node>(object, node_type(), "Node"));
  const Held<tree::Node>& node = value_of<Held<tree::Node>>(object);
  return tree::share_node(*node, node.root());
}

}  // namespace zarvo::py
