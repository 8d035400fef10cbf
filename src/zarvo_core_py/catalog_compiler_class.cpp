/*
 * Makes a native catalog compiler available as a Python class, each instance owning one compiler
 * state. A method call has its arguments matched into slots and converted to native values, and
 * then an i18n engine function runs; what that returns, a value or an error, becomes a Python
 * object or a raised compile error. Compiling and clearing work on the state of `self`, while
 * source analysis leaves it alone. The static tables near the end describe the type, and one
 * shared type cell serves both its lookup and its registration in the module.
 */
#include "zarvo_core_py/catalog_compiler_class.hpp"

#include <memory>

#include "i18n/compiler/compile_request.hpp"
#include "i18n/compiler/compiler_methods.hpp"
#include "i18n/compiler/compiler_state.hpp"
#include "i18n/compiler/editor_analysis.hpp"
#include "zarvo_core_py/arguments.hpp"
#include "zarvo_core_py/call_runner.hpp"
#include "zarvo_core_py/class_registry.hpp"
#include "zarvo_core_py/compiled_catalog_class.hpp"
#include "zarvo_core_py/function_call.hpp"
#include "zarvo_core_py/i18n_error_binding.hpp"
#include "zarvo_core_py/module_support.hpp"

namespace zarvo::py {

namespace {

// The native value held inside each Python instance. Owning the state through a pointer lets this
// struct be moved into the new instance while the state keeps its address, which
// `catalog_compiler_state` hands out.
struct Compiler {
  std::unique_ptr<i18n::CompilerState> state;
};

constexpr FunctionDescription kCompilerConstructor{"CatalogCompiler()", {}, 0};

PyObject* compiler_new(PyTypeObject* type, PyObject* args, PyObject* kwargs) {
  return construct_with_arguments<0>(kCompilerConstructor, args, kwargs, [&](CallSlots) -> PyResult<PyRef> {
    // `type` is the class actually being called, so constructing a Python subclass yields an
    // instance of that subclass.
    return new_instance(type, Compiler{std::make_unique<i18n::CompilerState>()});
  });
}

// Both names are required and either may be given by keyword: `analyze_source("a", source="b")`
// puts "a" in slot 0 and "b" in slot 1.
constexpr std::string_view kAnalyzeParameters[] = {"path", "source"};
constexpr FunctionDescription kAnalyze{"analyze_source()", kAnalyzeParameters, 2};

// Reads nothing of the compiler's state and takes no lock.
PyObject* analyze_source(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return call_with_arguments<2>(kAnalyze, args, nargs, kwnames, [&](CallSlots slots) -> PyResult<PyRef> {
    ZARVO_ASSIGN_OR_RETURN(std::string path, convert_argument("path", slots[0], extract_text_argument));
    ZARVO_ASSIGN_OR_RETURN(std::string source, convert_argument("source", slots[1], extract_text_argument));
    auto result = i18n::analyze_source(std::move(path), std::move(source));
    // `get_if` gives null unless the result holds an error, so the `std::get` below is reached
    // only when the text is there.
    if (auto* error = std::get_if<i18n::I18nError>(&result)) return raise_i18n_compile_error(std::move(*error));
    return new_text(std::get<std::string>(result));
  });
}

// Shared by both compile methods; their descriptions differ only in the name that argument errors
// show.
constexpr std::string_view kRequestParameters[] = {"request_json"};
constexpr FunctionDescription kCompile{"compile()", kRequestParameters, 1};
constexpr FunctionDescription kCompileLinkUnit{"compile_link_unit()", kRequestParameters, 1};

// The request is read before the compiler's lock is taken.
PyResult<i18n::CompileRequest> read_request(PyObject* argument) {
  // An argument of the wrong type fails here with an error naming `request_json`; a str that
  // cannot be read as a request fails below as a compile error instead.
  ZARVO_ASSIGN_OR_RETURN(std::string json, convert_argument("request_json", argument, extract_text_argument));
  auto read = i18n::read_compile_request(json);
  if (auto* failure = std::get_if<support::JsonFailure>(&read)) {
    return raise_i18n_compile_error(i18n::request_json_error(*failure));
  }
  // `std::get` yields an lvalue, so without the move the whole request would be copied.
  return std::move(std::get<i18n::CompileRequest>(read));
}

// The artifact is written under the lock; loading it and making the
// CompiledCatalog (type creation included) run after it is released.
PyObject* compile(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return call_with_arguments<1>(kCompile, args, nargs, kwnames, [&](CallSlots slots) -> PyResult<PyRef> {
    ZARVO_ASSIGN_OR_RETURN(i18n::CompileRequest request, read_request(slots[0]));
    // The request is moved into the engine and must not be used after this line.
    auto written = i18n::compile_artifact(*value_of<Compiler>(self).state, std::move(request));
    if (auto* error = std::get_if<i18n::I18nError>(&written)) return raise_i18n_compile_error(std::move(*error));
    return new_compiled_catalog(std::move(std::get<i18n::WrittenArtifact>(written)));
  });
}

// Takes the same path as `compile`, but the engine's result is already text and goes back as a
// str, with no catalog object made.
PyObject* compile_link_unit(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return call_with_arguments<1>(kCompileLinkUnit, args, nargs, kwnames, [&](CallSlots slots) -> PyResult<PyRef> {
    ZARVO_ASSIGN_OR_RETURN(i18n::CompileRequest request, read_request(slots[0]));
    auto written = i18n::compile_link_unit_text(*value_of<Compiler>(self).state, std::move(request));
    if (auto* error = std::get_if<i18n::I18nError>(&written)) return raise_i18n_compile_error(std::move(*error));
    return new_text(std::get<std::string>(written));
  });
}

// Takes no arguments, so there is nothing to match and the body goes straight to
// `run_python_call`, which still turns C++ exceptions into Python ones.
PyObject* clear(PyObject* self, PyObject*) {
  return run_python_call([&]() -> PyResult<PyRef> {
    // The test is the reverse of a PyResult check: a value here means failure, and empty means the
    // cache was cleared.
    if (auto error = i18n::clear_compiler_cache(*value_of<Compiler>(self).state)) {
      return raise_i18n_compile_error(std::move(*error));
    }
    // The runner releases this reference to the interpreter, so None has to be wrapped with
    // `borrow`, not `steal`.
    return PyRef::borrow(Py_None);
  });
}

// The casts hide the real four-parameter signatures from the compiler, so the flags alone tell the
// interpreter how to call each function; change the two together. The null entry ends the table.
PyMethodDef compiler_methods[] = {
    {"compile", reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(&compile)), METH_FASTCALL | METH_KEYWORDS,
     "compile($self, request_json)\n--\n\n"
     "Compile a project request (JSON text) and return a CompiledCatalog.\n"
     "\n"
     "Raises I18nCompileError; a failed compile leaves the compiler as it was."},
    {"compile_link_unit", reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(&compile_link_unit)),
     METH_FASTCALL | METH_KEYWORDS,
     "compile_link_unit($self, request_json)\n--\n\n"
     "Compile the package of a request (JSON text) into a link unit and return\n"
     "it as JSON text, for the link_units of a later request."},
    {"clear", &clear, METH_NOARGS,
     "clear($self)\n--\n\n"
     "Empty the cache of parsed catalogs and return None."},
    {"analyze_source", reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(&analyze_source)),
     METH_FASTCALL | METH_KEYWORDS,
     "analyze_source($self, path, source)\n--\n\n"
     "Check one catalog text, named by path, and return as JSON text where its\n"
     "messages, attributes and terms are defined and used."},
    {nullptr, nullptr, 0, nullptr},
};

