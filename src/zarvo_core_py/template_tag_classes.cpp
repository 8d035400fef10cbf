// The tag classes of the template tree: `HtmlStartTag` (a start or
// self-closing tag with its attributes) and `HtmlEndTag`. Both are
// constructible value classes; a start tag never equals an end tag.
#include "zarvo_core_py/function_call.hpp"
#include "zarvo_core_py/template_class_support.hpp"

namespace zarvo::py {

namespace {

using template_parser::append_nested;

// Docstring of the `token` getter in both tag tables below, so an edit here changes the Python
// help of both classes.
constexpr const char* kTagTokenDoc = "Token containing the entire tag span including `<`, `>`, and `/` delimiters";

// ---- HtmlStartTag --------------------------------------------------------

constexpr std::string_view kStartTagParameters[] = {"token", "name", "attrs", "is_self_closing", "comments"};
// The final 5 is the number of required parameters: none may be left out. The order of the names
// fixes the slot numbers that `start_tag_new` reads, so reordering the array means renumbering the
// slots there.
constexpr FunctionDescription kStartTagNew{"HtmlStartTag.__new__()", kStartTagParameters, 5};

// Builds the native record first and the Python object last. The conversions run in parameter
// order and the first failure returns at once, so with several bad arguments the leftmost one is
// reported and no half-filled object is ever made.
PyObject* start_tag_new(PyTypeObject* type, PyObject* args, PyObject* kwargs) {
  return construct_with_arguments<5>(kStartTagNew, args, kwargs, [&](CallSlots slots) -> PyResult<PyRef> {
    tree::HtmlStartTag tag;
    ZARVO_ASSIGN_OR_RETURN(tag.token, convert_argument("token", slots[0], extract_token));
    ZARVO_ASSIGN_OR_RETURN(tag.name, convert_argument("name", slots[1], extract_token));
    // The list conversions copy the records out of the Python sequence, so changing that list
    // later does not change the tag.
    ZARVO_ASSIGN_OR_RETURN(tag.attrs, convert_argument("attrs", slots[2], extract_html_attr_list));
    ZARVO_ASSIGN_OR_RETURN(tag.is_self_closing,
                           convert_argument("is_self_closing", slots[3], extract_bool_argument));
    ZARVO_ASSIGN_OR_RETURN(tag.comments, convert_argument("comments", slots[4], extract_comment_list));
    // The instance is made for the `type` that Python passed in, and the finished record is moved
    // into it rather than copied again.
    return new_instance(type, std::move(tag));
  });
}

// Appends the tag's text form to `out` without clearing it, which lets the same function write a
// tag inside a larger text. The fields come in constructor order, and nested records are written
// by `append_nested`.
void write_start_tag(std::string& out, const tree::HtmlStartTag& tag) {
  out += "HtmlStartTag(token=";
  append_nested(out, tag.token);
  out += ", name=";
  append_nested(out, tag.name);
  out += ", attrs=";
  append_nested(out, tag.attrs);
  // Each literal also carries the label of the next field, so both branches must end in `,
  // comments=`. The flag is written in lower case, `true` or `false`, not as Python's `True` or
  // `False`.
  out += tag.is_self_closing ? ", is_self_closing=true, comments=" : ", is_self_closing=false, comments=";
  append_nested(out, tag.comments);
  out += ')';
}

// The null setters make the attributes read-only from Python. CPython finds the end of the table
// by the entry with a null name, so that entry must stay last.
PyGetSetDef start_tag_getters[] = {
    {"token", field_getter<&tree::HtmlStartTag::token>, nullptr, kTagTokenDoc, nullptr},
    {"name", field_getter<&tree::HtmlStartTag::name>, nullptr, "The name of the tag", nullptr},
    {"attrs", field_getter<&tree::HtmlStartTag::attrs>, nullptr, "The attributes of the tag", nullptr},
    {"is_self_closing", field_getter<&tree::HtmlStartTag::is_self_closing>, nullptr, "Whether the tag is self-closing",
     nullptr},
    {"comments", field_getter<&tree::HtmlStartTag::comments>, nullptr, "All comments found in the tag", nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

// Ties the record type, its text writer, the constructor and the getters together; the class
// description below takes its behaviour from this table.
const auto start_tag_slots = value_class_slots<tree::HtmlStartTag, write_start_tag>(&start_tag_new, start_tag_getters);

// CPython reads the docstring's first line, up to the `--` line, as the signature shown by
// `help()`. It is plain text, so it has to be kept in step with `kStartTagParameters` by hand.
const ClassDescription kHtmlStartTagClass = record_class<tree::HtmlStartTag>(
    "HtmlStartTag", "builtins.HtmlStartTag",
    "HtmlStartTag(token, name, attrs, is_self_closing, comments)\n--\n\n"
    "Represents an HTML tag (start tag, or self-closing tag)",
    start_tag_slots);

// ---- HtmlEndTag ----------------------------------------------------------

constexpr std::string_view kEndTagParameters[] = {"token", "name", "comments"};
// Again no parameter is optional. An end tag takes neither attributes nor a self-closing flag, so
// `comments` is slot 2 here but slot 4 for a start tag.
constexpr FunctionDescription kEndTagNew{"HtmlEndTag.__new__()", kEndTagParameters, 3};

// Works like `start_tag_new`: convert from left to right, stop at the first error, then move the
// record into a new instance.
PyObject* end_tag_new(PyTypeObject* type, PyObject* args, PyObject* kwargs) {
  return construct_with_arguments<3>(kEndTagNew, args, kwargs, [&](CallSlots slots) -> PyResult<PyRef> {
    tree::HtmlEndTag tag;
    ZARVO_ASSIGN_OR_RETURN(tag.token, convert_argument("token", slots[0], extract_token));
    ZARVO_ASSIGN_OR_RETURN(tag.name, convert_argument("name", slots[1], extract_token));
    ZARVO_ASSIGN_OR_RETURN(tag.comments, convert_argument("comments", slots[2], extract_comment_list));
    return new_instance(type, std::move(tag));
  });
}

// Counterpart of `write_start_tag` with three fields. The class name in the opening literal is
// what tells the two kinds of tag apart in text.
void write_end_tag(std::string& out, const tree::HtmlEndTag& tag) {
  out += "HtmlEndTag(token=";
  append_nested(out, tag.token);
  out += ", name=";
  append_nested(out, tag.name);
  out += ", comments=";
  append_nested(out, tag.comments);
  out += ')';
}

PyGetSetDef end_tag_getters[] = {
    {"token", field_getter<&tree::HtmlEndTag::token>, nullptr, kTagTokenDoc, nullptr},
    {"name", field_getter<&tree::HtmlEndTag::name>, nullptr, "The name of the tag", nullptr},
    {"comments", field_getter<&tree::HtmlEndTag::comments>, nullptr, "All comments found in the tag", nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

const auto end_tag_slots = value_class_slots<tree::HtmlEndTag, write_end_tag>(&end_tag_new, end_tag_getters);

const ClassDescription kHtmlEndTagClass = record_class<tree::HtmlEndTag>(
    "HtmlEndTag", "builtins.HtmlEndTag",
    "HtmlEndTag(token, name, comments)\n--\n\n"
    "Represents an HTML end tag",
    end_tag_slots);

}  // namespace

// The description is a template argument, so each tag class is looked up through its own
// instantiation and the two cannot be mixed up at run time.
PyTypeObject* html_start_tag_type() { return class_type<kHtmlStartTagClass>(); }
PyTypeObject* html_end_tag_type() { return class_type<kHtmlEndTagClass>(); }

PyStatus add_html_start_tag_class(PyObject* module) { return add_class_to<kHtmlStartTagClass>(module); }
PyStatus add_html_end_tag_class(PyObject* module) { return add_class_to<kHtmlEndTagClass>(module); }

// Takes the record by value: a caller that passes a temporary or uses `std::move` pays for no
// copy, while a caller that passes a named record keeps its own.
PyResult<PyRef> html_start_tag_into_python(tree::HtmlStartTag tag) {
  return new_owned_instance(html_start_tag_type(), std::move(tag));
}
PyResult<PyRef> html_end_tag_into_python(tree::HtmlEndTag tag) {
  return new_owned_instance(html_end_tag_type(), std::move(tag));
}

// The last argument is the class name for the cast error, returned when `object` is not an
// instance of the class.
PyResult<tree::HtmlStartTag> extract_html_start_tag(PyObject* object) {
  return extract_instance<tree::HtmlStartTag>(object, html_start_tag_type(), "HtmlStartTag");
}

PyResult<tree::HtmlEndTag> extract_html_end_tag(PyObject* object) {
  return extract_instance<tree::HtmlEndTag>(object, html_end_tag_type(), "HtmlEndTag");
}

}  // namespace zarvo::py
