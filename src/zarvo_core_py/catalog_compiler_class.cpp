#include "zarvo_core_py/catalog_compiler_class.hpp"

#include <memory>

#include "i18n/compiler/compiler_state.hpp"
#include "i18n/compiler/editor_analysis.hpp"
#include "zarvo_core_py/arguments.hpp"
#include "zarvo_core_py/call_runner.hpp"
#include "zarvo_core_py/class_registry.hpp"
#include "zarvo_core_py/function_call.hpp"
#include "zarvo_core_py/i18n_error_binding.hpp"
#include "zarvo_core_py/module_support.hpp"

namespace zarvo::py {

namespace {

struct Compiler {
  std::unique_ptr<i18n::CompilerState> state;
};

constexpr FunctionDescription kConstructor{"CatalogCompiler()", {}, 0};

PyObject* compiler_new(PyTypeObject* type, PyObject* args, PyObject* kwargs) {
  return construct_with_arguments<0>(kConstructor, args, kwargs, [&](CallSlots) -> PyResult<PyRef> {
    return new_instance(type, Compiler{std::make_unique<i18n::CompilerState>()});
  });
}

constexpr std::string_view kAnalyzeParameters[] = {"path", "source"};
constexpr FunctionDescription kAnalyze{"analyze_source()", kAnalyzeParameters, 2};

// Reads nothing of the compiler's state and takes no lock.
PyObject* analyze_source(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return call_with_arguments<2>(kAnalyze, args, nargs, kwnames, [&](CallSlots slots) -> PyResult<PyRef> {
    ZARVO_ASSIGN_OR_RETURN(std::string path, convert_argument("path", slots[0], extract_text_argument));
    ZARVO_ASSIGN_OR_RETURN(std::string source, convert_argument("source", slots[1], extract_text_argument));
    auto result = i18n::analyze_source(std::move(path), std::move(source));
    if (auto* error = std::get_if<i18n::I18nError>(&result)) return raise_i18n_compile_error(std::move(*error));
    return new_text(std::get<std::string>(result));
  });
}

PyMethodDef methods[] = {
    {"analyze_source", reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(&analyze_source)),
     METH_FASTCALL | METH_KEYWORDS, "analyze_source($self, path, source)\n--\n\n"},
    {nullptr, nullptr, 0, nullptr},
};

const PyType_Slot slots[] = {
    {Py_tp_new, reinterpret_cast<void*>(&compiler_new)},
    {Py_tp_dealloc, reinterpret_cast<void*>(&deallocate_instance<Compiler>)},
    {Py_tp_methods, methods},
};

const ClassDescription description{
    "CatalogCompiler",
    "builtins.CatalogCompiler",
    "CatalogCompiler()\n--\n\nStateful parser cache for one complete project catalog graph.",
    nullptr,
    true,  // subclasses get their own type through the allocator
    true,
    sizeof(Instance<Compiler>),
    slots,
    {},
};

TypeCell& cell() {
  static TypeCell type_cell;
  return type_cell;
}

}  // namespace

PyResult<PyTypeObject*> catalog_compiler_type() { return get_type_object(description, cell()); }

PyStatus add_catalog_compiler_class(PyObject* module) { return add_class(module, description, cell()); }

}  // namespace zarvo::py
