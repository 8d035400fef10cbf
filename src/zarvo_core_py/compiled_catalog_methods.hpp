// The bodies of CompiledCatalog's methods, one file per group, and what
// they share. The method table itself (names, order, docstrings) lives in
// compiled_catalog_class.cpp; a new method is a body declared here, defined
// in its group's file, and one `catalog_method` line at its place in that
// table.
//
// Every body has the fast-call shape and starts with
// `call_with_arguments<N>(description, ...)`: the arguments are matched and
// converted in declared order (converters from arguments.hpp, each through
// `convert_argument`, so a conversion failure names its parameter) before
// the core runs on `catalog_runtime(self)`. A core's I18nError goes through
// `text_or_raise` (or `raise_i18n_compile_error`).
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "i18n/artifact/i18n_error.hpp"
#include "zarvo_core_py/py_error.hpp"

namespace zarvo::i18n {
struct CompiledRuntime;
class TemporalCache;
class NumberShapeCache;
class CatalogMarkerWindows;
}

namespace zarvo::py {

// The loaded state an instance holds, read-only for the instance's life.
const i18n::CompiledRuntime& catalog_runtime(PyObject* self);
// The instance's index of marker-shaped windows, built on first use.
const i18n::CatalogMarkerWindows& catalog_marker_windows(PyObject* self);
// The instance's number shapes, learned on first use per locale.
i18n::NumberShapeCache& catalog_number_shapes(PyObject* self);

// A str-or-None parameter: `None` or an absent argument is nothing; a str is
// borrowed; anything else is the parameter's TypeError.
PyResult<std::optional<std::string_view>> optional_text(std::string_view name, PyObject* object);

// The text as a new str, or the error raised as I18nCompileError.
PyResult<PyRef> text_or_raise(std::variant<std::string, i18n::I18nError> result);

// The parameters of the methods that read a typed value.
inline constexpr std::string_view kInputParameters[] = {"locale", "profile", "input"};

using CatalogMethod = PyObject* (*)(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames);

// compiled_catalog_messages.cpp: messages with typed arguments and Slots.
PyObject* catalog_format(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames);
PyObject* catalog_resolve_json(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames);
PyObject* catalog_resolve_rich_json(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames);
// `format` with the arguments as a mapping of name -> (type, value).
PyObject* catalog_format_map(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames);

// compiled_catalog_numbers.cpp: numbers, percents, currencies and their
// input.
PyObject* catalog_format_number(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames);
PyObject* catalog_parse_number_json(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames);
PyObject* catalog_format_percent(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames);
PyObject* catalog_parse_percent_json(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames);
PyObject* catalog_format_currency(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames);
PyObject* catalog_format_relative_time(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames);
PyObject* catalog_format_list(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames);
PyObject* catalog_format_unit(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames);
PyObject* catalog_browser_parser_artifact_json(PyObject* self, PyObject* const* args, Py_ssize_t nargs,
                                               PyObject* kwnames);

// compiled_catalog_dates.cpp: dates, times and datetimes and their input.
// The instance's cache of formatters, input layouts and zones (its own lock).
i18n::TemporalCache& catalog_temporal_cache(PyObject* self);
PyObject* catalog_format_date(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames);
PyObject* catalog_parse_date_json(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames);
PyObject* catalog_parse_date_segments_json(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames);
PyObject* catalog_format_time(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames);
PyObject* catalog_parse_time_json(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames);
PyObject* catalog_parse_time_segments_json(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames);
PyObject* catalog_format_datetime(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames);
PyObject* catalog_parse_datetime_json(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames);
PyObject* catalog_parse_datetime_segments_json(PyObject* self, PyObject* const* args, Py_ssize_t nargs,
                                               PyObject* kwnames);

}  // namespace zarvo::py