const PyType_Slot compiler_slots[] = {
    {Py_tp_new, reinterpret_cast<void*>(&compiler_new)},
    {Py_tp_dealloc, reinterpret_cast<void*>(&deallocate_instance<Compiler>)},
    {Py_tp_methods, compiler_methods},
};

// The size, the deallocator in the slots and `compiler_new` must all agree on `Compiler` as the
// stored value.
const ClassDescription compiler_description{
    "CatalogCompiler",
    "builtins.CatalogCompiler",
    "CatalogCompiler()\n--\n\nStateful parser cache for one complete project catalog graph.",
    nullptr,
    true,  // subclasses get their own type through the allocator
    true,
    sizeof(Instance<Compiler>),
    compiler_slots,
    {},
};

// The function-local static is created on first use, and both callers below get the same cell.
TypeCell& compiler_type_cell() {
  static TypeCell type_cell;
  return type_cell;
}

}  // namespace

PyResult<PyTypeObject*> catalog_compiler_type() { return get_type_object(compiler_description, compiler_type_cell()); }

PyStatus add_catalog_compiler_class(PyObject* module) { return add_class(module, compiler_description, compiler_type_cell()); }

// Returns null when `object` is not a compiler. The pointer still belongs to the instance, so the
// caller must keep `object` alive while using it.
i18n::CompilerState* catalog_compiler_state(PyObject* object) {
  // Walking the bases accepts subclasses: for `class Sub(CatalogCompiler)` the name "Sub" does not
  // match, but its base does on the next step.
  for (PyTypeObject* type = Py_TYPE(object); type != nullptr; type = type->tp_base) {
    if (std::string_view(type->tp_name) == compiler_description.spec_name) return value_of<Compiler>(object).state.get();
  }
  return nullptr;
}

}  // namespace zarvo::py
