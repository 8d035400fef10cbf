// Binding of `template_parser.parse_template(input, lang=None,
// user_rules=None)`.
//
// In this order: the three arguments are read (`input` a str; `lang` None or
// a str; `user_rules` None or a dict, copied into a native map of str keys
// and `TagRules` values), then the language is checked, then the native
// parse runs. A tree becomes a new `Template`; an error becomes one
// SyntaxError or ValueError carrying a `ParseDiagnostic`.
#include "zarvo_core_py/parse_template_binding.hpp"

#include <memory>
#include <optional>

#include "template_parser/builder/parse_template.hpp"
#include "zarvo_core_py/exceptions.hpp"
#include "zarvo_core_py/function_call.hpp"
#include "zarvo_core_py/module_support.hpp"
#include "zarvo_core_py/parse_diagnostic.hpp"
#include "zarvo_core_py/template_tree_classes.hpp"

namespace zarvo::py {

namespace {

namespace tp = zarvo::template_parser;

// Connects the Python call `parse_template` to the native parser and turns the outcome into a
// Template object or an exception. Arguments are converted one by one, and the first that fails
// ends the call before any parsing. A refused language gives a plain ValueError, while a refused
// template goes through template_parse_exception, which builds the exception, makes a
// ParseDiagnostic from the same error and attaches it. The source text is needed again on that
// path, to show the line of the error.
constexpr std::string_view kParseTemplateParameters[] = {"input", "lang", "user_rules"};
constexpr FunctionDescription kParseTemplate{"parse_template()", kParseTemplateParameters, 1};

// A null slot is an argument the caller left out; an explicit None is treated the same.
bool is_absent(PyObject* object) { return object == nullptr || object == Py_None; }

// A copy of the caller's dict; no Python code runs while it is read.
PyResult<std::shared_ptr<const tp::UserTagRules>> extract_user_rules(PyObject* object) {
  if (is_absent(object)) return std::shared_ptr<const tp::UserTagRules>();
  if (!PyDict_Check(object)) return cast_error(object, "dict");
  auto rules = std::make_shared<tp::UserTagRules>();
  // The dict check above rules out the -1 that PyDict_Size returns for other objects, which the
  // cast would turn into a huge size.
  rules->reserve(static_cast<size_t>(PyDict_Size(object)));
  Py_ssize_t position = 0;
  PyObject* key = nullptr;
  PyObject* value = nullptr;
  // PyDict_Next lends its references and needs the dict to stay unchanged during the walk, so a
  // conversion added to this loop must not run Python code.
  while (PyDict_Next(object, &position, &key, &value)) {
    ZARVO_ASSIGN_OR_RETURN(std::string name, extract_text_argument(key));
    ZARVO_ASSIGN_OR_RETURN(tp::TagRules tag_rules, extract_tag_rules(value));
    // Should two keys convert to the same text, the later one in dict order wins.
    rules->insert_or_assign(std::move(name), std::move(tag_rules));
  }
  // The map is handed on as a pointer to const, so the holders share one copy that they cannot
  // change through it, and later changes to the caller's dict do not add or remove rules.
  return std::shared_ptr<const tp::UserTagRules>(std::move(rules));
}

PyObject* parse_template(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return call_with_arguments<3>(kParseTemplate, args, nargs, kwnames, [](CallSlots slots) -> PyResult<PyRef> {
    // `input` and `lang` are views that own nothing. The Python caller holds the argument objects
    // for the whole call, which keeps the text alive through the parse and the error conversion.
    ZARVO_ASSIGN_OR_RETURN(std::string_view input, convert_argument("input", slots[0], borrow_text_argument));
    ZARVO_ASSIGN_OR_RETURN(std::optional<std::string_view> lang,
                           convert_argument("lang", slots[1], borrow_optional_text));
    ZARVO_ASSIGN_OR_RETURN(std::shared_ptr<const tp::UserTagRules> user_rules,
                           convert_argument("user_rules", slots[2], extract_user_rules));
    auto language = tp::parse_language_argument(lang);
    // The result holds either a language or a message. Leaving on the message first is what lets
    // the std::get below rely on finding a language.
    if (const std::string* message = std::get_if<std::string>(&language)) return lazy_value_error(*message);
    tp::BuildResult<tp::Template> parsed =
        tp::parse_template(input, std::get<tp::ExpressionLanguage>(language), std::move(user_rules));
    if (!parsed.ok()) return template_parse_exception(parsed.error(), input);
    return template_into_python(parsed.take());
  });
}

PyMethodDef parse_template_definition = {
    "parse_template",
    reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(&parse_template)),
    METH_FASTCALL | METH_KEYWORDS,
    "parse_template(input, lang=None, user_rules=None)\n--\n\n"
    "Parse a Zarvo template string into a Template AST.\n\n"
    "Args:\n"
    "    input: The template text.\n"
    "    lang: The expression language: one of \"python\" (default), \"js\",\n"
    "        \"php\", \"go\", \"rust\".\n"
    "    user_rules: Custom validation rules keyed by tag name (TagRules\n"
    "        values), or None.\n\n"
    "Returns:\n"
    "    The parsed Template.\n\n"
    "Raises:\n"
    "    SyntaxError: The template is refused at a place in its text: invalid\n"
    "        syntax, and the checks of its meaning (variable shadowing,\n"
    "        duplicate fills, a c-else or c-elif that follows no c-if, an\n"
    "        attribute or slot its tag's rules refuse, ...).\n"
    "    ValueError: The language is unknown, or the template is refused where\n"
    "        no place in its text can be shown.\n"
    "The SyntaxError, and the ValueError of a refused template, carry a\n"
    "`diagnostic` (ParseDiagnostic) attribute; the ValueError of an unknown\n"
    "language has none. The SyntaxError is located as CPython locates its\n"
    "own: `msg` is the message, and `lineno`, `offset`, `end_lineno` and\n"
    "`end_offset` (1-based lines and character columns, those of the\n"
    "diagnostic) and `text`, the line it starts on, come from its second\n"
    "argument.\n",
};

}  // namespace

