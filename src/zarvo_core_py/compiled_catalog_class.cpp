/*
 * Wraps a loaded catalog runtime and its artifact text in a Python object that Python code can
 * read but not construct. The two `new_compiled_catalog` overloads obtain a runtime, by loading it
 * or by taking one already built, and `wrap_runtime` moves it into a new instance with fresh
 * caches. The method table sends Python calls to bodies here and in the included method header;
 * the `catalog_*` accessors give such bodies the native state behind `self`. The type is created
 * on first request and kept in one cell, which the getter and the module registration share.
 */
#include "zarvo_core_py/compiled_catalog_class.hpp"

#include <memory>

#include "i18n/artifact/browser_artifact.hpp"
#include "i18n/artifact/loader.hpp"
#include "i18n/format/number_shape.hpp"
#include "i18n/format/temporal_cache.hpp"
#include "i18n/runtime/rich_message.hpp"
#include "zarvo_core_py/arguments.hpp"
#include "zarvo_core_py/call_runner.hpp"
#include "zarvo_core_py/class_registry.hpp"
#include "zarvo_core_py/compiled_catalog_methods.hpp"
#include "zarvo_core_py/function_call.hpp"
#include "zarvo_core_py/i18n_error_binding.hpp"
#include "zarvo_core_py/module_support.hpp"

