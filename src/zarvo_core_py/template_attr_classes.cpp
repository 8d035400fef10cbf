// The attribute classes of the template tree: `HtmlAttrKind`, `HtmlAttr`,
// and the parsed `<c-fill>` binding, `FillDataPattern` with its
// `FillDataField`s.
//
// `HtmlAttrKind` is a simple enumeration: no constructor, its four members
// made once as class attributes, every read of `HtmlAttr.kind` a new
// object; it compares by value, converts with `int()` (but is no index) and
// is unhashable. The other three are constructible value classes.
#include "zarvo_core_py/function_call.hpp"
#include "zarvo_core_py/template_class_support.hpp"

namespace zarvo::py {

namespace {

using template_parser::append_nested;

// ---- HtmlAttrKind --------------------------------------------------------

void write_html_attr_kind(std::string& out, const tree::HtmlAttrKind& kind) {
  // The class has no constructor whose call could be shown, so the repr is the class name, two
  // colons and the name of the enumerator.
  out += "HtmlAttrKind::";
  out += tree::html_attr_kind_name(kind);
}

PyObject* html_attr_kind_int(PyObject* self) {
  return run_python_call([&]() -> PyResult<PyRef> {
    // The number is the enumerator's value in the tree's enumeration, so renumbering the
    // enumerators changes what int(kind) gives to Python code.
    return into_python(static_cast<uint64_t>(value_of<tree::HtmlAttrKind>(self)));
  });
}

// Turns an enumerator into a function without parameters, the form in which the member table below
// stores its makers.
template <tree::HtmlAttrKind Kind>
PyResult<PyRef> html_attr_kind_member() {
  return html_attr_kind_into_python(Kind);
}

// The table holds makers and not objects, because a member is an instance of the very class it is
// attached to and can be made only once that type exists.
const ClassAttribute html_attr_kind_members[] = {
    {"Static", &html_attr_kind_member<tree::HtmlAttrKind::Static>},
    {"Expression", &html_attr_kind_member<tree::HtmlAttrKind::Expression>},
    {"Template", &html_attr_kind_member<tree::HtmlAttrKind::Template>},
    {"Meta", &html_attr_kind_member<tree::HtmlAttrKind::Meta>},
};

// Kinds compare by value through value_richcompare, so Python code should use == and not "is": two
// reads of the same kind give two objects. PyObject_HashNotImplemented makes hash() raise
// TypeError, which keeps kinds out of sets and dict keys. Only the int slot is filled, with no
// index slot, so int(kind) works but a kind can't subscript a list.
const PyType_Slot html_attr_kind_slots[] = {
    {Py_tp_dealloc, reinterpret_cast<void*>(&deallocate_instance<tree::HtmlAttrKind>)},
    {Py_tp_repr, reinterpret_cast<void*>(&repr_slot<tree::HtmlAttrKind, write_html_attr_kind>)},
    {Py_tp_richcompare, reinterpret_cast<void*>(&value_richcompare<tree::HtmlAttrKind>)},
    {Py_tp_hash, reinterpret_cast<void*>(&PyObject_HashNotImplemented)},
    {Py_nb_int, reinterpret_cast<void*>(&html_attr_kind_int)},
};

// The description is written out in full, as it also carries the table of class attributes, which
// the record_class calls below do not pass. With no Py_tp_new among the slots, the docstring
// starts without a signature: Python code gets its kinds from the four class attributes or from
// HtmlAttr.kind.
const ClassDescription kHtmlAttrKindClass{
    "HtmlAttrKind",
    "builtins.HtmlAttrKind",
    "The kind of HTML attribute, determining how it should be processed",
    nullptr,
    false,
    false,
    sizeof(Instance<tree::HtmlAttrKind>),
    html_attr_kind_slots,
    html_attr_kind_members,
};

// ---- FillDataField -------------------------------------------------------

constexpr std::string_view kFillDataFieldParameters[] = {"source", "target"};
// Both parameters are required, as the count of 2 equals the length of the table.
constexpr FunctionDescription kFillDataFieldNew{"FillDataField.__new__()", kFillDataFieldParameters, 2};

PyObject* fill_data_field_new(PyTypeObject* type, PyObject* args, PyObject* kwargs) {
  // Slot 0 is source and slot 1 is target, following the parameter table. Both are full tokens and
  // not plain strings, so each side of the binding keeps what its token records.
  return construct_with_arguments<2>(kFillDataFieldNew, args, kwargs, [&](CallSlots slots) -> PyResult<PyRef> {
    tree::FillDataField field;
    ZARVO_ASSIGN_OR_RETURN(field.source, convert_argument("source", slots[0], extract_token));
    ZARVO_ASSIGN_OR_RETURN(field.target, convert_argument("target", slots[1], extract_token));
    return new_instance(type, std::move(field));
  });
}

// Written with the constructor's keyword names in the constructor's order; a new field should be
// added to both.
void write_fill_data_field(std::string& out, const tree::FillDataField& field) {
  out += "FillDataField(source=";
  append_nested(out, field.source);
  out += ", target=";
  append_nested(out, field.target);
  out += ')';
}

// The null after each getter is the absent setter, which makes the attributes read-only. The entry
// of nulls marks the end of the table for CPython and must stay last.
PyGetSetDef fill_data_field_getters[] = {
    {"source", field_getter<&tree::FillDataField::source>, nullptr, "Slot-data key read by this field.", nullptr},
    {"target", field_getter<&tree::FillDataField::target>, nullptr,
     "Template variable introduced for the field value.", nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

// Has to stay above the class description that takes it: objects at namespace scope in one source
// file are initialized in the order of their definitions.
const auto fill_data_field_slots = value_class_slots<tree::FillDataField, write_fill_data_field>(&fill_data_field_new, fill_data_field_getters);

const ClassDescription kFillDataFieldClass = record_class<tree::FillDataField>(
    "FillDataField", "builtins.FillDataField",
    "FillDataField(source, target)\n--\n\n"
    "One source-to-target field in a `<c-fill data=\"{ ... }\">` binding.",
    fill_data_field_slots);

// ---- FillDataPattern -----------------------------------------------------

constexpr std::string_view kFillDataPatternParameters[] = {"token", "whole", "fields", "rest"};
// All four parameters are required, although whole and rest may be None. A binding with fields
// only is FillDataPattern(token, None, fields, None); leaving out the last None is an error.
constexpr FunctionDescription kFillDataPatternNew{"FillDataPattern.__new__()", kFillDataPatternParameters, 4};

PyObject* fill_data_pattern_new(PyTypeObject* type, PyObject* args, PyObject* kwargs) {
  // Arguments are converted one by one in parameter order, and each item of fields has to be a
  // FillDataField. No relation between whole, fields and rest is enforced here, so code that
  // builds a pattern by hand has to keep them consistent itself.
  return construct_with_arguments<4>(kFillDataPatternNew, args, kwargs, [&](CallSlots slots) -> PyResult<PyRef> {
    tree::FillDataPattern pattern;
    ZARVO_ASSIGN_OR_RETURN(pattern.token, convert_argument("token", slots[0], extract_token));
    ZARVO_ASSIGN_OR_RETURN(pattern.whole, convert_argument("whole", slots[1], extract_optional_token));
    ZARVO_ASSIGN_OR_RETURN(pattern.fields, convert_argument("fields", slots[2], extract_fill_data_field_list));
    ZARVO_ASSIGN_OR_RETURN(pattern.rest, convert_argument("rest", slots[3], extract_optional_token));
    return new_instance(type, std::move(pattern));
  });
}

void write_fill_data_pattern(std::string& out, const tree::FillDataPattern& pattern) {
  out += "FillDataPattern(token=";
  append_nested(out, pattern.token);
  out += ", whole=";
  // whole and rest are optional tokens and need the option writer, which handles the empty case;
  // token and fields always hold a value and use the plain one.
  append_nested_option(out, pattern.whole);
  out += ", fields=";
  append_nested(out, pattern.fields);
  out += ", rest=";
  append_nested_option(out, pattern.rest);
  out += ')';
}

PyGetSetDef fill_data_pattern_getters[] = {
    {"token", field_getter<&tree::FillDataPattern::token>, nullptr,
     "Token containing the complete binding expression.", nullptr},
    {"whole", field_getter<&tree::FillDataPattern::whole>, nullptr,
     "Variable receiving the whole slot-data record, for `data=\"data\"`.", nullptr},
    {"fields", field_getter<&tree::FillDataPattern::fields>, nullptr,
     "Selected fields, empty for a whole-record binding.", nullptr},
    {"rest", field_getter<&tree::FillDataPattern::rest>, nullptr,
     "Variable receiving unselected fields after `**`, when present.", nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

// Supplies the constructor, the repr writer and the getters to the slot builder shared by the
// three constructible classes of this group, so they behave alike outside those parts.
const auto fill_data_pattern_slots = value_class_slots<tree::FillDataPattern, write_fill_data_pattern>(&fill_data_pattern_new, fill_data_pattern_getters);

const ClassDescription kFillDataPatternClass = record_class<tree::FillDataPattern>(
    "FillDataPattern", "builtins.FillDataPattern",
    "FillDataPattern(token, whole, fields, rest)\n--\n\n"
    "Parsed binding form for a `<c-fill>` `data` attribute.",
    fill_data_pattern_slots);

// ---- HtmlAttr ------------------------------------------------------------

constexpr std::string_view kHtmlAttrParameters[] = {
    "token", "key", "value", "inner_value", "quote_char", "kind", "comments", "used_variables", "fill_data_pattern",
};
// Eight of the nine parameters are required. Only the last, fill_data_pattern, can be left out,
// which matches the =None in the signature of kHtmlAttrClass; a further optional parameter has to
// come after the required ones.
constexpr FunctionDescription kHtmlAttrNew{"HtmlAttr.__new__()", kHtmlAttrParameters, 8};

// None, or a str of exactly one character.
PyResult<std::optional<char32_t>> extract_quote_char(PyObject* object) {
  // None is an ordinary value here and means that the attribute has no quote character, so it must
  // be accepted before the check for str.
  if (object == Py_None) {
    return std::optional<char32_t>();
  }
  if (!PyUnicode_Check(object)) {
    return cast_error(object, "str");
  }
  // The length counts code points and not UTF-8 bytes: a single non-ASCII letter passes with
  // length 1, while an empty string (0) and a pair of quotes (2) are refused. The character itself
  // is not compared with the two quote marks.
  if (PyUnicode_GetLength(object) != 1) {
    return lazy_value_error("expected a string of length 1");
  }
  const Py_UCS4 character = PyUnicode_ReadChar(object, 0);
  // The error value is -1 cast to the unsigned Py_UCS4, far above the highest code point 0x10FFFF,
  // so it can't be mistaken for a character. PyErr_Occurred then confirms that an exception is
  // there to fetch.
  if (character == static_cast<Py_UCS4>(-1) && PyErr_Occurred()) {
    return PyErrorValue::fetch();
  }
  return std::optional<char32_t>(static_cast<char32_t>(character));
}

// Joins the None case to the plain converter in one named function, the form that convert_argument
// takes. Attributes that are not a fill binding have an empty optional here.
PyResult<std::optional<tree::FillDataPattern>> extract_optional_fill_data_pattern(PyObject* object) {
  return extract_optional(object, extract_fill_data_pattern);
}

PyObject* html_attr_new(PyTypeObject* type, PyObject* args, PyObject* kwargs) {
  // The slot indexes follow kHtmlAttrParameters, so the table, the count of nine and these lines
  // must change together. Conversion stops at the first failure: if both key and kind are wrong,
  // the error names key.
  return construct_with_arguments<9>(kHtmlAttrNew, args, kwargs, [&](CallSlots slots) -> PyResult<PyRef> {
    tree::HtmlAttr attr;
    ZARVO_ASSIGN_OR_RETURN(attr.token, convert_argument("token", slots[0], extract_token));
    ZARVO_ASSIGN_OR_RETURN(attr.key, convert_argument("key", slots[1], extract_token));
    ZARVO_ASSIGN_OR_RETURN(attr.value, convert_argument("value", slots[2], extract_optional_token));
    ZARVO_ASSIGN_OR_RETURN(attr.inner_value, convert_argument("inner_value", slots[3], extract_optional_token));
    ZARVO_ASSIGN_OR_RETURN(attr.quote_char, convert_argument("quote_char", slots[4], extract_quote_char));
    ZARVO_ASSIGN_OR_RETURN(attr.kind, convert_argument("kind", slots[5], extract_html_attr_kind));
    ZARVO_ASSIGN_OR_RETURN(attr.comments, convert_argument("comments", slots[6], extract_comment_list));
    ZARVO_ASSIGN_OR_RETURN(attr.used_variables, convert_argument("used_variables", slots[7], extract_token_list));
    // This slot is converted without a test for a missing argument, unlike the "..." parameters of
    // TagRules, because the default is None itself: leaving the argument out and passing None both
    // give an attribute without a pattern.
    ZARVO_ASSIGN_OR_RETURN(attr.fill_data_pattern,
                           convert_argument("fill_data_pattern", slots[8], extract_optional_fill_data_pattern));
    return new_instance(type, std::move(attr));
  });
}

// The fields appear in constructor order under their parameter names. The four optional ones show
// their empty state explicitly, so a boolean attribute can be told from one with an empty value.
void write_html_attr(std::string& out, const tree::HtmlAttr& attr) {
  out += "HtmlAttr(token=";
  append_nested(out, attr.token);
  out += ", key=";
  append_nested(out, attr.key);
  out += ", value=";
  append_nested_option(out, attr.value);
  out += ", inner_value=";
  append_nested_option(out, attr.inner_value);
  out += ", quote_char=";
  // The option is spelled out by hand because a bare character needs append_quoted_char, which
  // escapes and quotes it, in place of the nested writer used for tokens. A quoted value gives
  // Some(...) around the character, any other gives None.
  if (attr.quote_char.has_value()) {
    out += "Some(";
    support::append_quoted_char(out, *attr.quote_char);
    out += ')';
  } else {
    out += "None";
  }
  out += ", kind=";
  append_nested(out, attr.kind);
  out += ", comments=";
  append_nested(out, attr.comments);
  out += ", used_variables=";
  append_nested(out, attr.used_variables);
  out += ", fill_data_pattern=";
  append_nested_option(out, attr.fill_data_pattern);
  out += ')';
}

// These nine names are the same as the constructor's parameters, so the values read from one
// HtmlAttr can be passed back by keyword to make another, for instance with one of them replaced.
// That is the way to alter an attribute, as there are no setters.
PyGetSetDef html_attr_getters[] = {
    {"token", field_getter<&tree::HtmlAttr::token>, nullptr, "Token containing the entire attribute span", nullptr},
    {"key", field_getter<&tree::HtmlAttr::key>, nullptr, "The attribute key/name", nullptr},
    {"value", field_getter<&tree::HtmlAttr::value>, nullptr,
     "The attribute value with quotes (None for boolean attributes)", nullptr},
    {"inner_value", field_getter<&tree::HtmlAttr::inner_value>, nullptr,
     "The attribute value without quotes (None for boolean attributes)", nullptr},
    {"quote_char", field_getter<&tree::HtmlAttr::quote_char>, nullptr,
     "Whether the value is quoted, e.g. `key=\"value\"` or `key='value'`", nullptr},
    {"kind", field_getter<&tree::HtmlAttr::kind>, nullptr,
     "The kind of attribute, determining how it should be processed", nullptr},
    {"comments", field_getter<&tree::HtmlAttr::comments>, nullptr, "All comments found in the attribute", nullptr},
    {"used_variables", field_getter<&tree::HtmlAttr::used_variables>, nullptr, "All variables used in the attribute",
     nullptr},
    {"fill_data_pattern", field_getter<&tree::HtmlAttr::fill_data_pattern>, nullptr,
     "Parsed binding for a direct `<c-fill data=\"...\">` attribute.", nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

const auto html_attr_slots = value_class_slots<tree::HtmlAttr, write_html_attr>(&html_attr_new, html_attr_getters);

// The signature line shows a default for fill_data_pattern only, in agreement with the required
// count of 8 in kHtmlAttrNew. Changing one without the other would make inspect report a call that
// the constructor refuses.
const ClassDescription kHtmlAttrClass = record_class<tree::HtmlAttr>(
    "HtmlAttr", "builtins.HtmlAttr",
    "HtmlAttr(token, key, value, inner_value, quote_char, kind, comments, used_variables, fill_data_pattern=None)\n"
    "--\n\n"
    "Represents an HTML attribute\n\n"
    "Attributes can be:\n"
    "- Key-value pairs: `key=\"value\"`, `key='value'`, `key=value`\n"
    "- Boolean attributes: `disabled` (no value)",
    html_attr_slots);

}  // namespace

// The descriptions have internal linkage, so these accessors are how other source files reach the
// types. Each names its description as a template argument, as the matching add function does, and
// so both work on the same class.
PyTypeObject* html_attr_kind_type() { return class_type<kHtmlAttrKindClass>(); }
PyTypeObject* fill_data_field_type() { return class_type<kFillDataFieldClass>(); }
PyTypeObject* fill_data_pattern_type() { return class_type<kFillDataPatternClass>(); }
PyTypeObject* html_attr_type() { return class_type<kHtmlAttrClass>(); }

// Adding this class also involves its four members, whose makers call html_attr_kind_type(); the
// type must therefore be obtainable before the members are attached.
PyStatus add_html_attr_kind_class(PyObject* module) { return add_class_to<kHtmlAttrKindClass>(module); }
PyStatus add_fill_data_field_class(PyObject* module) { return add_class_to<kFillDataFieldClass>(module); }
PyStatus add_fill_data_pattern_class(PyObject* module) { return add_class_to<kFillDataPatternClass>(module); }
PyStatus add_html_attr_class(PyObject* module) { return add_class_to<kHtmlAttrClass>(module); }

// Moving an enumerator is a plain copy; std::move only turns the named parameter into an rvalue
// for new_instance.
PyResult<PyRef> html_attr_kind_into_python(tree::HtmlAttrKind kind) {
  return new_instance(html_attr_kind_type(), std::move(kind));
}
// The parameter is taken by value: a caller that is done with its field can move it in, and one
// that passes a named field keeps its own copy. The Python object owns what it receives.
PyResult<PyRef> fill_data_field_into_python(tree::FillDataField field) {
  return new_owned_instance(fill_data_field_type(), std::move(field));
}
PyResult<PyRef> fill_data_pattern_into_python(tree::FillDataPattern pattern) {
  return new_owned_instance(fill_data_pattern_type(), std::move(pattern));
}
// The whole attribute goes in as one C++ value, with its tokens, comments and pattern inside.
// Python objects for those parts come from the getters when they are read.
PyResult<PyRef> html_attr_into_python(tree::HtmlAttr attr) {
  return new_owned_instance(html_attr_type(), std::move(attr));
}

PyResult<tree::HtmlAttrKind> extract_html_attr_kind(PyObject* object) {
  return extract_instance<tree::HtmlAttrKind>(object, html_attr_kind_type(), "HtmlAttrKind");
}

// The type object decides what is accepted, and the name beside it is for the error text.
PyResult<tree::FillDataField> extract_fill_data_field(PyObject* object) {
  return extract_instance<tree::FillDataField>(object, fill_data_field_type(), "FillDataField");
}

// The result is either the complete vector or an error, so a single item of the wrong class fails
// the whole fields argument of FillDataPattern.
PyResult<std::vector<tree::FillDataField>> extract_fill_data_field_list(PyObject* object) {
  return extract_list(object, extract_fill_data_field);
}

// The pattern is returned by value with its fields, so an HtmlAttr built from it shares no storage
// with the Python FillDataPattern that was passed in.
PyResult<tree::FillDataPattern> extract_fill_data_pattern(PyObject* object) {
  return extract_instance<tree::FillDataPattern>(object, fill_data_pattern_type(), "FillDataPattern");
}

PyResult<tree::HtmlAttr> extract_html_attr(PyObject* object) {
  return extract_instance<tree::HtmlAttr>(object, html_attr_type(), "HtmlAttr");
}

// The vector holds C++ values, so later changes to the Python list do not reach it, and changes to
// the vector do not reach the HtmlAttr objects.
PyResult<std::vector<tree::HtmlAttr>> extract_html_attr_list(PyObject* object) {
  return extract_list(object, extract_html_attr);
}

}  // namespace zarvo::py