// Each way out returns an error value: the exception for the parse error or, when a step of
// building it fails, the Python error of that step in its place.
PyErrorValue template_parse_exception(const tp::TemplateParseError& error, std::string_view source) {
  tp::ParseDiagnosticRecord record = tp::to_parse_diagnostic(error);
  PyRef instance;
  // This branch reads the four line and column values without testing them, so it depends on
  // to_parse_diagnostic filling them for syntax errors.
  if (error.is_syntax()) {
    // Located as a SyntaxError of CPython's own: debug pages and error
    // trackers read these, not the diagnostic.
    const SyntaxErrorLocation location{*record.start_line, *record.start_column, *record.end_line,
                                       *record.end_column, tp::error_line_text(source, error.start)};
    PyResult<PyRef> located = new_located_syntax_error(record.message, location);
    if (!located.ok()) return located.take_error();
    instance = located.take();
  } else {
    instance = lazy_value_error(record.message).instance();
    // instance() hands back the exception raised during construction when it cannot make the one
    // asked for, for example a MemoryError. That one is passed on without a diagnostic.
    if (!PyErr_GivenExceptionMatches(instance.get(), PyExc_ValueError)) {
      return PyErrorValue::from_instance(std::move(instance));  // making the exception failed
    }
  }
  // The record is moved away here, so this has to stay below both branches, which still read its
  // message and positions.
  PyResult<PyRef> diagnostic = new_parse_diagnostic(std::move(record));
  if (!diagnostic.ok()) return diagnostic.take_error();
  PyStatus set = set_error_diagnostic(instance.get(), diagnostic.take());
  if (!set.ok()) return set.take_error();
  return PyErrorValue::from_instance(std::move(instance));
}

PyStatus add_parse_template_function(PyObject* module) { return add_function(module, &parse_template_definition); }

}  // namespace zarvo::py