namespace zarvo::py {

namespace {

// The text and the runtime may be shared with other catalogs of the same
// artifact (a compiler answering the same request again); both are
// immutable.
struct Catalog {
  // Must stay non-null for the life of the instance: `artifact_json()` dereferences it without a
  // check.
  std::shared_ptr<const std::string> artifact_json;
  // Shared ownership lets a runtime outlive the catalog that first held it, for instance after it
  // was published for reuse. It is const, so catalogs sharing it cannot change it through this
  // pointer.
  std::shared_ptr<const i18n::CompiledRuntime> runtime;
  // This and the two caches below belong to one catalog and are not shared, even when the runtime
  // is. Holding them by pointer means that moving a Catalog into its Python object moves pointers
  // alone, and the objects keep their addresses.
  std::unique_ptr<const i18n::CatalogMarkerWindows> marker_windows;
  std::unique_ptr<i18n::TemporalCache> temporal_cache;
  std::unique_ptr<i18n::NumberShapeCache> number_shapes;
};

// Needs neither `self` nor the closure: the number is a constant of this build, the same for each
// catalog, and is not read from the artifact.
PyObject* schema_version(PyObject*, void*) {
  return run_python_call([]() -> PyResult<PyRef> { return PyRef::steal(PyLong_FromLong(i18n::kSchemaVersion)); });
}

// Serves two properties. The getter table passes a null closure for `revision` and a non-null one
// for `formats_revision`, so the closure alone selects the field of the runtime that is returned.
PyObject* revision(PyObject* self, void* closure) {
  return run_python_call([&]() -> PyResult<PyRef> {
    const auto& runtime = catalog_runtime(self);
    return new_text(closure == nullptr ? runtime.revision : runtime.formats_revision);
  });
}

// Returns the text the catalog was made with, not one written anew from the runtime, so repeated
// calls give equal strings.
PyObject* artifact_json(PyObject* self, PyObject*) {
  return run_python_call([&]() -> PyResult<PyRef> { return new_text(*value_of<Catalog>(self).artifact_json); });
}

constexpr std::string_view kBrowserParameters[] = {"locale", "request_json"};
// The last number counts the required parameters. Here it equals the number of names, so leaving
// out `locale` or `request_json` is an error; a function with one optional parameter of two would
// have 1.
constexpr FunctionDescription kBrowserArtifact{"browser_artifact_json()", kBrowserParameters, 2};

PyObject* browser_artifact_json(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return call_with_arguments<2>(kBrowserArtifact, args, nargs, kwnames, [&](CallSlots slots) -> PyResult<PyRef> {
    // Arguments are converted in order and the first failure returns at once, so when both are
    // wrong the error is about `locale`.
    ZARVO_ASSIGN_OR_RETURN(std::string locale, convert_argument("locale", slots[0], extract_text_argument));
    ZARVO_ASSIGN_OR_RETURN(std::string request, convert_argument("request_json", slots[1], extract_text_argument));
    // A request that cannot be served comes back as an I18nError in the variant, which
    // `text_or_raise` turns into the Python exception.
    return text_or_raise(i18n::build_browser_artifact(catalog_runtime(self), locale, request));
  });
}

// Only the address of this variable matters, as a non-null closure for `revision`; its value is
// not read.
int formats_marker = 0;

// The columns are name, getter, setter, doc and closure. With a null setter Python refuses
// assignment with AttributeError, which keeps these properties read-only. The row of nulls ends
// the table and must stay last.
PyGetSetDef catalog_getters[] = {
    {"schema_version", schema_version, nullptr, nullptr, nullptr},
    {"revision", revision, nullptr, nullptr, nullptr},
    {"formats_revision", revision, nullptr, nullptr, &formats_marker},
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

// A method that takes arguments: fast call with keywords; `doc` is the text
// signature with its defaults, then "--", an empty line and what the method
// takes and returns.
PyMethodDef catalog_method(const char* name, CatalogMethod body, const char* doc) {
  // The flags make Python call the body with `self`, an argument array, its length and the keyword
  // names, so `body` must have exactly that signature; the casts hide a mismatch from the
  // compiler. The going through `void (*)()` avoids a warning about incompatible function types.
  // Python keeps the `name` and `doc` pointers, so both need static storage, as string literals
  // have.
  return {name, reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(body)), METH_FASTCALL | METH_KEYWORDS, doc};
}

// The method table, in its published order (Python sees it in `__dict__`).
// Each commented line marks the place of a method not built yet.
PyMethodDef catalog_methods[] = {
    {"artifact_json", &artifact_json, METH_NOARGS,
     "artifact_json($self)\n--\n\n"
     "Return the compiled artifact as JSON text."},
    catalog_method("browser_artifact_json", &browser_artifact_json,
                   "browser_artifact_json($self, locale, request_json)\n--\n\n"
                   "Return, as JSON text, what a browser-side Fluent runtime needs to format\n"
                   "the messages that request_json names ({\"messages\": [ids]}) in locale:\n"
                   "their compiled texts, everything they reference, their parameter\n"
                   "contracts and a revision."),
    catalog_method("browser_parser_artifact_json", &catalog_browser_parser_artifact_json,
                   "browser_parser_artifact_json($self, locale)\n--\n\n"
                   "Return, as JSON text, the separators, digits, signs, group sizes and\n"
                   "percent patterns of locale for every number and percent profile."),
    catalog_method("format", &catalog_format,
                   "format($self, locale, message_id, args_json='{}', attribute=None)\n--\n\n"
                   "Return a message, or one of its attributes, formatted in locale.\n"
                   "\n"
                   "args_json is a JSON object mapping each parameter name to [type, value]\n"
                   "or {\"type\": ..., \"value\": ...}. Raises I18nCompileError."),
    catalog_method("resolve_json", &catalog_resolve_json,
                   "resolve_json($self, locale, message_id, args_json='{}', attribute=None)\n--\n\n"
                   "Format a message as format() does and return JSON text holding the text\n"
                   "and where it came from (the locale selected, whether a fallback served)."),
    catalog_method("resolve_rich_json", &catalog_resolve_rich_json,
                   "resolve_rich_json($self, locale, message_id, args_json, slot_names_json, attribute=None)\n--\n\n"
                   "Format a message that has Slot parameters; return JSON text holding the\n"
                   "text and slot segments. slot_names_json is a JSON list of the Slot names;\n"
                   "args_json holds the other arguments."),
    catalog_method("format_number", &catalog_format_number,
                   "format_number($self, locale, profile, value)\n--\n\n"
                   "Return the decimal string value formatted as a number by a number profile."),
    catalog_method("parse_number_json", &catalog_parse_number_json,
                   "parse_number_json($self, locale, profile, input)\n--\n\n"
                   "Read a typed number with a number profile. Returns JSON text\n"
                   "{\"state\", \"value\", \"error\"}: state is valid (value is a decimal\n"
                   "string), incomplete or invalid (error is the reason)."),
    catalog_method("format_percent", &catalog_format_percent,
                   "format_percent($self, locale, profile, value)\n--\n\n"
                   "Return the decimal string ratio value formatted as a percent."),
    catalog_method("parse_percent_json", &catalog_parse_percent_json,
                   "parse_percent_json($self, locale, profile, input)\n--\n\n"
                   "Read a typed percent; returns JSON text {\"state\", \"value\", \"error\"},\n"
                   "value being the ratio as a decimal string."),
    catalog_method("format_currency", &catalog_format_currency,
                   "format_currency($self, locale, profile, value, currency)\n--\n\n"
                   "Return the decimal string value formatted as an amount of the ISO 4217\n"
                   "currency, rounded to its digits."),
    catalog_method("format_date", &catalog_format_date,
                   "format_date($self, locale, profile, year, month, day)\n--\n\n"
                   "Return the date formatted by a date profile."),
    catalog_method("parse_date_json", &catalog_parse_date_json,
                   "parse_date_json($self, locale, profile, input)\n--\n\n"
                   "Read a typed date; returns JSON text {\"state\", \"value\", \"error\"},\n"
                   "value being {\"year\", \"month\", \"day\"}."),
    catalog_method("parse_date_segments_json", &catalog_parse_date_segments_json,
                   "parse_date_segments_json($self, locale, profile, year, month, day)\n--\n\n"
                   "Read a date typed one str per field; returns JSON text as\n"
                   "parse_date_json() does."),
    catalog_method("format_time", &catalog_format_time,
                   "format_time($self, locale, profile, hour, minute, second, nanosecond)\n--\n\n"
                   "Return the time of day formatted by a time profile."),
    catalog_method("parse_time_json", &catalog_parse_time_json,
                   "parse_time_json($self, locale, profile, input)\n--\n\n"
                   "Read a typed time; returns JSON text {\"state\", \"value\", \"error\"},\n"
                   "value being {\"hour\", \"minute\", \"second\", \"nanosecond\"}."),
    catalog_method("parse_time_segments_json", &catalog_parse_time_segments_json,
                   "parse_time_segments_json($self, locale, profile, hour, minute, second, day_period)\n--\n\n"
                   "Read a time typed one str per field; returns JSON text as\n"
                   "parse_time_json() does."),
    catalog_method("format_datetime", &catalog_format_datetime,
                   "format_datetime($self, locale, profile, year, month, day, hour, minute, second, nanosecond, "
                   "time_zone, offset_seconds, epoch_seconds)\n--\n\n"
                   "Return the date and wall-clock time formatted by a datetime profile;\n"
                   "time_zone, offset_seconds and epoch_seconds choose how the zone is named."),
    catalog_method("parse_datetime_json", &catalog_parse_datetime_json,
                   "parse_datetime_json($self, locale, profile, input)\n--\n\n"
                   "Read a typed date and time; returns JSON text {\"state\", \"value\",\n"
                   "\"error\"}, value holding the date and time fields."),
    catalog_method("parse_datetime_segments_json", &catalog_parse_datetime_segments_json,
                   "parse_datetime_segments_json($self, locale, profile, year, month, day, hour, minute, second, "
                   "day_period)\n--\n\n"
                   "Read a date and time typed one str per field; returns JSON text as\n"
                   "parse_datetime_json() does."),
    catalog_method("format_relative_time", &catalog_format_relative_time,
                   "format_relative_time($self, locale, profile, value, unit)\n--\n\n"
                   "Return a relative time: the decimal string value of unit before (negative)\n"
                   "or after now."),
    catalog_method("format_list", &catalog_format_list,
                   "format_list($self, locale, profile, values)\n--\n\n"
                   "Return the list of str values joined by a list profile."),
    catalog_method("format_unit", &catalog_format_unit,
                   "format_unit($self, locale, profile, value, unit)\n--\n\n"
                   "Return the decimal string value formatted as an amount of a CLDR unit."),
    // Beyond the published table: `format` with the arguments as Python
    // values rather than JSON text.
    catalog_method("format_map", &catalog_format_map,
                   "format_map($self, locale, message_id, args, attribute=None)\n--\n\n"
                   "Return a message formatted as format() does, with args a mapping from\n"
                   "each parameter name to a (type, value) pair of str."),
    {nullptr, nullptr, 0, nullptr},
};

// The deallocator is instantiated for the same `Catalog` that `wrap_runtime` stores; another type
// here would run the wrong destructor on the instance's memory. It releases the shared text and
// runtime and destroys the caches. No terminator is needed, as `create_type` appends it.
const PyType_Slot catalog_slots[] = {
    {Py_tp_dealloc, reinterpret_cast<void*>(&deallocate_instance<Catalog>)},
    {Py_tp_getset, catalog_getters},
    {Py_tp_methods, catalog_methods},
};

// The null is the base, so the type derives from object; the two false values forbid subclassing
// and construction from Python. The second one matters for memory: an instance made by a plain
// Python call would hold no constructed `Catalog`, yet the accessors would read one. The empty
// last field means there are no class attributes to compute.
const ClassDescription catalog_description{
    "CompiledCatalog",
    "builtins.CompiledCatalog",
    "Immutable checked project catalog and runtime.",
    nullptr,
    false,
    false,
    sizeof(Instance<Catalog>),
    catalog_slots,
    {},
};

// A function-local static is built on first use, and C++ makes that initialization thread-safe, so
// the cell does not depend on the order in which other static objects are set up.
TypeCell& catalog_type_cell() {
  static TypeCell type_cell;
  return type_cell;
}

}  // namespace

// `value_of` casts without a check, so here and in the accessors below `self` must be a
// CompiledCatalog. Python ensures this for calls through the method and getter tables, as their
// descriptors reject another type; C++ callers must ensure it themselves. The reference is valid
// while `self` is alive.
const i18n::CompiledRuntime& catalog_runtime(PyObject* self) { return *value_of<Catalog>(self).runtime; }

// Not const, unlike the runtime: callers may fill the cache while serving a call. It is created
// for serialized access, so the interpreter lock must be held while it is used.
i18n::NumberShapeCache& catalog_number_shapes(PyObject* self) { return *value_of<Catalog>(self).number_shapes; }

const i18n::CatalogMarkerWindows& catalog_marker_windows(PyObject* self) {
  return *value_of<Catalog>(self).marker_windows;
}

i18n::TemporalCache& catalog_temporal_cache(PyObject* self) { return *value_of<Catalog>(self).temporal_cache; }

// The error alternative is tested first, so the `std::get` after it cannot throw for a variant
// holding a string. The variant is taken by value, which lets the error be moved out.
PyResult<PyRef> text_or_raise(std::variant<std::string, i18n::I18nError> result) {
  if (auto* error = std::get_if<i18n::I18nError>(&result)) return raise_i18n_compile_error(std::move(*error));
  return new_text(std::get<std::string>(result));
}

// The result is borrowed from the cell, so callers must not release it. An error creating the type
// comes back in the result instead of being thrown.
PyResult<PyTypeObject*> compiled_catalog_type() { return get_type_object(catalog_description, catalog_type_cell()); }

// Passes the same description and cell as `compiled_catalog_type`; with a cell of its own, the
// class in the module would be a different type from that of the instances made here.
PyStatus add_compiled_catalog_class(PyObject* module) { return add_class(module, catalog_description, catalog_type_cell()); }

namespace {

PyResult<PyRef> wrap_runtime(std::shared_ptr<const std::string> artifact_json,
                             std::shared_ptr<const i18n::CompiledRuntime> runtime) {
  // The type is obtained before the Catalog is built, so a failure here returns with nothing
  // allocated for the instance, and the two shared pointers are simply dropped.
  ZARVO_ASSIGN_OR_RETURN(PyTypeObject * type, compiled_catalog_type());
  return new_instance(type, Catalog{std::move(artifact_json), std::move(runtime),
                                    std::make_unique<i18n::CatalogMarkerWindows>(),
                                    std::make_unique<i18n::TemporalCache>(),
                                    // Only ever used under the interpreter lock.
                                    std::make_unique<i18n::NumberShapeCache>(
                                        i18n::NumberShapeCache::Access::kSerialized)});
}

}  // namespace

PyResult<PyRef> new_compiled_catalog(std::string artifact_json) {
  // Loading comes before the text is moved into shared storage below, as a moved-from string no
  // longer has dependable content.
  auto loaded = i18n::load_compiled_artifact(artifact_json);
  if (auto* error = std::get_if<i18n::I18nError>(&loaded)) return raise_i18n_compile_error(std::move(*error));
  return wrap_runtime(std::make_shared<const std::string>(std::move(artifact_json)),
                      std::get<std::unique_ptr<i18n::CompiledRuntime>>(std::move(loaded)));
}

PyResult<PyRef> new_compiled_catalog(i18n::WrittenArtifact written) {
  // A non-null runtime means the artifact is already loaded: the branch below is skipped, nothing
  // is parsed and nothing is published.
  std::shared_ptr<const i18n::CompiledRuntime> runtime = std::move(written.runtime);
  if (runtime == nullptr) {
    // `written.result` is consumed here, while the text is only dereferenced, because the catalog
    // still needs it at the end. `written.text` must therefore be non-null on both paths.
    auto loaded = i18n::load_written_artifact(std::move(written.result), *written.text);
    if (auto* error = std::get_if<i18n::I18nError>(&loaded)) return raise_i18n_compile_error(std::move(*error));
    runtime = std::get<std::unique_ptr<i18n::CompiledRuntime>>(std::move(loaded));
    // Publishing happens only after a successful load, so a failed one leaves nothing behind for
    // others. `runtime` is passed without a move, since the catalog below needs it too, and both
    // then refer to the same object. With a null `publish_to` the runtime is kept by this catalog
    // alone.
    if (written.publish_to != nullptr) written.publish_to->publish(runtime);
  }
  return wrap_runtime(std::move(written.text), std::move(runtime));
}

}  // namespace zarvo::py
