// Bindings of the browser analyses in `template_parser`:
// `analyze_browser_source(input, mode)`, `analyze_component_scope_writes
// (input)` and `analyze_component_source(input)`.
//
// The bodies borrow the input (and mode) text for the call, run the engines
// of src/template_parser/browser and build tuples and lists. Bad JavaScript
// is never an exception: the results say "not analysable". Only an unknown
// mode raises (ValueError). Names reach Python through `surrogatepass`, so
// a key that holds a lone surrogate escape comes out as that code point.
//
// All three parse on the interpreter's one JavaScript parser, made on first
// use and kept: making a parser costs about as much as analysing a short
// expression. The module serves one interpreter, and each call holds the
// interpreter lock from start to end (the engines never call back into
// Python), so the parser is never in two parses at once; each parse resets
// it first.
#include "template_parser/browser/browser_source.hpp"
#include "template_parser/browser/component_analysis.hpp"
#include "template_parser/browser/tree_sitter_adapter.hpp"
#include "zarvo_core_py/function_call.hpp"
#include "zarvo_core_py/module_support.hpp"
#include "zarvo_core_py/submodules.hpp"

namespace zarvo::py {

namespace {

namespace engine = zarvo::template_parser::browser;

PyResult<PyRef> new_name(std::string_view text) {
  PyRef name = PyRef::steal(PyUnicode_DecodeUTF8(text.data(), static_cast<Py_ssize_t>(text.size()), "surrogatepass"));
  if (!name) {
    return fetch_python_error();
  }
  return name;
}

PyResult<PyRef> new_offset(uint64_t value) {
  PyRef number = PyRef::steal(PyLong_FromUnsignedLongLong(value));
  if (!number) {
    return fetch_python_error();
  }
  return number;
}

// A tuple that takes over the given references (new_tuple_taking).
PyResult<PyRef> new_tuple_taking(std::initializer_list<PyRef*> items) {
  PyRef tuple = PyRef::steal(PyTuple_New(static_cast<Py_ssize_t>(items.size())));
  if (!tuple) {
    return fetch_python_error();
  }
  Py_ssize_t index = 0;
  for (PyRef* item : items) {
    PyTuple_SET_ITEM(tuple.get(), index++, item->release());
  }
  return tuple;
}

PyResult<PyRef> reference_tuple(const engine::BrowserReference& reference) {
  ZARVO_ASSIGN_OR_RETURN(PyRef name, new_name(reference.name));
  ZARVO_ASSIGN_OR_RETURN(PyRef start, new_offset(reference.start));
  ZARVO_ASSIGN_OR_RETURN(PyRef end, new_offset(reference.end));
  return new_tuple_taking({&name, &start, &end});
}

PyResult<PyRef> span_tuple(const std::pair<uint64_t, uint64_t>& span) {
  ZARVO_ASSIGN_OR_RETURN(PyRef start, new_offset(span.first));
  ZARVO_ASSIGN_OR_RETURN(PyRef end, new_offset(span.second));
  return new_tuple_taking({&start, &end});
}

PyResult<PyRef> fact_tuple(const engine::InitializerFact& fact) {
  ZARVO_ASSIGN_OR_RETURN(PyRef key, new_name(fact.key_name));
  ZARVO_ASSIGN_OR_RETURN(PyRef local, new_name(fact.local_name));
  ZARVO_ASSIGN_OR_RETURN(PyRef start, new_offset(fact.start));
  ZARVO_ASSIGN_OR_RETURN(PyRef end, new_offset(fact.end));
  ZARVO_ASSIGN_OR_RETURN(PyRef spans, new_list(fact.reference_spans, span_tuple));
  return new_tuple_taking({&key, &local, &start, &end, &spans});
}

PyResult<PyRef> write_tuple(const engine::ScopeWrite& write) {
  ZARVO_ASSIGN_OR_RETURN(PyRef name, new_name(write.name));
  ZARVO_ASSIGN_OR_RETURN(PyRef key_start, new_offset(write.key_start));
  ZARVO_ASSIGN_OR_RETURN(PyRef key_end, new_offset(write.key_end));
  ZARVO_ASSIGN_OR_RETURN(PyRef value_start, new_offset(write.value_start));
  ZARVO_ASSIGN_OR_RETURN(PyRef value_end, new_offset(write.value_end));
  return new_tuple_taking({&name, &key_start, &key_end, &value_start, &value_end});
}

engine::JavascriptParser& interpreter_parser() {
  static engine::JavascriptParser parser;
  return parser;
}

PyRef new_bool(bool value) { return PyRef::borrow(value ? Py_True : Py_False); }

// ---- analyze_browser_source ---------------------------------------------

constexpr std::string_view kBrowserSourceParameters[] = {"input", "mode"};
constexpr FunctionDescription kBrowserSource{"analyze_browser_source()", kBrowserSourceParameters, 2};

PyObject* analyze_browser_source(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return call_with_arguments<2>(kBrowserSource, args, nargs, kwnames, [](CallSlots slots) -> PyResult<PyRef> {
    ZARVO_ASSIGN_OR_RETURN(std::string_view input, convert_argument("input", slots[0], borrow_text_argument));
    ZARVO_ASSIGN_OR_RETURN(std::string_view mode_text, convert_argument("mode", slots[1], borrow_text_argument));
    const auto mode = engine::browser_mode_from_text(mode_text);
    if (!mode) {
      return lazy_value_error(engine::unknown_mode_message(mode_text));
    }
    const engine::BrowserAnalysis analysis = engine::analyze_browser_source(input, *mode, interpreter_parser());
    PyRef ok = new_bool(analysis.ok);
    ZARVO_ASSIGN_OR_RETURN(PyRef references, new_list(analysis.references, reference_tuple));
    return new_tuple_taking({&ok, &references});
  });
}

PyMethodDef analyze_browser_source_definition = {
    "analyze_browser_source",
    reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(&analyze_browser_source)),
    METH_FASTCALL | METH_KEYWORDS,
    "analyze_browser_source(input, mode)\n--\n\n"
    "Parse one Alpine expression/statement and return exact free identifier ranges.",
};

// ---- the component analyses ---------------------------------------------

constexpr std::string_view kComponentParameters[] = {"input"};
constexpr FunctionDescription kComponentSource{"analyze_component_source()", kComponentParameters, 1};
constexpr FunctionDescription kComponentWrites{"analyze_component_scope_writes()", kComponentParameters, 1};

PyObject* analyze_component_source(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return call_with_arguments<1>(kComponentSource, args, nargs, kwnames, [](CallSlots slots) -> PyResult<PyRef> {
    ZARVO_ASSIGN_OR_RETURN(std::string_view input, convert_argument("input", slots[0], borrow_text_argument));
    const engine::ComponentAnalysis analysis = engine::analyze_component_script(input, interpreter_parser());
    PyRef ok = new_bool(analysis.ok);
    ZARVO_ASSIGN_OR_RETURN(PyRef references, new_list(analysis.references, reference_tuple));
    ZARVO_ASSIGN_OR_RETURN(PyRef facts, new_list(analysis.facts, fact_tuple));
    ZARVO_ASSIGN_OR_RETURN(PyRef writes, new_list(analysis.writes, write_tuple));
    return new_tuple_taking({&ok, &references, &facts, &writes});
  });
}

PyObject* analyze_component_scope_writes(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return call_with_arguments<1>(kComponentWrites, args, nargs, kwnames, [](CallSlots slots) -> PyResult<PyRef> {
    ZARVO_ASSIGN_OR_RETURN(std::string_view input, convert_argument("input", slots[0], borrow_text_argument));
    return new_list(engine::analyze_component_script(input, interpreter_parser()).writes, write_tuple);
  });
}

PyMethodDef analyze_component_scope_writes_definition = {
    "analyze_component_scope_writes",
    reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(&analyze_component_scope_writes)),
    METH_FASTCALL | METH_KEYWORDS,
    "analyze_component_scope_writes(input)\n--\n\n"
    "Return direct synchronous `$component` scope writes and their source ranges.",
};

PyMethodDef analyze_component_source_definition = {
    "analyze_component_source",
    reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(&analyze_component_source)),
    METH_FASTCALL | METH_KEYWORDS,
    "analyze_component_source(input)\n--\n\n"
    "Return detached source facts for runtime `$component` initializers.",
};

}  // namespace

PyStatus add_browser_analysis_functions(PyObject* module) {
  ZARVO_RETURN_IF_ERROR(add_function(module, &analyze_browser_source_definition));
  ZARVO_RETURN_IF_ERROR(add_function(module, &analyze_component_scope_writes_definition));
  return add_function(module, &analyze_component_source_definition);
}

}  // namespace zarvo::py
