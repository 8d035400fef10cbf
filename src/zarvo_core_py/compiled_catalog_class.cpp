#include "zarvo_core_py/compiled_catalog_class.hpp"

#include <memory>

#include "i18n/artifact/browser_artifact.hpp"
#include "i18n/artifact/loader.hpp"
#include "i18n/format/number_format.hpp"
#include "zarvo_core_py/arguments.hpp"
#include "zarvo_core_py/call_runner.hpp"
#include "zarvo_core_py/class_registry.hpp"
#include "zarvo_core_py/function_call.hpp"
#include "zarvo_core_py/i18n_error_binding.hpp"
#include "zarvo_core_py/module_support.hpp"

namespace zarvo::py {

namespace {

struct Catalog {
  std::string artifact_json;
  std::unique_ptr<const i18n::CompiledRuntime> runtime;
};

PyResult<PyRef> text_or_raise(std::variant<std::string, i18n::I18nError> result) {
  if (auto* error = std::get_if<i18n::I18nError>(&result)) return raise_i18n_compile_error(std::move(*error));
  return new_text(std::get<std::string>(result));
}

PyObject* schema_version(PyObject*, void*) {
  return run_python_call([]() -> PyResult<PyRef> { return PyRef::steal(PyLong_FromLong(i18n::kSchemaVersion)); });
}

PyObject* revision(PyObject* self, void* closure) {
  return run_python_call([&]() -> PyResult<PyRef> {
    const auto& runtime = *value_of<Catalog>(self).runtime;
    return new_text(closure == nullptr ? runtime.revision : runtime.formats_revision);
  });
}

PyObject* artifact_json(PyObject* self, PyObject*) {
  return run_python_call([&]() -> PyResult<PyRef> { return new_text(value_of<Catalog>(self).artifact_json); });
}

constexpr std::string_view kNumberParameters[] = {"locale", "profile", "value"};
constexpr FunctionDescription kFormatNumber{"format_number()", kNumberParameters, 3};

PyObject* format_number(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return call_with_arguments<3>(kFormatNumber, args, nargs, kwnames, [&](CallSlots slots) -> PyResult<PyRef> {
    ZARVO_ASSIGN_OR_RETURN(std::string locale, convert_argument("locale", slots[0], extract_text_argument));
    ZARVO_ASSIGN_OR_RETURN(std::string profile, convert_argument("profile", slots[1], extract_text_argument));
    ZARVO_ASSIGN_OR_RETURN(std::string value, convert_argument("value", slots[2], extract_text_argument));
    const auto& runtime = *value_of<Catalog>(self).runtime;
    return text_or_raise(i18n::format_number_with_profile(runtime.formats->number, locale, profile, value));
  });
}

constexpr std::string_view kBrowserParameters[] = {"locale", "request_json"};
constexpr FunctionDescription kBrowserArtifact{"browser_artifact_json()", kBrowserParameters, 2};

PyObject* browser_artifact_json(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return call_with_arguments<2>(kBrowserArtifact, args, nargs, kwnames, [&](CallSlots slots) -> PyResult<PyRef> {
    ZARVO_ASSIGN_OR_RETURN(std::string locale, convert_argument("locale", slots[0], extract_text_argument));
    ZARVO_ASSIGN_OR_RETURN(std::string request, convert_argument("request_json", slots[1], extract_text_argument));
    return text_or_raise(i18n::build_browser_artifact(*value_of<Catalog>(self).runtime, locale, request));
  });
}

int formats_marker = 0;

PyGetSetDef getters[] = {
    {"schema_version", schema_version, nullptr, nullptr, nullptr},
    {"revision", revision, nullptr, nullptr, nullptr},
    {"formats_revision", revision, nullptr, nullptr, &formats_marker},
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

PyMethodDef methods[] = {
    {"artifact_json", &artifact_json, METH_NOARGS, "artifact_json($self)\n--\n\n"},
    {"browser_artifact_json", reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(&browser_artifact_json)),
     METH_FASTCALL | METH_KEYWORDS, "browser_artifact_json($self, locale, request_json)\n--\n\n"},
    {"format_number", reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(&format_number)),
     METH_FASTCALL | METH_KEYWORDS, "format_number($self, locale, profile, value)\n--\n\n"},
    {nullptr, nullptr, 0, nullptr},
};

const PyType_Slot slots[] = {
    {Py_tp_dealloc, reinterpret_cast<void*>(&deallocate_instance<Catalog>)},
    {Py_tp_getset, getters},
    {Py_tp_methods, methods},
};

const ClassDescription description{
    "CompiledCatalog",
    "builtins.CompiledCatalog",
    "Immutable checked project catalog and runtime.",
    nullptr,
    false,
    false,
    sizeof(Instance<Catalog>),
    slots,
    {},
};

TypeCell& cell() {
  static TypeCell type_cell;
  return type_cell;
}

}  // namespace

PyResult<PyTypeObject*> compiled_catalog_type() { return get_type_object(description, cell()); }

PyStatus add_compiled_catalog_class(PyObject* module) { return add_class(module, description, cell()); }

PyResult<PyRef> new_compiled_catalog(std::string artifact_json) {
  auto loaded = i18n::load_compiled_artifact(artifact_json);
  if (auto* error = std::get_if<i18n::I18nError>(&loaded)) return raise_i18n_compile_error(std::move(*error));
  ZARVO_ASSIGN_OR_RETURN(PyTypeObject * type, compiled_catalog_type());
  return new_instance(type, Catalog{std::move(artifact_json),
                                    std::get<std::unique_ptr<i18n::CompiledRuntime>>(std::move(loaded))});
}

}  // namespace zarvo::py
