// Bindings of the `html_transform` submodule: `transform_html`, `mark_html`.
//
// The bodies borrow the argument texts for the length of the call, run the
// engines of src/html_transform and build the Python results; an engine
// error becomes one ValueError with the engine's message; a refused markup
// carries its place as a `diagnostic` (ParseDiagnostic), as the template
// parser's errors do.
#include "html_transform/mark_html.hpp"
#include "html_transform/transform_html.hpp"
#include "zarvo_core_py/exceptions.hpp"
#include "zarvo_core_py/function_call.hpp"
#include "zarvo_core_py/gc_pause.hpp"
#include "zarvo_core_py/module_support.hpp"
#include "zarvo_core_py/parse_diagnostic.hpp"
#include "zarvo_core_py/submodules.hpp"

namespace zarvo::py {

namespace {

namespace html = zarvo::html_transform;

// The list starts with empty slots that are filled in order. If a text fails to convert, the early
// return drops the list, and the interpreter copes with the slots still empty.
PyResult<PyRef> new_text_list(std::span<const std::string_view> texts) {
  PyRef list = PyRef::steal(PyList_New(static_cast<Py_ssize_t>(texts.size())));
  if (!list) {
    return fetch_python_error();
  }
  for (size_t i = 0; i < texts.size(); ++i) {
    ZARVO_ASSIGN_OR_RETURN(PyRef item, new_text(texts[i]));
    // PyList_SET_ITEM takes over the reference, so the item is released from its PyRef. With get()
    // instead, both the list and the PyRef would give up the same reference.
    PyList_SET_ITEM(list.get(), static_cast<Py_ssize_t>(i), item.release());
  }
  return list;
}

// Makes views of the strings and passes them to the overload above. The views are needed just
// during that call, while `texts` is still held by the caller.
PyResult<PyRef> new_text_list(const std::vector<std::string>& texts) {
  std::vector<std::string_view> views(texts.begin(), texts.end());
  return new_text_list(views);
}

// ---- mark_html ----------------------------------------------------------

constexpr std::string_view kMarkParameters[] = {"html", "root_attributes", "placeholder_attr"};
// All three arguments are required, so the body reads its three slots without a null test.
constexpr FunctionDescription kMarkHtml{"mark_html()", kMarkParameters, 3};

PyResult<PyRef> mark_result(const html::MarkResult& marked) {
  // The pause lasts until the function returns, on error paths as well, since the destructor ends
  // it. It is declared first so that it covers all the lists and tuples made below.
  GcPause pause;
  std::vector<std::string_view> segments;
  segments.reserve(marked.segments.size());
  for (size_t i = 0; i < marked.segments.size(); ++i) {
    // Segments are gathered as views, so their text is copied once, into the Python strings.
    segments.push_back(marked.segment(i));
  }
  ZARVO_ASSIGN_OR_RETURN(PyRef segment_list, new_text_list(segments));
  PyRef placeholder_list = PyRef::steal(PyList_New(static_cast<Py_ssize_t>(marked.placeholders.size())));
  if (!placeholder_list) {
    return fetch_python_error();
  }
  for (size_t i = 0; i < marked.placeholders.size(); ++i) {
    const html::Placeholder& placeholder = marked.placeholders[i];
    // The three parts are made before the tuple, and each is held by a PyRef, so a failure in a
    // later one releases the earlier ones.
    ZARVO_ASSIGN_OR_RETURN(PyRef id, new_text(placeholder.id));
    ZARVO_ASSIGN_OR_RETURN(PyRef html, new_text(marked.placeholder_html(i)));
    ZARVO_ASSIGN_OR_RETURN(PyRef added, new_text_list(placeholder.added_attributes));
    // PyTuple_Pack adds its own reference to each item, unlike PyList_SET_ITEM, so the PyRefs keep
    // theirs and drop them at the end of the loop body.
    PyObject* entry = PyTuple_Pack(3, id.get(), html.get(), added.get());
    if (entry == nullptr) {
      return fetch_python_error();
    }
    // The list takes over `entry`, which is a raw pointer without an owner until here. A return
    // added between the null test and this line would leak the tuple.
    PyList_SET_ITEM(placeholder_list.get(), static_cast<Py_ssize_t>(i), entry);
  }
  return PyRef::steal(PyTuple_Pack(2, segment_list.get(), placeholder_list.get()));
}

PyObject* mark_html(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return call_with_arguments<3>(kMarkHtml, args, nargs, kwnames, [](CallSlots slots) -> PyResult<PyRef> {
    ZARVO_ASSIGN_OR_RETURN(std::string_view html, convert_argument("html", slots[0], borrow_text_argument));
    // The holder stays a named local because the engine reads root_attributes.texts from it. It
    // outlives both the engine call and the building of the result.
    ZARVO_ASSIGN_OR_RETURN(BorrowedTextList root_attributes,
                           convert_argument("root_attributes", slots[1], borrow_text_list_argument));
    ZARVO_ASSIGN_OR_RETURN(std::string_view placeholder_attr,
                           convert_argument("placeholder_attr", slots[2], borrow_text_argument));
    // The local `html` does not get in the way of the namespace alias of the same name: a name
    // followed by :: is looked up among namespaces and types, not variables.
    auto marked = html::mark_html(html, root_attributes.texts, placeholder_attr);
    if (!marked.ok()) {
      // The engine's message becomes a plain ValueError with no diagnostic attached; the error
      // with a place is made by markup_error for transform_html.
      return lazy_value_error(marked.error().message());
    }
    return mark_result(marked.value());
  });
}

// ---- transform_html -----------------------------------------------------

constexpr std::string_view kTransformParameters[] = {"html", "root_attributes", "all_attributes", "check_end_names",
                                                     "track_added_attributes_for_tags_with_this_attribute"};
// `check_end_names` and the tracked attribute are keyword-only.
constexpr FunctionDescription kTransformHtml{"transform_html()", kTransformParameters, 3, 3};

// The ValueError of a refused markup, with its `diagnostic`: the code
// "zarvo.html.syntax" or "zarvo.html.ill-formed", the message, and the
// offsets, lines and columns of the markup.
PyErrorValue markup_error(const html::ReaderError& error) {
  // The exception object has to exist before an attribute can be set on it, so the lazy error is
  // turned into an instance at once instead of when it is raised.
  const PyErrorValue lazy = lazy_value_error(error.message);
  PyRef instance = lazy.instance();
  // If the ValueError could not be made, the instance is the exception that stopped it, such as a
  // MemoryError. It is returned as it is, because a markup diagnostic on it would describe the
  // wrong failure.
  if (!PyErr_GivenExceptionMatches(instance.get(), PyExc_ValueError)) {
    return PyErrorValue::from_instance(std::move(instance));  // making the exception failed
  }
  ParseDiagnosticRecord record;
  record.code = error.syntax ? "zarvo.html.syntax" : "zarvo.html.ill-formed";
  record.message = error.message;
  // Positions are copied as the reader counted them, with no shift between 0-based and 1-based and
  // no conversion of offsets.
  record.start_index = error.begin.offset;
  record.end_index = error.end.offset;
  record.start_line = error.begin.line;
  record.start_column = error.begin.column;
  record.end_line = error.end.line;
  record.end_column = error.end.column;
  PyResult<PyRef> diagnostic = new_parse_diagnostic(std::move(record));
  // A failure to make or attach the diagnostic replaces the ValueError, so the caller sees that
  // failure and not a markup error that lacks its place.
  if (!diagnostic.ok()) return diagnostic.take_error();
  // set_error_diagnostic receives the reference by value, and the instance takes a reference of
  // its own when the attribute is set, so nothing is left to release here.
  PyStatus set = set_error_diagnostic(instance.get(), diagnostic.take());
  if (!set.ok()) return set.take_error();
  return PyErrorValue::from_instance(std::move(instance));
}

// Builds the (html, tracked) pair with collection paused, as mark_result does for its lists. The
// dict is filled in the order of output.tracked, which is also the order Python iterates it in.
PyResult<PyRef> transform_result(const html::TransformOutput& output) {
  GcPause pause;
  ZARVO_ASSIGN_OR_RETURN(PyRef html, new_text(output.html));
  PyRef tracked = PyRef::steal(PyDict_New());
  if (!tracked) {
    return fetch_python_error();
  }
  for (const auto& [value, names] : output.tracked) {
    ZARVO_ASSIGN_OR_RETURN(PyRef key, new_text(value));
    ZARVO_ASSIGN_OR_RETURN(PyRef list, new_text_list(names));
    // PyDict_SetItem adds its own references to the key and the list, so the PyRefs are not
    // released into it. Setting a key that is already there would replace its list.
    if (PyDict_SetItem(tracked.get(), key.get(), list.get()) != 0) {
      return fetch_python_error();
    }
  }
  return PyRef::steal(PyTuple_Pack(2, html.get(), tracked.get()));
}

PyObject* transform_html(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  // There are five slots for three required arguments. Slots start out null, and the last two stay
  // so when the caller leaves them out, which is what the tests below rely on.
  return call_with_arguments<5>(kTransformHtml, args, nargs, kwnames, [](CallSlots slots) -> PyResult<PyRef> {
    ZARVO_ASSIGN_OR_RETURN(std::string_view html, convert_argument("html", slots[0], borrow_text_argument));
    ZARVO_ASSIGN_OR_RETURN(BorrowedTextList root_attributes,
                           convert_argument("root_attributes", slots[1], borrow_text_list_argument));
    ZARVO_ASSIGN_OR_RETURN(BorrowedTextList all_attributes,
                           convert_argument("all_attributes", slots[2], borrow_text_list_argument));
    html::TransformOptions options;
    // An omitted argument leaves the default of TransformOptions in place. An explicit None is not
    // taken as omitted here: it goes to the bool converter like any other value.
    if (slots[3] != nullptr) {
      ZARVO_ASSIGN_OR_RETURN(options.check_end_names,
                             convert_argument("check_end_names", slots[3], extract_bool_argument));
    }
    // Both an omitted argument and None mean no tracked attribute, matching the None default in
    // the documented signature. Without the second test, None would reach the text converter.
    if (slots[4] != nullptr && slots[4] != Py_None) {
      // The name is taken from the parameter table by index, so reordering kTransformParameters
      // also affects this line. The option borrows the argument's text, which is enough as the
      // options are used just within this body.
      ZARVO_ASSIGN_OR_RETURN(options.tracked_attribute,
                             convert_argument(kTransformParameters[4], slots[4], borrow_text_argument));
    }
    auto transformed = html::transform_html(html, root_attributes.texts, all_attributes.texts, options);
    if (!transformed.ok()) {
      const html::TransformError& error = transformed.error();
      // The error detail is a variant. A ReaderError means that the markup was refused and carries
      // a begin and an end, so it gets a diagnostic; for other details get_if gives null and the
      // message alone is raised.
      if (const auto* markup = std::get_if<html::ReaderError>(&error.detail)) {
        return markup_error(*markup);
      }
      return lazy_value_error(error.message());
    }
    // The result is built inside the body, so the borrowed arguments are still held while the
    // output is read.
    return transform_result(transformed.value());
  });
}

// The defaults in the first line of the doc text are what Python's introspection shows, but the
// values in force come from TransformOptions and the slot tests in transform_html. A changed
// default has to be changed in both places.
PyMethodDef transform_html_definition = {
    "transform_html",
    reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(&transform_html)),
    METH_FASTCALL | METH_KEYWORDS,
    "transform_html(html, root_attributes, all_attributes, *, check_end_names=False, "
    "track_added_attributes_for_tags_with_this_attribute=None)\n--\n\n"
    "Transform given HTML string.\n\n"
    "The HTML is read as markup events and written back with these changes:\n"
    "- every element that opens at the root (depth 0) receives each name of\n"
    "  `root_attributes` as an attribute with an empty value;\n"
    "- every element receives each name of `all_attributes` the same way;\n"
    "- a name is added once, and not to an element that has it in any case;\n"
    "- void elements (such as `<br>`) are written self-closing (`<br/>`), with a\n"
    "  blank before `/>` after an unquoted value, and their end tags are dropped,\n"
    "  but for `</br>`, which browsers read as a line break: it is written `<br/>`\n"
    "  with what a `<br>` there would receive; one stays where the text around\n"
    "  it would otherwise meet as markup or a character reference;\n"
    "- a `</p>` where a browser has no paragraph open (a block such as `<div>`\n"
    "  closed it) is written as the empty paragraph a browser makes of it, with\n"
    "  what a `<p>` there would receive;\n"
    "- an empty unquoted value (`a=`) followed by added attributes or `/>` is\n"
    "  written `a=\"\"`;\n"
    "- a byte order mark at the start is dropped, an end tag is written `</name>`\n"
    "  (its blanks and attributes dropped) and a DOCTYPE is written as\n"
    "  `<!DOCTYPE ...>`.\n"
    "Markup is cut where a browser cuts it: comments, raw text (`script`,\n"
    "`style`, `title`, `textarea` and the like, outside SVG and MathML) and\n"
    "bogus comments are copied as text. Added attributes go at the end of the\n"
    "tag, before `>` or `/>`.\n\n"
    "Args:\n"
    "    html: The HTML to transform.\n"
    "    root_attributes: Attribute names added to root elements.\n"
    "    all_attributes: Attribute names added to every element.\n"
    "    check_end_names: Whether an end tag must name the innermost open element.\n"
    "    track_added_attributes_for_tags_with_this_attribute: An attribute name;\n"
    "        for each element carrying it (in any letter case), the added names\n"
    "        are reported under its value as a browser reads it.\n\n"
    "Returns:\n"
    "    A tuple `(html, tracked)`: the transformed HTML, and a dict from each\n"
    "    tracked attribute value to the list of attribute names added to its tag.\n\n"
    "Raises:\n"
    "    ValueError: The HTML is malformed (an unclosed comment, CDATA section,\n"
    "        declaration or tag, an end tag with nothing open, a mismatched end\n"
    "        tag when `check_end_names` is true), or an attribute name to add or\n"
    "        the tracked attribute's name is not a valid name. A refusal of the\n"
    "        HTML ends with its line, column and byte offset, and carries them\n"
    "        as a `diagnostic` (ParseDiagnostic; see\n"
    "        `template_parser.diagnostic_of`).\n\n"
    "Example:\n"
    "    >>> transform_html(\"<div data-id='1'><p>Hi</p></div>\", [\"data-root\"], [\"data-v\"],\n"
    "    ...                track_added_attributes_for_tags_with_this_attribute=\"data-id\")\n"
    "    ('<div data-id=\\'1\\' data-root=\"\" data-v=\"\"><p data-v=\"\">Hi</p></div>', "
    "{'1': ['data-root', 'data-v']})\n",
};

// The text before the "--" line must name the parameters as kMarkParameters does, since keyword
// arguments are matched against that table and not against the doc text.
PyMethodDef mark_html_definition = {
    "mark_html",
    reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(&mark_html)),
    METH_FASTCALL | METH_KEYWORDS,
    "mark_html(html, root_attributes, placeholder_attr)\n--\n\n"
    "Splice attributes onto root-level tags and split the HTML around child\n"
    "placeholder elements, in a single scan.\n\n"
    "Every start tag at the root (depth 0) receives each name of\n"
    "`root_attributes` as an attribute with an empty value, directly after the\n"
    "tag name or its last attribute. A placeholder is a `<template>` element that\n"
    "carries `placeholder_attr` and holds nothing but blanks; the HTML is cut\n"
    "around each one. A name is added once, and not to a tag that has it in any\n"
    "letter case. Markup is otherwise copied unchanged (an empty unquoted value\n"
    "right before the added attributes is written `\"\"`, a root `</br>` is\n"
    "written as a `<br>` start tag, and a root `</p>` where a browser has no\n"
    "paragraph open as the empty paragraph it makes), and no markup makes this\n"
    "function fail.\n\n"
    "Args:\n"
    "    html: The rendered HTML.\n"
    "    root_attributes: Attribute names added to root-level tags.\n"
    "    placeholder_attr: The attribute name that marks a placeholder.\n\n"
    "Returns:\n"
    "    A tuple `(segments, placeholders)`. `placeholders` is a list of\n"
    "    `(id, placeholder_html, added_attributes)` tuples in document order;\n"
    "    `segments` has one more item. Joining segments[0], the first\n"
    "    placeholder's html, segments[1], ... gives the marked HTML.\n\n"
    "Raises:\n"
    "    ValueError: A name of `root_attributes`, or `placeholder_attr`, is not a\n"
    "        valid attribute name.\n\n"
    "Example:\n"
    "    >>> mark_html(\"<div><template c-render-id='c2'></template></div>\",\n"
    "    ...           [\"data-cid-c1\"], \"c-render-id\")\n"
    "    (['<div data-cid-c1=\"\">', '</div>'], [('c2', \"<template c-render-id='c2'></template>\", [])])\n",
};

}  // namespace

// Registration stops at the first failure. The status of the second call is returned directly, so
// success means that both functions are on the module.
PyStatus add_html_transform_members(PyObject* module) {
  ZARVO_RETURN_IF_ERROR(add_function(module, &transform_html_definition));
  return add_function(module, &mark_html_definition);
}

}  // namespace zarvo::py
