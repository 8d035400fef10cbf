// The extension module `zarvo_core._native`: its init entry and body.
//
// Init: only the first interpreter that imports the module may use it (its
// id is recorded with one compare-and-exchange before anything else, so a
// second interpreter is refused even when the module exists). The module is
// built once and cached; every later init in that interpreter returns the
// same object (so `del sys.modules[...]` and a re-import give the identical
// module). A failed build leaves the cache empty for the next attempt.
//
// Body: the five submodules are created and added to the parent at once
// under their bare names, then filled in a fixed order; everything added is
// also listed, in order, in the receiving module's `__all__`.
#include <atomic>
#include <span>

#include "html_transform/void_elements.hpp"
#include "support/internal_failure.hpp"
#include "template_parser/tag_tables.hpp"
#include "zarvo_core_py/call_runner.hpp"
#include "zarvo_core_py/catalog_compiler_class.hpp"
#include "zarvo_core_py/compiled_catalog_class.hpp"
#include "zarvo_core_py/text_catalog_class.hpp"
#include "zarvo_core_py/compile_template_binding.hpp"
#include "zarvo_core_py/exceptions.hpp"
#include "zarvo_core_py/module_support.hpp"
#include "zarvo_core_py/once_cell.hpp"
#include "zarvo_core_py/parse_diagnostic.hpp"
#include "zarvo_core_py/parse_template_binding.hpp"
#include "zarvo_core_py/submodules.hpp"
#include "zarvo_core_py/template_tree_classes.hpp"

