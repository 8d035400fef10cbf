// The `TagRules` class: which attributes and slots a user-defined tag
// accepts or requires, as Python code passes them to `parse_template`.
//
// Every constructor argument is optional. `allowed_attrs` and
// `allowed_slots` take `None` (anything allowed); the other three default to
// empty and refuse `None`, and take `...` (the default their signature
// shows) as not given. `slot_data_fields` must be a dict; it is stored
// ordered by key bytes whatever the dict's order. Nothing is checked across
// fields. TagRules objects compare and hash by identity.
#include "support/quoted_text.hpp"
#include "zarvo_core_py/function_call.hpp"
#include "zarvo_core_py/template_class_support.hpp"

namespace zarvo::py {

namespace {

using TextGroups = std::vector<std::vector<std::string>>;
using SlotDataFields = std::map<std::string, std::vector<std::string>>;

// The position of a name here is its index in the slots array of tag_rules_new, and the order in
// which positional arguments are taken. A name added or moved here needs the same change in the
// slot indexes, in the template count of five and in the signature text of kTagRulesClass.
constexpr std::string_view kTagRulesParameters[] = {
    "allowed_attrs", "required_attrs", "allowed_slots", "required_slots", "slot_data_fields",
};
// The last number is how many leading parameters a call must supply. It is 0 here, so TagRules()
// is a complete call and a slot may arrive as null.
constexpr FunctionDescription kTagRulesNew{"TagRules.__new__()", kTagRulesParameters, 0};

// A sequence of sequences of str.
PyResult<TextGroups> extract_text_groups(PyObject* object) {
  // Two levels of conversion: the outer sequence is walked here and each inner one goes to
  // extract_text_list_argument. [["c-name", "name"], ["data"]] becomes two vectors, of two names
  // and of one.
  return convert_sequence<std::vector<std::string>>(object, extract_text_list_argument);
}

PyResult<std::optional<TextGroups>> extract_allowed_attrs(PyObject* object) {
  // None becomes an empty optional, which must stay distinct from []: the first allows any
  // attribute, the second allows none.
  return extract_optional(object, extract_text_groups);
}

PyResult<std::optional<std::vector<std::string>>> extract_allowed_slots(PyObject* object) {
  // The same distinction as for attributes, with a flat list: an empty optional allows any slot
  // name, an empty vector allows no slot.
  return extract_optional(object, extract_text_list_argument);
}

PyResult<SlotDataFields> extract_slot_data_fields(PyObject* object) {
  // PyDict_Check also accepts subclasses of dict, but no other mapping type.
  if (!PyDict_Check(object)) {
    return cast_error(object, "dict");
  }
  // A snapshot of the items: converting a value may run Python code that
  // changes the dict.
  PyRef items = PyRef::steal(PyDict_Items(object));
  if (!items) {
    return PyErrorValue::fetch();
  }
  // The map sorts by key, so the repr and the getter show the slots in one fixed order: {"b": [],
  // "a": []} comes back as a, then b.
  SlotDataFields fields;
  for (Py_ssize_t i = 0; i < PyList_GET_SIZE(items.get()); ++i) {
    // A borrowed reference. The items list owns the pair for the whole loop, so key and value stay
    // alive even if a conversion runs code that empties the dict.
    PyObject* item = PyList_GET_ITEM(items.get(), i);
    ZARVO_ASSIGN_OR_RETURN(std::string slot, extract_text_argument(PyTuple_GET_ITEM(item, 0)));
    ZARVO_ASSIGN_OR_RETURN(std::vector<std::string> names, extract_text_list_argument(PyTuple_GET_ITEM(item, 1)));
    // If two keys convert to equal text, the later item replaces the names of the earlier one.
    fields.insert_or_assign(std::move(slot), std::move(names));
  }
  return fields;
}

// Whether an argument shown as `...` in the signature was given a value.
bool given(PyObject* argument) { return argument != nullptr && argument != Py_Ellipsis; }

PyObject* tag_rules_new(PyTypeObject* type, PyObject* args, PyObject* kwargs) {
  // The rules are filled field by field in a local value, and the Python object is made only after
  // the last conversion. A failed conversion therefore leaves no half-filled TagRules behind.
  return construct_with_arguments<5>(kTagRulesNew, args, kwargs, [&](CallSlots slots) -> PyResult<PyRef> {
    tree::TagRules rules;
    ZARVO_ASSIGN_OR_RETURN(rules.allowed_attrs, convert_argument("allowed_attrs", slots[0], extract_allowed_attrs));
    // The default of this parameter is not None, so an absent argument or an Ellipsis must skip
    // the conversion and leave the field empty. None is not skipped: it reaches the converter,
    // which refuses it.
    if (given(slots[1])) {
      ZARVO_ASSIGN_OR_RETURN(rules.required_attrs, convert_argument("required_attrs", slots[1], extract_text_groups));
    }
    ZARVO_ASSIGN_OR_RETURN(rules.allowed_slots, convert_argument("allowed_slots", slots[2], extract_allowed_slots));
    if (given(slots[3])) {
      ZARVO_ASSIGN_OR_RETURN(rules.required_slots,
                             convert_argument("required_slots", slots[3], extract_text_list_argument));
    }
    if (given(slots[4])) {
      ZARVO_ASSIGN_OR_RETURN(rules.slot_data_fields,
                             convert_argument("slot_data_fields", slots[4], extract_slot_data_fields));
    }
    // The instance is made for the type that Python passed in, and the vectors and the map are
    // moved into it rather than copied.
    return new_instance(type, std::move(rules));
  });
}

// ---- Repr ----------------------------------------------------------------

void append_texts(std::string& out, const std::vector<std::string>& texts) {
  // The lambda gives append_quoted_text the writer form that append_list calls for each item.
  // append_texts has that form itself, which lets append_text_groups use it for the inner lists.
  append_list(out, texts, [](std::string& text, const std::string& item) {
    support::append_quoted_text(text, item);
  });
}

void append_text_groups(std::string& out, const TextGroups& groups) { append_list(out, groups, append_texts); }

void write_tag_rules(std::string& out, const tree::TagRules& rules) {
  out += "TagRules(allowed_attrs=";
  append_option(out, rules.allowed_attrs, append_text_groups);
  out += ", required_attrs=";
  append_text_groups(out, rules.required_attrs);
  out += ", allowed_slots=";
  append_option(out, rules.allowed_slots, append_texts);
  out += ", required_slots=";
  append_texts(out, rules.required_slots);
  out += ", slot_data_fields={";
  bool first = true;
  // The separator goes before each entry but the first, so no slots give {} and two slots are
  // joined by a single comma.
  for (const auto& [slot, names] : rules.slot_data_fields) {
    out += first ? "" : ", ";
    first = false;
    support::append_quoted_text(out, slot);
    out += ": ";
    append_texts(out, names);
  }
  out += "})";
}

// ---- Getters -------------------------------------------------------------

PyObject* slot_data_fields_getter(PyObject* self, void*) {
  return run_python_call([&]() -> PyResult<PyRef> {
    // Each read builds a new dict from the stored map, so changing the returned dict does not
    // change the rules.
    ZARVO_ASSIGN_OR_RETURN(PyRef fields, new_reference(PyDict_New()));
    for (const auto& [slot, names] : value_of<tree::TagRules>(self).slot_data_fields) {
      ZARVO_ASSIGN_OR_RETURN(PyRef key, new_text(slot));
      ZARVO_ASSIGN_OR_RETURN(PyRef value, field_into_python(names));
      // PyDict_SetItem takes its own references and steals none, so key and value can release
      // theirs at the end of each turn.
      if (PyDict_SetItem(fields.get(), key.get(), value.get()) != 0) {
        return PyErrorValue::fetch();
      }
    }
    return fields;
  });
}

PyGetSetDef tag_rules_getters[] = {
    {"allowed_attrs", field_getter<&tree::TagRules::allowed_attrs>, nullptr,
     "Attributes the tag may carry, as groups of mutually exclusive names.\n\n"
     "`None` allows any attribute and `[]` allows none. Otherwise the tag may carry at most\n"
     "one name of each group: with `[[\"c-name\", \"name\"], [\"data\"]]` it may carry `c-name`\n"
     "or `name` (not both), and also `data`.",
     nullptr},
    {"required_attrs", field_getter<&tree::TagRules::required_attrs>, nullptr,
     "Attributes the tag must carry, as groups of alternatives.\n\n"
     "`[]` requires nothing. Otherwise at least one name of each group must be present:\n"
     "`[[\"id\", \"c-id\"]]` requires `id` or `c-id`.",
     nullptr},
    {"allowed_slots", field_getter<&tree::TagRules::allowed_slots>, nullptr,
     "Slot names that `<c-fill>` children may fill.\n\n"
     "`None` allows any slot name, `[]` allows no slot at all (the tag takes no fills),\n"
     "otherwise only the listed names are allowed.",
     nullptr},
    {"required_slots", field_getter<&tree::TagRules::required_slots>, nullptr,
     "Slots that must be filled.\n\n"
     "A slot is filled by an explicit `<c-fill name=\"...\">` or, for `default`, by body\n"
     "content. `[]` requires none.",
     nullptr},
    {"slot_data_fields", slot_data_fields_getter, nullptr,
     "Statically known slot-data fields, keyed by slot name.\n\n"
     "A slot missing from the map has an undeclared data shape, which is not checked; a slot\n"
     "with an empty list has a known empty shape. The fields that a direct\n"
     "`<c-fill data=\"{ ... }\">` binding selects must be in the list of the slot the fill targets.",
     nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

// There is no comparison or hash slot here, which leaves Python's default by identity: two
// TagRules made from equal arguments are not equal.
const PyType_Slot tag_rules_slots[] = {
    {Py_tp_new, reinterpret_cast<void*>(&tag_rules_new)},
    {Py_tp_dealloc, reinterpret_cast<void*>(&deallocate_instance<tree::TagRules>)},
    {Py_tp_repr, reinterpret_cast<void*>(&repr_slot<tree::TagRules, write_tag_rules>)},
    {Py_tp_getset, tag_rules_getters},
};

// CPython takes the text before the "--" line as the signature that inspect shows, so it must
// agree with the parameter table. The "..." defaults are the ones that given() treats as not
// supplied.
const ClassDescription kTagRulesClass = record_class<tree::TagRules>(
    "TagRules", "builtins.TagRules",
    "TagRules(allowed_attrs=None, required_attrs=..., allowed_slots=None, required_slots=..., "
    "slot_data_fields=...)\n--\n\n"
    "Attribute validation rules for special tags\n\n"
    "Used to define custom attribute validation rules for user-defined tags.\n"
    "Attribute rules apply to any tag; slot rules (allowed_slots, required_slots,\n"
    "slot_data_fields) to components, tags named c-<name>.\n\n"
    "Example:\n\n"
    "```python\n"
    "rules = {\n"
    "    \"c-my-tag\": TagRules(\n"
    "        allowed_attrs=[[\"id\", \"c-id\"]],\n"
    "        required_attrs=[[\"id\", \"c-id\"]],\n"
    "        allowed_slots=[\"default\"],\n"
    "        required_slots=[\"default\"],\n"
    "    ),\n"
    "}\n"
    "template = parse_template('<c-my-tag id=\"test\">Hello</c-my-tag>', user_rules=rules)\n"
    "```",
    tag_rules_slots);

}  // namespace

PyTypeObject* tag_rules_type() { return class_type<kTagRulesClass>(); }

PyStatus add_tag_rules_class(PyObject* module) { return add_class_to<kTagRulesClass>(module); }

// The result is a C++ value, not a pointer into the Python object, so the caller may keep or
// change it without regard to the object's lifetime.
PyResult<tree::TagRules> extract_tag_rules(PyObject* object) {
  return extract_instance<tree::TagRules>(object, tag_rules_type(), "TagRules");
}

}  // namespace zarvo::py
