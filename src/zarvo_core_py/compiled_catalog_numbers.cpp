// CompiledCatalog: numbers, percents, currencies and their input; lists,
// units and relative days; the browser parser artifact. Numbers, percents
// and currencies are written and read through the instance's number shapes.
#include "i18n/artifact/browser_parser_artifact.hpp"
#include "i18n/artifact/loader.hpp"
#include "i18n/format/currency_format.hpp"
#include "i18n/format/list_unit_format.hpp"
#include "i18n/format/number_format.hpp"
#include "i18n/format/number_input.hpp"
#include "i18n/format/number_shape.hpp"
#include "i18n/format/percent_format.hpp"
#include "i18n/format/percent_input.hpp"
#include "i18n/format/relative_time_format.hpp"
#include "zarvo_core_py/compiled_catalog_methods.hpp"
#include "zarvo_core_py/function_call.hpp"

namespace zarvo::py {

namespace {

// Each array gives the parameter names in slot order: the name at index 2 is the argument a body
// reads as slots[2]. Reordering an array without the matching reads would send a text to the wrong
// engine parameter.
constexpr std::string_view kValueParameters[] = {"locale", "profile", "value"};
constexpr std::string_view kCurrencyParameters[] = {"locale", "profile", "value", "currency"};
constexpr std::string_view kUnitParameters[] = {"locale", "profile", "value", "unit"};
constexpr std::string_view kListParameters[] = {"locale", "profile", "values"};
constexpr std::string_view kLocaleParameter[] = {"locale"};
// The number equals the length of the name array and the N of the call_with_arguments call that
// uses the description. The bodies below convert their slots with no null test, so a parameter
// made optional would first need one.
constexpr FunctionDescription kFormatNumber{"format_number()", kValueParameters, 3};
constexpr FunctionDescription kParseNumber{"parse_number_json()", kInputParameters, 3};
constexpr FunctionDescription kFormatPercent{"format_percent()", kValueParameters, 3};
constexpr FunctionDescription kParsePercent{"parse_percent_json()", kInputParameters, 3};
constexpr FunctionDescription kFormatCurrency{"format_currency()", kCurrencyParameters, 4};
constexpr FunctionDescription kFormatRelativeTime{"format_relative_time()", kUnitParameters, 4};
constexpr FunctionDescription kFormatList{"format_list()", kListParameters, 3};
constexpr FunctionDescription kFormatUnit{"format_unit()", kUnitParameters, 4};
constexpr FunctionDescription kParserArtifact{"browser_parser_artifact_json()", kLocaleParameter, 1};

// A method of three text arguments whose core reads the registry, the
// instance's number shapes and the three texts.
template <typename Core>
PyObject* three_texts(const FunctionDescription& description, const char* third, PyObject* self,
                      PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames, Core core) {
  // The lambda captures by reference. That holds because call_with_arguments runs it before
  // returning, while the arguments, `self` and `core` are still in place.
  return call_with_arguments<3>(description, args, nargs, kwnames, [&](CallSlots slots) -> PyResult<PyRef> {
    // The conversions run in parameter order and the first failure returns at once, so a call with
    // a bad locale and a bad profile reports the locale. The views borrow the text of the argument
    // objects and must not be kept beyond this call.
    ZARVO_ASSIGN_OR_RETURN(std::string_view locale, convert_argument("locale", slots[0], borrow_text_argument));
    ZARVO_ASSIGN_OR_RETURN(std::string_view profile, convert_argument("profile", slots[1], borrow_text_argument));
    // `third` has to be the name at index 2 of the description's array, "value" or "input" here,
    // so that a conversion error and the argument matching speak of the same parameter.
    ZARVO_ASSIGN_OR_RETURN(std::string_view text, convert_argument(third, slots[2], borrow_text_argument));
    // The registry goes in as a constant and the number shapes as a mutable reference, since a
    // core may add to the instance's cache. text_or_raise turns the core's result into the Python
    // result or the error to raise.
    return text_or_raise(core(*catalog_runtime(self).formats, catalog_number_shapes(self), locale, profile, text));
  });
}

// The same with a fourth text argument.
template <typename Core>
PyObject* four_texts(const FunctionDescription& description, const char* fourth, PyObject* self,
                     PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames, Core core) {
  // Works as three_texts does with one more slot. The third parameter is fixed as "value" and just
  // the name of the fourth varies: "currency" for one method, "unit" for two.
  return call_with_arguments<4>(description, args, nargs, kwnames, [&](CallSlots slots) -> PyResult<PyRef> {
    ZARVO_ASSIGN_OR_RETURN(std::string_view locale, convert_argument("locale", slots[0], borrow_text_argument));
    ZARVO_ASSIGN_OR_RETURN(std::string_view profile, convert_argument("profile", slots[1], borrow_text_argument));
    ZARVO_ASSIGN_OR_RETURN(std::string_view value, convert_argument("value", slots[2], borrow_text_argument));
    ZARVO_ASSIGN_OR_RETURN(std::string_view last, convert_argument(fourth, slots[3], borrow_text_argument));
    // The core takes its texts in the order of the slots. All four are string views, so swapping
    // two of them here or in a lambda would still compile.
    return text_or_raise(core(*catalog_runtime(self).formats, catalog_number_shapes(self), locale, profile, value, last));
  });
}

using Registry = i18n::FormatRegistrySpec;
using Shapes = i18n::NumberShapeCache;
using std::string_view;

}  // namespace

PyObject* catalog_format_number(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  // The core lambdas capture nothing: what they need from the instance arrives as `r` and
  // `shapes`, which three_texts reads from `self` on each call.
  return three_texts(kFormatNumber, "value", self, args, nargs, kwnames,
                     [](const Registry& r, Shapes& shapes, string_view locale, string_view profile, string_view value) {
                       // The address of the instance's cache is passed, not a cache local to the
                       // call, so number shapes can be shared between calls on the same catalog.
                       return i18n::format_number_with_profile(r.number, locale, profile, value, nullptr, &shapes);
                     });
}

PyObject* catalog_parse_number_json(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  // The third argument is named "input" here and "value" in the formatting methods, so a keyword
  // call has to use the matching name.
  return three_texts(kParseNumber, "input", self, args, nargs, kwnames,
                     [](const Registry& r, Shapes& shapes, string_view locale, string_view profile, string_view input) {
                       // Uses r.number, the same part of the registry as catalog_format_number, so
                       // a profile name refers to the same number profiles in both directions.
                       return i18n::parse_number_json_with_profile(r.number, locale, profile, input, &shapes);
                     });
}

PyObject* catalog_format_percent(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return three_texts(kFormatPercent, "value", self, args, nargs, kwnames,
                     [](const Registry& r, Shapes& shapes, string_view locale, string_view profile, string_view value) {
                       // The value stays text all the way to the engine. The binding makes no
                       // Python or C++ number of it, so no digits are lost to a float on the way.
                       return i18n::format_percent_with_profile(r.percent, locale, profile, value, &shapes);
                     });
}

PyObject* catalog_parse_percent_json(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return three_texts(kParsePercent, "input", self, args, nargs, kwnames,
                     [](const Registry& r, Shapes& shapes, string_view locale, string_view profile, string_view input) {
                       // Reads r.percent as the formatting method does, with the same cache.
                       // Passing r.number here would look the profile name up among the number
                       // profiles.
                       return i18n::parse_percent_json_with_profile(r.percent, locale, profile, input, &shapes);
                     });
}

PyObject* catalog_format_currency(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return four_texts(kFormatCurrency, "currency", self, args, nargs, kwnames,
                    [](const Registry& r, Shapes& shapes, string_view locale, string_view profile, string_view value,
                       string_view currency) {
                      // The currency is handed over as plain text, and icu_currency_fraction goes
                      // along as the engine's source for currency fractions. The binding itself
                      // checks neither the amount nor the currency.
                      return i18n::format_currency_with_profile(r.currency, locale, profile, value, currency,
                                                                i18n::icu_currency_fraction, &shapes);
                    });
}

PyObject* catalog_format_relative_time(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  // The shapes parameter of the lambda is unnamed because this engine call takes no cache. It must
  // stay in the signature all the same, since four_texts passes it to its core in every case.
  return four_texts(kFormatRelativeTime, "unit", self, args, nargs, kwnames,
                    [](const Registry& r, Shapes&, string_view locale, string_view profile, string_view value,
                       string_view unit) {
                      return i18n::format_relative_time_with_profile(r.relative_time, locale, profile, value, unit);
                    });
}

PyObject* catalog_format_unit(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return four_texts(kFormatUnit, "unit", self, args, nargs, kwnames,
                    [](const Registry& r, Shapes& shapes, string_view locale, string_view profile, string_view value,
                       string_view unit) {
                      // Shares its parameter names with the relative time method but reads r.unit,
                      // and unlike that method hands over the number shapes.
                      return i18n::format_unit_with_profile(r.unit, locale, profile, value, unit, &shapes);
                    });
}

PyObject* catalog_format_list(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  // Written out instead of going through three_texts because the third argument is a list of texts
  // and needs another converter and another holder.
  return call_with_arguments<3>(kFormatList, args, nargs, kwnames, [&](CallSlots slots) -> PyResult<PyRef> {
    ZARVO_ASSIGN_OR_RETURN(std::string_view locale, convert_argument("locale", slots[0], borrow_text_argument));
    ZARVO_ASSIGN_OR_RETURN(std::string_view profile, convert_argument("profile", slots[1], borrow_text_argument));
    // Nothing after this conversion runs Python code before the engine is
    // done with the texts.
    ZARVO_ASSIGN_OR_RETURN(BorrowedTextList values, convert_argument("values", slots[2], borrow_text_list_in_place));
    // `values` has to stay alive until the engine returns, as values.texts is read from it. Being
    // a local of this body, it is released after the result has been made.
    return text_or_raise(i18n::format_list_with_profile(catalog_runtime(self).formats->list, locale, profile,
                                                        values.texts, &catalog_number_shapes(self)));
  });
}

PyObject* catalog_browser_parser_artifact_json(PyObject* self, PyObject* const* args, Py_ssize_t nargs,
                                               PyObject* kwnames) {
  return call_with_arguments<1>(kParserArtifact, args, nargs, kwnames, [&](CallSlots slots) -> PyResult<PyRef> {
    ZARVO_ASSIGN_OR_RETURN(std::string_view locale, convert_argument("locale", slots[0], borrow_text_argument));
    // The registry and its revision are taken from the same runtime object, so the revision given
    // to the artifact builder belongs to the formats it reads. No number shapes are needed here.
    const auto& runtime = catalog_runtime(self);
    return text_or_raise(i18n::build_browser_parser_artifact(*runtime.formats, runtime.formats_revision, locale));
  });
}

}  // namespace zarvo::py