namespace zarvo::py {

namespace {

// The method table and slots are null: the module is made by single-phase init, and
// init_native_module adds its contents one by one. The definition must outlive the module, which
// keeps a pointer to it.
PyModuleDef native_module_definition = {
    PyModuleDef_HEAD_INIT,
    "_native",
    "Native engine of zarvo: template parsing and formatting, HTML transforms, safe evaluation and i18n.",
    0,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
};

// The type pointer belongs to someone else, while module_add takes over a PyRef, so the module is
// given a reference of its own.
PyStatus add_exception_type(PyObject* module, const char* name, PyObject* type) {
  return module_add(module, name, PyRef::borrow(type));
}

// Publishes the parser's tag tables as values that Python code cannot modify: frozensets for the
// names, and a read-only proxy over a dict of frozensets for the attributes per tag. The C++
// tables stay the single source, so Python sees the same names as the parser.
PyStatus add_template_parser_constants(PyObject* module) {
  ZARVO_ASSIGN_OR_RETURN(PyRef void_elements, frozenset_from_texts(html_transform::kVoidElements));
  ZARVO_RETURN_IF_ERROR(module_add(module, "HTML_VOID_ELEMENTS", std::move(void_elements)));
  ZARVO_ASSIGN_OR_RETURN(PyRef reserved, frozenset_from_texts(template_parser::kReservedTagNames));
  ZARVO_RETURN_IF_ERROR(module_add(module, "RESERVED_TAG_NAMES", std::move(reserved)));
  ZARVO_ASSIGN_OR_RETURN(PyRef directives, frozenset_from_texts(template_parser::kDirectiveNames));
  ZARVO_RETURN_IF_ERROR(module_add(module, "ZARVO_DIRECTIVE_NAMES", std::move(directives)));

  // This dict is never handed out itself. Python gets only the proxy made below, and a proxy shows
  // later changes to its dict, so a leaked reference to the dict would make the constant mutable.
  PyRef mapping = PyRef::steal(PyDict_New());
  if (!mapping) {
    return PyErrorValue::fetch();
  }
  for (const auto& entry : template_parser::kStructuralTagAttributes) {
    ZARVO_ASSIGN_OR_RETURN(PyRef members, frozenset_from_texts(entry.attributes));
    ZARVO_ASSIGN_OR_RETURN(PyRef key, new_text(entry.tag));
    // PyDict_SetItem takes its own references, so `key` and `members` can be released at the end
    // of each round. If a tag occurred twice in the table, the later entry would replace the
    // earlier one.
    if (PyDict_SetItem(mapping.get(), key.get(), members.get()) != 0) {
      return PyErrorValue::fetch();
    }
  }
  // Import, attribute lookup and call can each raise, so each result is tested before the next
  // step uses it.
  PyRef types_module = PyRef::steal(PyImport_ImportModule("types"));
  if (!types_module) {
    return PyErrorValue::fetch();
  }
  PyRef proxy_type = PyRef::steal(PyObject_GetAttrString(types_module.get(), "MappingProxyType"));
  if (!proxy_type) {
    return PyErrorValue::fetch();
  }
  // The proxy holds its own reference to the dict, which therefore outlives the local `mapping`.
  PyRef proxy = PyRef::steal(PyObject_CallOneArg(proxy_type.get(), mapping.get()));
  if (!proxy) {
    return PyErrorValue::fetch();
  }
  return module_add(module, "STRUCTURAL_TAG_ATTRIBUTE_NAMES", std::move(proxy));
}

// The template tree classes, in the order `template_parser.__all__` lists them.
PyStatus add_template_tree_classes(PyObject* module) {
  // The array order is the order of registration, so a new class belongs at the position it should
  // have in `__all__`. The first class that fails stops the loop and its error is returned.
  constexpr PyStatus (*kAddClass[])(PyObject*) = {
      add_token_class, add_comment_class, add_html_attr_kind_class, add_fill_data_field_class,
      add_fill_data_pattern_class, add_html_attr_class, add_html_start_tag_class, add_html_end_tag_class,
      add_expr_class, add_text_class, add_node_class, add_template_element_class,
      add_static_named_slot_class, add_template_class, add_tag_rules_class,
  };
  for (const auto add : kAddClass) {
    ZARVO_RETURN_IF_ERROR(add(module));
  }
  return ok_status();
}

// What help() shows for each submodule.
constexpr const char* kHtmlTransformDoc =
    "Attributes spliced into rendered HTML, and HTML split around child placeholders.\n\n"
    "mark_html(html, root_attributes, placeholder_attr) adds attributes to the root-level\n"
    "tags and cuts the HTML around placeholder <template> elements, copying the rest\n"
    "unchanged; it refuses no markup. transform_html(html, root_attributes,\n"
    "all_attributes, ...) rewrites the HTML with attributes added to the root elements and\n"
    "to every element, and raises ValueError for malformed markup. Both raise ValueError\n"
    "for an attribute name that is not valid.";
constexpr const char* kI18nDoc =
    "Fluent message catalogs compiled and served, with CLDR formatting and input parsing.\n\n"
    "CatalogCompiler().compile(request_json) checks a project's catalogs (packages,\n"
    "layers, fallback locales, typed @param declarations) and returns a CompiledCatalog,\n"
    "which formats messages, numbers, percents, currencies, dates, times, lists, units\n"
    "and relative times by locale, and reads typed numbers, dates and times back.\n"
    "TextCatalog holds one plain-text catalog; canonicalize_locale and locale_direction\n"
    "read locale ids. Catalog errors raise I18nCompileError (a ValueError) with a stable\n"
    "I18N_ code and the diagnostic as JSON.";
constexpr const char* kSafeEvalDoc =
    "One Python expression rewritten so that it acts only through host-supplied functions.\n\n"
    "safe_eval(source) returns the rewritten expression, in which every name lookup, call,\n"
    "attribute access, subscript, slice, assignment expression and formatted string is a\n"
    "call of a sandbox function; zarvo_core.sandbox is the host the package ships.\n"
    "Refused constructs raise SyntaxError.";
constexpr const char* kTemplateFormatterDoc =
    "Templates and the Python inside them laid out canonically.\n\n"
    "format_template(source) returns the formatted text, proved to differ from the source\n"
    "only in layout, or raises TemplateFormatError (a ValueError) with a stable code.\n"
    "prepare_embedded_format and finish_embedded_format let the host format script and\n"
    "style bodies with outside tools; python_expression_provider() returns the identity of\n"
    "the built-in Python expression formatter.";
constexpr const char* kTemplateParserDoc =
    "Templates parsed, checked and compiled to Python; browser scripts analysed.\n\n"
    "parse_template(input) returns a Template tree with the variables each part uses,\n"
    "or raises SyntaxError (ValueError for a semantic error) carrying a ParseDiagnostic;\n"
    "compile_template(template) returns the Python source of a generate_template()\n"
    "function; TagRules describes the attributes and slots of user-defined tags.\n"
    "analyze_browser_source, analyze_component_source and analyze_component_scope_writes\n"
    "report the free identifiers and scope writes of browser JavaScript.";

// Creates a submodule, adds it to the parent at once, then fills it.
template <class Fill>
PyStatus build_submodule(PyObject* parent, const char* name, const char* doc, Fill&& fill) {
  // The local PyRef keeps the submodule alive until `fill` returns; `fill` gets a plain pointer
  // and must not release it. If filling fails, the parent already holds an incomplete submodule,
  // which is why the error has to reach native_module and end the whole build.
  ZARVO_ASSIGN_OR_RETURN(PyRef submodule, new_submodule(name, doc));
  ZARVO_RETURN_IF_ERROR(add_submodule(parent, submodule.get()));
  return fill(submodule.get());
}

// Fills the parent module, first with its own functions and then with the submodules. Each step
// returns its error at once, and native_module then drops the partly filled module instead of
// caching it. Moving a step changes the order of names in `__all__`.
PyStatus init_native_module(PyObject* module) {
  // InternalError is reachable from Python but listed in no `__all__`.
  if (PyObject_SetAttrString(module, "InternalError", internal_error_type()) != 0) {
    return PyErrorValue::fetch();
  }
  // These functions go on the parent module itself, not on a submodule.
  ZARVO_RETURN_IF_ERROR(add_reply_scan_function(module));
  ZARVO_RETURN_IF_ERROR(add_reply_call_functions(module));
  ZARVO_RETURN_IF_ERROR(add_socket_receive_function(module));
  ZARVO_RETURN_IF_ERROR(add_parse_diagnostic_rebuild_function(module));
  ZARVO_RETURN_IF_ERROR(build_submodule(module, "html_transform", kHtmlTransformDoc, [](PyObject* submodule) -> PyStatus {
    return add_html_transform_members(submodule);
  }));
  ZARVO_RETURN_IF_ERROR(build_submodule(module, "i18n", kI18nDoc, [](PyObject* submodule) -> PyStatus {
    ZARVO_RETURN_IF_ERROR(add_i18n_locale_functions(submodule));
    ZARVO_RETURN_IF_ERROR(add_text_catalog_class(submodule));
    ZARVO_RETURN_IF_ERROR(add_catalog_compiler_class(submodule));
    ZARVO_RETURN_IF_ERROR(add_compiled_catalog_class(submodule));
    // The same type object that the binding raises is published here, so an `except` clause naming
    // it in Python catches those errors.
    return add_exception_type(submodule, "I18nCompileError", i18n_compile_error_type());
  }));
  ZARVO_RETURN_IF_ERROR(build_submodule(module, "safe_eval", kSafeEvalDoc, add_safe_eval_members));
  ZARVO_RETURN_IF_ERROR(build_submodule(module, "template_formatter", kTemplateFormatterDoc, [](PyObject* submodule) -> PyStatus {
    ZARVO_RETURN_IF_ERROR(add_template_formatter_members(submodule));
    return add_exception_type(submodule, "TemplateFormatError", template_format_error_type());
  }));
  // The tag constants come last, after the functions and classes of this submodule, and the status
  // of this final build is the result of the whole init.
  return build_submodule(module, "template_parser", kTemplateParserDoc, [](PyObject* submodule) -> PyStatus {
    ZARVO_RETURN_IF_ERROR(add_parse_template_function(submodule));
    ZARVO_RETURN_IF_ERROR(add_compile_template_function(submodule));
    ZARVO_RETURN_IF_ERROR(add_browser_analysis_functions(submodule));
    ZARVO_RETURN_IF_ERROR(add_diagnostic_of_function(submodule));
    ZARVO_RETURN_IF_ERROR(add_parse_diagnostic_class(submodule));
    ZARVO_RETURN_IF_ERROR(add_template_tree_classes(submodule));
    return add_template_parser_constants(submodule);
  });
}

// Here -1 means that no interpreter is recorded yet. It cannot be mistaken for a real id: ids are
// not negative, and init_entry returns early when the id lookup itself gives -1.
std::atomic<int64_t> recorded_interpreter_id{-1};

// Returns the cached module, building it on the first successful call. The cell stores a plain
// pointer and owns one reference that is not given back.
PyResult<PyRef> native_module() {
  static GilOnceCell<PyObject*> module_cell;
  ZARVO_ASSIGN_OR_RETURN(PyObject* const* module, module_cell.get_or_init([]() -> PyResult<PyObject*> {
    PyRef created = PyRef::steal(PyModule_Create2(&native_module_definition, 1013));
    if (!created) {
      return PyErrorValue::fetch();
    }
    // Ownership moves to the cell only after the module is completely filled. If this step fails,
    // `created` is still the owner and releases the half-built module on return.
    ZARVO_RETURN_IF_ERROR(init_native_module(created.get()));
    return created.release();  // the cell keeps it until the process ends
  }));
  // The import system receives a new reference on each init, so dropping the module from
  // sys.modules does not use up the one held by the cell.
  return PyRef::borrow(*module);
}

// Checks the interpreter before touching the module cache, because the cached object belongs to
// the interpreter that built it. The body runs inside run_python_call, which turns its PyResult
// into the plain pointer that an init function has to return.
PyObject* init_entry() {
  return run_python_call([]() -> PyResult<PyRef> {
    const int64_t interpreter_id = PyInterpreterState_GetID(PyInterpreterState_Get());
    // On failure the interpreter has already set an exception. Returning here also keeps -1 from
    // being used as an id below.
    if (interpreter_id == -1) {
      return PyErrorValue::fetch();
    }
    // A failed exchange writes the recorded id into `expected`, which the second condition then
    // compares. For example, interpreter 0 imports first: the value goes from -1 to 0 and the
    // import proceeds. On its next init the exchange fails with `expected` at 0, equal to its own
    // id, and it proceeds again. Interpreter 1 also finds 0, which differs from 1, and gets the
    // ImportError. `expected` must therefore start at -1 on every call.
    int64_t expected = -1;
    if (!recorded_interpreter_id.compare_exchange_strong(expected, interpreter_id, std::memory_order_seq_cst) &&
        expected != interpreter_id) {
      // The exception is set and fetched straight away so that it leaves as a PyErrorValue, like
      // the other failures in this function.
      PyErr_SetString(PyExc_ImportError,
                      "zarvo_core._native does not yet support subinterpreters: it can only be imported from "
                      "the first interpreter that imported it");
      return PyErrorValue::fetch();
    }
    // The id stays recorded even if this build fails, so a retry has to come from the same
    // interpreter.
    return native_module();
  });
}

}  // namespace

}  // namespace zarvo::py

// The import system looks this symbol up by name: `PyInit_` followed by the module name `_native`,
// which gives the double underscore. It stands outside the namespace, and PyMODINIT_FUNC gives it
// C linkage and exports it; renaming the module means changing this name too.
PyMODINIT_FUNC PyInit__native() { return zarvo::py::init_entry(); }
