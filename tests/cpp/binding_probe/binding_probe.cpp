// `_binding_probe`: a test-only module that drives the binding layer.
//
// Its functions and classes have the shapes real bindings use (a template-
// parser-like function with optional parameters, a one-parameter function, a
// constructor with list, int, bool and tuple parameters, an enumeration whose
// members are instances of the class itself, a variant class with item
// access) plus bodies that break an invariant or throw while holding a lock,
// so the tests can check every argument-error text and the failure paths.
// `format_reference` runs the template formatter's reference path.
#include <rapidjson/document.h>

#include <mutex>
#include <new>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "support/internal_failure.hpp"
#include "zarvo_core_py/class_registry.hpp"
#include "zarvo_core_py/exceptions.hpp"
#include "i18n/artifact/loader.hpp"
#include "i18n/compiler/compiler_methods.hpp"
#include "zarvo_core_py/catalog_compiler_class.hpp"
#include "i18n/artifact/shared_checks.hpp"
#include "support/decimal.hpp"
#include "template_formatter/format_and_verify_reference.hpp"
#include "zarvo_core_py/compiled_catalog_class.hpp"
#include "zarvo_core_py/function_call.hpp"
#include "zarvo_core_py/i18n_error_binding.hpp"
#include "zarvo_core_py/module_support.hpp"
#include "zarvo_core_py/parse_diagnostic.hpp"
#include "work_probes.hpp"

namespace zarvo::py::probe {
namespace {

// Turns an omitted or None argument into None and anything else into a new string. `name` is the
// parameter name that goes into a conversion error. `PyRef::borrow` takes a reference of its own,
// so the shared None can be returned like a new object.
PyResult<PyRef> optional_text(PyObject* slot, std::string_view name) {
  if (slot == nullptr || slot == Py_None) {
    return PyRef::borrow(Py_None);
  }
  ZARVO_ASSIGN_OR_RETURN(std::string_view text, convert_argument(name, slot, borrow_text_argument));
  return new_text(text);
}

// parse_template(input, lang=None, user_rules=None) -> (input, lang, user_rules)
constexpr std::string_view kParseTemplateParameters[] = {"input", "lang", "user_rules"};
// One of the three parameters is required. The order of the names gives the slot numbers used
// below.
constexpr FunctionDescription kParseTemplate{"parse_template()", kParseTemplateParameters, 1};

// Echoes its arguments instead of parsing, so a test can see what came through the argument
// handling. A missing optional argument arrives as a null slot and leaves as None.
PyObject* parse_template(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return call_with_arguments<3>(kParseTemplate, args, nargs, kwnames, [](CallSlots slots) -> PyResult<PyRef> {
    ZARVO_ASSIGN_OR_RETURN(std::string_view input, convert_argument("input", slots[0], borrow_text_argument));
    ZARVO_ASSIGN_OR_RETURN(PyRef text, new_text(input));
    ZARVO_ASSIGN_OR_RETURN(PyRef lang, optional_text(slots[1], "lang"));
    // `user_rules` is handed back as the same object with no type check, unlike `lang`, which must
    // be a string or None.
    PyRef rules = PyRef::borrow(slots[2] != nullptr ? slots[2] : Py_None);
    return PyRef::steal(PyTuple_Pack(3, text.get(), lang.get(), rules.get()));
  });
}

// safe_eval(source) -> source
constexpr std::string_view kSafeEvalParameters[] = {"source"};
// The single parameter is required.
constexpr FunctionDescription kSafeEval{"safe_eval()", kSafeEvalParameters, 1};

// Evaluates nothing: it returns the text it was given. It takes an owned string where
// `parse_template` takes a view, so both kinds of text conversion are exercised.
PyObject* safe_eval(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return call_with_arguments<1>(kSafeEval, args, nargs, kwnames, [](CallSlots slots) -> PyResult<PyRef> {
    ZARVO_ASSIGN_OR_RETURN(std::string text, convert_argument("source", slots[0], extract_text_argument));
    return new_text(text);
  });
}

// integers(u8=0, i32=0, u32=0, i64=0, u64=0) -> tuple of the converted values
constexpr std::string_view kIntegerParameters[] = {"u8", "i32", "u32", "i64", "u64"};
// A required count of 0 makes each parameter optional, so `integers()` is a valid call.
constexpr FunctionDescription kIntegers{"integers()", kIntegerParameters, 0};

// Runs one converter per integer width. An argument that does not convert ends the call there, and
// the ones after it are not looked at.
PyObject* integers(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return call_with_arguments<5>(kIntegers, args, nargs, kwnames, [](CallSlots slots) -> PyResult<PyRef> {
    // These initial values are the defaults: a parameter that is left out keeps its 0, so
    // `integers(u8=7)` gives `(7, 0, 0, 0, 0)`.
    uint8_t u8 = 0;
    int32_t i32 = 0;
    uint32_t u32 = 0;
    int64_t i64 = 0;
    uint64_t u64 = 0;
    // The test is for null alone, so an explicit None goes to the converter here and does not
    // count as omitted, unlike `lang` in `parse_template`.
    if (slots[0] != nullptr) {
      ZARVO_ASSIGN_OR_RETURN(u8, convert_argument("u8", slots[0], extract_u8_argument));
    }
    if (slots[1] != nullptr) {
      ZARVO_ASSIGN_OR_RETURN(i32, convert_argument("i32", slots[1], extract_i32_argument));
    }
    if (slots[2] != nullptr) {
      ZARVO_ASSIGN_OR_RETURN(u32, convert_argument("u32", slots[2], extract_u32_argument));
    }
    if (slots[3] != nullptr) {
      ZARVO_ASSIGN_OR_RETURN(i64, convert_argument("i64", slots[3], extract_signed_argument));
    }
    if (slots[4] != nullptr) {
      ZARVO_ASSIGN_OR_RETURN(u64, convert_argument("u64", slots[4], extract_unsigned_argument));
    }
    // The format letters must match the C types exactly, because variadic arguments are not
    // converted to fit; that is why the wide values are cast. The unsigned 64-bit value comes
    // fourth and the signed one fifth, so `integers(i64=-1, u64=7)` gives `(0, 0, 0, 7, -1)`.
    return PyRef::steal(Py_BuildValue("(ilIKL)", u8, static_cast<long>(i32), u32,
                                      static_cast<unsigned long long>(u64), static_cast<long long>(i64)));
  });
}

// The condition is the constant false, so each call trips the check. The return after it gives the
// lambda its normal result.
PyObject* broken_invariant(PyObject*, PyObject*) {
  return run_python_call([]() -> PyResult<PyRef> {
    support::check_invariant(false, "probe invariant broken");
    return PyRef::borrow(Py_None);
  });
}

// The thrown value is an int, not a `std::exception`, so a handler for standard exceptions does
// not see it and only a catch-all can.
PyObject* throws_unknown(PyObject*, PyObject*) {
  return run_python_call([]() -> PyResult<PyRef> { throw 42; });
}

// A violated RapidJSON precondition inside a call: InternalError.
PyObject* violate_library_assert(PyObject*, PyObject*) {
  return run_python_call([]() -> PyResult<PyRef> {
    rapidjson::Document document;
    // `[]` parses to an array, while `GetString()` asserts that the value is a string. The parse
    // succeeds and the assertion on the next line is what fails.
    document.Parse("[]");
    return new_text(document.GetString());
  });
}

// Whether this module, built with the extension module's flags, has NDEBUG.
PyObject* built_with_ndebug(PyObject*, PyObject*) {
#ifdef NDEBUG
  // The preprocessor picks one branch when this file is compiled, so the answer describes the
  // build. With NDEBUG defined, the standard `assert` does nothing.
  Py_RETURN_TRUE;
#else
  Py_RETURN_FALSE;
#endif
}

// Asks for the pending Python error when this body has set none, to exercise that case of the
// fetch.
PyObject* fetch_without_error(PyObject*, PyObject*) {
  return run_python_call([]() -> PyResult<PyRef> { return fetch_python_error(); });
}

// raise_lazy(kind, message): raises the deferred error of that kind.
constexpr std::string_view kRaiseLazyParameters[] = {"kind", "message"};
// Both parameters are required, and both are text.
constexpr FunctionDescription kRaiseLazy{"raise_lazy()", kRaiseLazyParameters, 2};

// The errors are returned as values and nothing is raised inside the body; the call wrapper turns
// the returned error into the Python exception. The kinds are compared exactly, including case.
PyObject* raise_lazy(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return call_with_arguments<2>(kRaiseLazy, args, nargs, kwnames, [](CallSlots slots) -> PyResult<PyRef> {
    ZARVO_ASSIGN_OR_RETURN(std::string_view kind, convert_argument("kind", slots[0], borrow_text_argument));
    ZARVO_ASSIGN_OR_RETURN(std::string message, convert_argument("message", slots[1], extract_text_argument));
    if (kind == "value") return lazy_value_error(std::move(message));
    if (kind == "syntax") return lazy_syntax_error(std::move(message));
    if (kind == "type") return lazy_type_error(message);
    if (kind == "format") return lazy_template_format_error(std::move(message));
    if (kind == "i18n") return lazy_i18n_compile_error(std::move(message));
    // An unknown kind also raises ValueError, but with this fixed text, and the caller's message
    // is dropped. A test that misspells a kind must therefore look at the message to notice.
    return lazy_value_error("unknown kind");
  });
}

// Makes the same record for the same flag on each call, so tests can compare the fields with
// constants. `raise_format_error` uses it as well, which ties its expected diagnostic to the
// values here.
ParseDiagnosticRecord sample_diagnostic(bool with_positions) {
  ParseDiagnosticRecord record;
  if (with_positions) {
    record.code = "zarvo.parse.syntax";
    // The message holds double quotes and a line break, so a text form that quotes or escapes
    // shows its handling of both.
    record.message = "Parse error: expected \"x\"\n at 1:4";
    // Start and end are equal, which describes a point and not a span. The index counts from 0 and
    // the column from 1: index 3 on the first line is column 4, matching the `1:4` in the message.
    record.start_index = record.end_index = 3;
    record.start_line = record.end_line = 1;
    record.start_column = record.end_column = 4;
  } else {
    // The position fields are left as the record's defaults, and the code and message differ from
    // the other branch, so the two samples cannot be confused.
    record.code = "zarvo.parse.value";
    record.message = "Parse error: bad value";
  }
  return record;
}

// diagnostic(with_positions) -> ParseDiagnostic
constexpr std::string_view kDiagnosticParameters[] = {"with_positions"};
// `raise_format_error` uses this description too, since it takes the same single parameter. A
// change to the parameter affects both functions.
constexpr FunctionDescription kDiagnostic{"diagnostic()", kDiagnosticParameters, 1};

// Hands the sample back as a Python object without raising anything, so its attributes can be read
// directly.
PyObject* diagnostic(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return call_with_arguments<1>(kDiagnostic, args, nargs, kwnames, [](CallSlots slots) -> PyResult<PyRef> {
    ZARVO_ASSIGN_OR_RETURN(bool with_positions, convert_argument("with_positions", slots[0], extract_bool_argument));
    return new_parse_diagnostic(sample_diagnostic(with_positions));
  });
}

// raise_format_error(with_position): TemplateFormatError with its four
// attributes, in order.
PyObject* raise_format_error(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return call_with_arguments<1>(kDiagnostic, args, nargs, kwnames, [](CallSlots slots) -> PyResult<PyRef> {
    ZARVO_ASSIGN_OR_RETURN(bool with_position, convert_argument("with_positions", slots[0], extract_bool_argument));
    // `instance()` turns the deferred error into a real exception object. That has to happen
    // first, because the attributes below are set on the object.
    PyRef exception = lazy_template_format_error("format failed").instance();
    ZARVO_RETURN_IF_ERROR(set_error_code(exception.get(), "zarvo.format.syntax"));
    ZARVO_RETURN_IF_ERROR(set_error_text_attribute(exception.get(), "message", "format failed"));
    if (with_position) {
      // The `n` format reads a `Py_ssize_t`, so the numbers are given that type. A bare `3` would
      // be passed as an int, which is narrower on 64-bit platforms.
      PyRef range = PyRef::steal(Py_BuildValue("(nn)", Py_ssize_t{3}, Py_ssize_t{5}));
      // The null test comes first, so a failed build never reaches the attribute call. In both
      // failure cases Python has an error pending, which the next line picks up.
      if (!range || PyObject_SetAttrString(exception.get(), "range", range.get()) != 0) {
        return fetch_python_error();
      }
      ZARVO_ASSIGN_OR_RETURN(PyRef diagnostic_object, new_parse_diagnostic(sample_diagnostic(true)));
      ZARVO_RETURN_IF_ERROR(set_error_diagnostic(exception.get(), std::move(diagnostic_object)));
    } else {
      // Without a position both attributes are still set, to None, so Python code can read them
      // without checking that they exist.
      ZARVO_RETURN_IF_ERROR(set_error_attribute_none(exception.get(), "range"));
      ZARVO_RETURN_IF_ERROR(set_error_attribute_none(exception.get(), "diagnostic"));
    }
    // Wraps the prepared object itself as the error, so the attributes set above reach the caller.
    // Building a new error from the message would lose them.
    return PyErrorValue::from_instance(std::move(exception));
  });
}

// Sets the attributes by hand on the exception, while `raise_catalog_error` goes through the
// converter for native errors. The JSON text is a literal whose code repeats the one set just
// above.
PyObject* raise_i18n_error(PyObject*, PyObject*) {
  return run_python_call([]() -> PyResult<PyRef> {
    PyRef exception = lazy_i18n_compile_error("catalog broken").instance();
    ZARVO_RETURN_IF_ERROR(set_error_code(exception.get(), "I18N_PROBE"));
    ZARVO_RETURN_IF_ERROR(set_error_text_attribute(exception.get(), "diagnostic_json", "{\"code\":\"I18N_PROBE\"}"));
    return PyErrorValue::from_instance(std::move(exception));
  });
}

// raise_catalog_error(full): an I18nError raised through
// raise_i18n_compile_error, with every field set (full) or none.
constexpr std::string_view kFullParameters[] = {"full"};
// `full` is required, so a test has to say which form it wants.
constexpr FunctionDescription kRaiseCatalogError{"raise_catalog_error()", kFullParameters, 1};

PyObject* raise_catalog_error(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return call_with_arguments<1>(kRaiseCatalogError, args, nargs, kwnames, [](CallSlots slots) -> PyResult<PyRef> {
    ZARVO_ASSIGN_OR_RETURN(bool full, convert_argument("full", slots[0], extract_bool_argument));
    // Here the error carries a code and a message, and the fields filled in below keep the state
    // that `make_i18n_error` gave them.
    if (!full) return raise_i18n_compile_error(i18n::make_i18n_error("I18N_LOCALE_INVALID", "plain message"));
    // The message mixes double quotes, a tab, a backslash, a line break and a non-ASCII letter.
    // JSON requires the first four to be escaped, so this one text covers those cases when the
    // error is written as JSON.
    i18n::I18nError error = i18n::make_i18n_error("I18N_DUPLICATE_MESSAGE", "message \"hi\" is\tdefined \\ twice\né");
    error.path = "app/en.ftl";
    // The range runs from 10 to 12, two units, which is the length of the message id `hi` set
    // below.
    error.start = 10;
    error.end = 12;
    error.line = 2;
    error.column = 1;
    error.message_id = "hi";
    // One related entry in the same file stands for the earlier definition, so the list has a
    // single, non-empty item.
    error.related.push_back({"previous definition is here", "app/en.ftl", 0, 2, 1, 1});
    return raise_i18n_compile_error(std::move(error));
  });
}

// check_canonical_locale(label, locale): None, or the error raised.
constexpr std::string_view kLocaleParameters[] = {"label", "locale"};
constexpr FunctionDescription kCheckLocale{"check_canonical_locale()", kLocaleParameters, 2};

// `label` is handed to the native check together with the locale. An empty result means the locale
// was accepted and becomes None; otherwise the error is moved out and raised.
PyObject* check_canonical_locale(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return call_with_arguments<2>(kCheckLocale, args, nargs, kwnames, [](CallSlots slots) -> PyResult<PyRef> {
    ZARVO_ASSIGN_OR_RETURN(std::string label, convert_argument("label", slots[0], extract_text_argument));
    ZARVO_ASSIGN_OR_RETURN(std::string locale, convert_argument("locale", slots[1], extract_text_argument));
    if (auto error = i18n::check_canonical_locale(label, locale)) return raise_i18n_compile_error(std::move(*error));
    return PyRef::borrow(Py_None);
  });
}

// round_decimal(text, digits): the exact decimal rounded ties away from
// zero at `digits` fraction digits, as plain text; a refused text raises
// ValueError with the decimal's reason.
constexpr std::string_view kRoundParameters[] = {"text", "digits"};
// Both parameters are required; there is no default precision.
constexpr FunctionDescription kRoundDecimal{"round_decimal()", kRoundParameters, 2};

// Parses, rounds in place and prints, without going through binary floating point. For example,
// `2.5` with 0 digits gives 3 and `-2.5` gives -3, because a tie moves away from zero.
PyObject* round_decimal(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return call_with_arguments<2>(kRoundDecimal, args, nargs, kwnames, [](CallSlots slots) -> PyResult<PyRef> {
    ZARVO_ASSIGN_OR_RETURN(std::string text, convert_argument("text", slots[0], extract_text_argument));
    // The count is unsigned, so rounding to tens or hundreds with a negative count cannot be asked
    // for.
    ZARVO_ASSIGN_OR_RETURN(uint32_t digits, convert_argument("digits", slots[1], extract_u32_argument));
    auto parsed = support::ExactDecimal::parse(text);
    // The error is tested before the value is taken; `std::get` for the decimal would throw if the
    // parse had been refused.
    if (auto* error = std::get_if<support::DecimalError>(&parsed)) {
      return lazy_value_error(std::string(support::decimal_error_text(*error)));
    }
    auto value = std::get<support::ExactDecimal>(std::move(parsed));
    value.round_to_fraction_digits(digits);
    return new_text(value.to_plain_text());
  });
}

// load_artifact(text): (revision, formats_revision, joined_source, the
// artifact rewritten by our writer), or the load's I18nCompileError.
constexpr std::string_view kTextParameters[] = {"text"};
// `registry_json` and `load_catalog` share this parameter list, so renaming `text` here renames it
// in all three functions.
constexpr FunctionDescription kLoadArtifact{"load_artifact()", kTextParameters, 1};

// Reads the same text twice: once into a runtime, for the revisions and the joined source, and
// once into a compile result that is written out again. A test can compare the rewritten text with
// its input.
PyObject* load_artifact(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return call_with_arguments<1>(kLoadArtifact, args, nargs, kwnames, [](CallSlots slots) -> PyResult<PyRef> {
    ZARVO_ASSIGN_OR_RETURN(std::string text, convert_argument("text", slots[0], extract_text_argument));
    auto loaded = i18n::load_compiled_artifact(text);
    if (auto* error = std::get_if<i18n::I18nError>(&loaded)) return raise_i18n_compile_error(std::move(*error));
    // This refers to the object owned by `loaded`, so `loaded` must stay unmoved until the strings
    // below have been copied into Python.
    const auto& runtime = *std::get<std::unique_ptr<i18n::CompiledRuntime>>(loaded);
    std::string rewritten;
    // The `std::get` has no check of its own and relies on the load above having accepted the same
    // text. If the second read did fail, it would throw instead of returning a catalog error.
    i18n::write_compile_result(std::get<i18n::CompileResult>(i18n::read_compile_result(text)), rewritten);
    ZARVO_ASSIGN_OR_RETURN(PyRef revision, new_text(runtime.revision));
    ZARVO_ASSIGN_OR_RETURN(PyRef formats_revision, new_text(runtime.formats_revision));
    ZARVO_ASSIGN_OR_RETURN(PyRef joined, new_text(runtime.joined_source));
    ZARVO_ASSIGN_OR_RETURN(PyRef written, new_text(rewritten));
    return PyRef::steal(PyTuple_Pack(4, revision.get(), formats_revision.get(), joined.get(), written.get()));
  });
}

// registry_json(text): (canonical JSON, formats_revision), or ValueError
// with the reader's failure, or the validation's I18nCompileError.
constexpr FunctionDescription kRegistryJson{"registry_json()", kTextParameters, 1};

// Has two failure stages with different exceptions: text that cannot be read as a registry gives
// ValueError, and a registry that reads but breaks a rule gives the catalog error. A test can tell
// the stages apart by the exception type.
PyObject* registry_json(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return call_with_arguments<1>(kRegistryJson, args, nargs, kwnames, [](CallSlots slots) -> PyResult<PyRef> {
    ZARVO_ASSIGN_OR_RETURN(std::string text, convert_argument("text", slots[0], extract_text_argument));
    auto read = i18n::read_format_registry(text);
    if (auto* failure = std::get_if<support::JsonFailure>(&read)) {
      // The reader's failure is turned into a catalog error just to get its message; the rest of
      // that error is dropped.
      return lazy_value_error(i18n::internal_json_error(std::move(*failure)).message);
    }
    // A reference into `read`, used again for the JSON after validation, so `read` must not be
    // moved from in between.
    const auto& registry = std::get<i18n::FormatRegistrySpec>(read);
    // Validation yields either an error or the revision string. It runs before the JSON is
    // written, so a rejected registry produces no output.
    auto validated = i18n::validate_format_registry(registry);
    if (auto* error = std::get_if<i18n::I18nError>(&validated)) return raise_i18n_compile_error(std::move(*error));
    ZARVO_ASSIGN_OR_RETURN(PyRef json, new_text(i18n::format_registry_json(registry)));
    ZARVO_ASSIGN_OR_RETURN(PyRef revision, new_text(std::get<std::string>(validated)));
    return PyRef::steal(PyTuple_Pack(2, json.get(), revision.get()));
  });
}

// load_catalog(text): a CompiledCatalog over the artifact, until the
// catalog compiler makes them.
constexpr FunctionDescription kLoadCatalog{"load_catalog()", kTextParameters, 1};

// Has no error handling of its own: what `new_compiled_catalog` returns, object or error, is what
// the caller gets. The text is moved because it is not needed again.
PyObject* load_catalog(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return call_with_arguments<1>(kLoadCatalog, args, nargs, kwnames, [](CallSlots slots) -> PyResult<PyRef> {
    ZARVO_ASSIGN_OR_RETURN(std::string text, convert_argument("text", slots[0], extract_text_argument));
    return new_compiled_catalog(std::move(text));
  });
}

// poison_compiler(compiler, request_json): compiles on a real
// CatalogCompiler with an internal failure injected into its locked
// section; the failure comes back as InternalError.
constexpr std::string_view kPoisonParameters[] = {"compiler", "request_json"};
// Both parameters are required, but `compiler` is checked by hand below and not by an argument
// converter.
constexpr FunctionDescription kPoisonCompiler{"poison_compiler()", kPoisonParameters, 2};

PyObject* poison_compiler(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return call_with_arguments<2>(kPoisonCompiler, args, nargs, kwnames, [](CallSlots slots) -> PyResult<PyRef> {
    // The state belongs to the Python compiler object. The raw pointer is good for this call
    // because the caller's argument keeps that object alive.
    i18n::CompilerState* state = catalog_compiler_state(slots[0]);
    // A wrong object gives ValueError with a fixed text, not the usual argument error. This check
    // runs before the JSON is converted, so a wrong compiler is reported first.
    if (state == nullptr) return lazy_value_error("not a CatalogCompiler");
    ZARVO_ASSIGN_OR_RETURN(std::string json, convert_argument("request_json", slots[1], extract_text_argument));
    auto request = i18n::read_compile_request(json);
    // The reader's own reason is dropped here, so malformed JSON and a request with wrong fields
    // give the same message.
    if (!std::holds_alternative<i18n::CompileRequest>(request)) return lazy_value_error("unreadable request");
    // The probe is passed by address, so it must be a named local that outlives the compile call;
    // a temporary made inside the argument list could not be used this way.
    const i18n::LockedSectionProbe fail = [] { throw support::InternalFailure("injected internal failure"); };
    auto written = i18n::compile_artifact_text(*state, std::get<i18n::CompileRequest>(std::move(request)), &fail);
    // A request that fails with an ordinary compile error is still raised as that error. Getting
    // None back means that the compile returned without the injected failure ending the call.
    if (auto* error = std::get_if<i18n::I18nError>(&written)) return raise_i18n_compile_error(std::move(*error));
    return PyRef::borrow(Py_None);
  });
}

// format_reference(source): the template formatter's step-by-step
// verified formatting, as (None, text) or (code, message), for tests that
// hold `format_template` to it.
constexpr std::string_view kSourceParameters[] = {"source"};
constexpr FunctionDescription kFormatReference{"format_reference()", kSourceParameters, 1};

// Returns a formatting failure as data and does not raise it. The first item tells the cases
// apart: None means the second item is the formatted text, otherwise it is the error message.
PyObject* format_reference(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return call_with_arguments<1>(kFormatReference, args, nargs, kwnames, [](CallSlots slots) -> PyResult<PyRef> {
    ZARVO_ASSIGN_OR_RETURN(std::string_view source, convert_argument("source", slots[0], borrow_text_argument));
    auto formatted = template_formatter::format_and_verify_reference(source);
    // Starts as None and is replaced only on failure, so the tuple below can be built in one place
    // for both outcomes.
    PyRef code = PyRef::borrow(Py_None);
    if (!formatted.ok()) {
      ZARVO_ASSIGN_OR_RETURN(code, new_text(template_formatter::format_error_code(formatted.error().kind)));
    }
    ZARVO_ASSIGN_OR_RETURN(PyRef text, new_text(formatted.ok() ? formatted.value() : formatted.error().message));
    return PyRef::steal(PyTuple_Pack(2, code.get(), text.get()));
  });
}

// Fast-call functions are cast through a plain function pointer and need both flags; the
// METH_NOARGS ones already have the right type. A flag that disagrees with its function would make
// CPython call it with the wrong arguments. `init` walks the table up to the null name, so new
// entries go before it.
PyMethodDef functions[] = {
    {"poison_compiler", reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(&poison_compiler)),
     METH_FASTCALL | METH_KEYWORDS, nullptr},
    {"format_reference", reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(&format_reference)),
     METH_FASTCALL | METH_KEYWORDS, nullptr},
    {"parse_template", reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(&parse_template)),
     METH_FASTCALL | METH_KEYWORDS, "parse_template(input, lang=None, user_rules=None)\n--\n\nProbe."},
    {"safe_eval", reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(&safe_eval)),
     METH_FASTCALL | METH_KEYWORDS, "safe_eval(source)\n--\n\nProbe."},
    {"integers", reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(&integers)),
     METH_FASTCALL | METH_KEYWORDS, nullptr},
    {"raise_lazy", reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(&raise_lazy)),
     METH_FASTCALL | METH_KEYWORDS, nullptr},
    {"diagnostic", reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(&diagnostic)),
     METH_FASTCALL | METH_KEYWORDS, nullptr},
    {"raise_format_error", reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(&raise_format_error)),
     METH_FASTCALL | METH_KEYWORDS, nullptr},
    {"raise_i18n_error", &raise_i18n_error, METH_NOARGS, nullptr},
    {"raise_catalog_error", reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(&raise_catalog_error)),
     METH_FASTCALL | METH_KEYWORDS, nullptr},
    {"check_canonical_locale", reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(&check_canonical_locale)),
     METH_FASTCALL | METH_KEYWORDS, nullptr},
    {"round_decimal", reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(&round_decimal)),
     METH_FASTCALL | METH_KEYWORDS, nullptr},
    {"load_artifact", reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(&load_artifact)),
     METH_FASTCALL | METH_KEYWORDS, nullptr},
    {"registry_json", reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(&registry_json)),
     METH_FASTCALL | METH_KEYWORDS, nullptr},
    {"load_catalog", reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(&load_catalog)),
     METH_FASTCALL | METH_KEYWORDS, nullptr},
    {"broken_invariant", &broken_invariant, METH_NOARGS, nullptr},
    {"throws_unknown", &throws_unknown, METH_NOARGS, nullptr},
    {"violate_library_assert", &violate_library_assert, METH_NOARGS, nullptr},
    {"built_with_ndebug", &built_with_ndebug, METH_NOARGS, nullptr},
    {"fetch_without_error", &fetch_without_error, METH_NOARGS, nullptr},
    {nullptr, nullptr, 0, nullptr},
};

// ---- Record(names, count, enabled=False, line_col=None) ----------------

struct Record {
  std::vector<std::string> names;
  uint64_t count = 0;
  bool enabled = false;
  // Empty when the argument was omitted or None; the two cases cannot be told apart later.
  std::optional<std::pair<uint64_t, uint64_t>> line_col;
};

constexpr std::string_view kRecordParameters[] = {"names", "count", "enabled", "line_col"};
// The first two names are required, and the other two take the defaults of the struct.
constexpr FunctionDescription kRecordNew{"Record.__new__()", kRecordParameters, 2};

// Accepts a tuple or a subclass of it, but no list or other sequence. The checks go from type to
// length to items, so `(1, 2, 3)` fails on its length, 3 where 2 is expected, before any item is
// converted.
PyResult<std::pair<uint64_t, uint64_t>> extract_pair(PyObject* object) {
  if (!PyTuple_Check(object)) {
    return cast_error(object, "tuple");
  }
  const auto size = static_cast<size_t>(PyTuple_GET_SIZE(object));
  if (size != 2) {
    return tuple_length_error(2, size);
  }
  // `PyTuple_GET_ITEM` checks neither type nor bounds, so it depends on both tests above. It
  // returns a borrowed reference, and nothing has to be released here.
  ZARVO_ASSIGN_OR_RETURN(uint64_t first, extract_unsigned_argument(PyTuple_GET_ITEM(object, 0)));
  ZARVO_ASSIGN_OR_RETURN(uint64_t second, extract_unsigned_argument(PyTuple_GET_ITEM(object, 1)));
  return std::pair{first, second};
}

// Fills a local record and moves it into the instance at the end, so a bad argument leaves no
// object behind.
PyObject* record_new(PyTypeObject* type, PyObject* args, PyObject* kwargs) {
  return construct_with_arguments<4>(kRecordNew, args, kwargs, [&](CallSlots slots) -> PyResult<PyRef> {
    Record record;
    ZARVO_ASSIGN_OR_RETURN(record.names, convert_argument("names", slots[0], extract_text_list_argument));
    ZARVO_ASSIGN_OR_RETURN(record.count, convert_argument("count", slots[1], extract_unsigned_argument));
    // None is not taken as omitted here and goes to the bool converter, whereas `line_col` below
    // accepts None as "no value".
    if (slots[2] != nullptr) {
      ZARVO_ASSIGN_OR_RETURN(record.enabled, convert_argument("enabled", slots[2], extract_bool_argument));
    }
    if (slots[3] != nullptr && slots[3] != Py_None) {
      ZARVO_ASSIGN_OR_RETURN(record.line_col, convert_argument("line_col", slots[3], extract_pair));
    }
    return new_instance(type, std::move(record));
  });
}

// Writes the names as they are, without quotes or escapes, and the flag in lower case. Names a and
// b with count 3 give `Record(names=[a, b], count=3, enabled=false)`.
PyObject* record_repr(PyObject* self) {
  return run_python_call([&]() -> PyResult<PyRef> {
    const Record& record = value_of<Record>(self);
    std::string out = "Record(names=[";
    for (size_t i = 0; i < record.names.size(); ++i) {
      // The separator goes before each name but the first, so an empty list gives `[]` with no
      // stray comma.
      out += (i ? ", " : "");
      out += record.names[i];
    }
    out += "], count=" + std::to_string(record.count) + ", enabled=" + (record.enabled ? "true" : "false");
    // The pair is left out completely when absent, not written as None.
    if (record.line_col) {
      out += ", line_col=(" + std::to_string(record.line_col->first) + ", " + std::to_string(record.line_col->second) + ")";
    }
    out += ")";
    return new_text(out);
  });
}

// No getters are listed, so the repr is the way this class shows its stored values to a test.
const PyType_Slot record_slots[] = {
    {Py_tp_new, reinterpret_cast<void*>(&record_new)},
    {Py_tp_dealloc, reinterpret_cast<void*>(&deallocate_instance<Record>)},
    {Py_tp_repr, reinterpret_cast<void*>(&record_repr)},
};
// The instance size and the deallocator in `record_slots` must both be for `Record`; changing one
// without the other breaks freeing.
const ClassDescription record_description{
    "Record",
    "builtins.Record",
    "Record(names, count, enabled=False, line_col=None)\n--\n\nA probe record.",
    nullptr,
    false,
    true,
    sizeof(Instance<Record>),
    record_slots,
    {},
};
// The description says how to make the class, and the cell goes with it as the place for the made
// class. A cell must not be shared between two descriptions.
TypeCell record_cell;

// ---- Locker: a body that throws while holding a lock -----------------

struct Locker {
  std::mutex* mutex = new std::mutex;  // owned; std::mutex cannot move
  Locker() = default;
  // Leaves the source with a null pointer, which its destructor can delete harmlessly. Without
  // this, the temporary in `locker_new` would free the mutex that the new instance holds.
  // Declaring the move also removes the implicit copy, so two lockers cannot own one mutex.
  Locker(Locker&& other) noexcept : mutex(std::exchange(other.mutex, nullptr)) {}
  ~Locker() { delete mutex; }
};

// With no parameter names and no slots, any argument is an argument error. The record is a
// temporary, which the instance takes over by move.
PyObject* locker_new(PyTypeObject* type, PyObject* args, PyObject* kwargs) {
  static constexpr FunctionDescription kLockerNew{"Locker.__new__()", {}, 0};
  return construct_with_arguments<0>(kLockerNew, args, kwargs,
                                     [&](CallSlots) -> PyResult<PyRef> { return new_instance(type, Locker{}); });
}

// The guard is a local of the lambda, so unwinding releases the mutex before the handler outside
// the lambda runs. By the time Python sees the exception the lock should be free, which
// `lock_is_free` then checks.
PyObject* locker_fail_while_locked(PyObject* self, PyObject*) {
  return run_python_call([&]() -> PyResult<PyRef> {
    std::lock_guard lock(*value_of<Locker>(self).mutex);
    throw std::runtime_error("failed while holding the lock");
  });
}

// True when the lock is free (it was released by the unwinding).
PyObject* locker_lock_is_free(PyObject* self, PyObject*) {
  return run_python_call([&]() -> PyResult<PyRef> {
    std::mutex& mutex = *value_of<Locker>(self).mutex;
    // `try_lock` does not wait, so a lock that was left held gives False and not a hang. When it
    // succeeds the lock is given back at once, and the next call finds the state unchanged.
    const bool acquired = mutex.try_lock();
    if (acquired) {
      mutex.unlock();
    }
    return PyRef::borrow(acquired ? Py_True : Py_False);
  });
}

PyMethodDef locker_methods[] = {
    {"fail_while_locked", &locker_fail_while_locked, METH_NOARGS, nullptr},
    {"lock_is_free", &locker_lock_is_free, METH_NOARGS, nullptr},
    {nullptr, nullptr, 0, nullptr},
};
const PyType_Slot locker_slots[] = {
    {Py_tp_new, reinterpret_cast<void*>(&locker_new)},
    {Py_tp_dealloc, reinterpret_cast<void*>(&deallocate_instance<Locker>)},
    {Py_tp_methods, locker_methods},
};
const ClassDescription locker_description{
    "Locker", "builtins.Locker", "Locker()\n--\n\nHolds a lock.", nullptr, false, true, sizeof(Instance<Locker>),
    locker_slots, {},
};
// Separate from the other cells because each class needs its own.
TypeCell locker_cell;

// ---- Shape: a sum type with one variant that has item access ---------

struct Shape {
  // The base class and its `Circle` variant both store this one struct, so their instances have
  // the same layout.
  uint64_t size = 0;
};

TypeCell shape_cell;
TypeCell circle_cell;
// Declared early because the classes refer to each other: `Shape` has the attribute `Circle`, and
// `Circle` has `Shape` as its base.
PyTypeObject* circle_type();

// A function and not a stored value, because the variant class need not exist when the table below
// is initialized. `borrow` adds a reference, so the attribute does not use up the one behind
// `circle_type()`.
PyResult<PyRef> circle_class_attribute() {
  return PyRef::borrow(reinterpret_cast<PyObject*>(circle_type()));
}

PyResult<PyRef> unit_circle_class_attribute();

const ClassAttribute shape_attributes[] = {
    {"Circle", &circle_class_attribute},
};
// There is no `Py_tp_new` entry here; the constructor belongs to the variant, whose slots do have
// one.
const PyType_Slot shape_slots[] = {
    {Py_tp_dealloc, reinterpret_cast<void*>(&deallocate_instance<Shape>)},
};
// The two flags are the reverse of the ones in the variant's description, as this class serves as
// a base and has no constructor.
const ClassDescription shape_description{
    "Shape", "builtins.Shape", "A sum type.", nullptr, true, false, sizeof(Instance<Shape>), shape_slots,
    shape_attributes,
};

// Returns a plain pointer with no error path: a class that cannot be made ends the call as an
// internal failure, so callers need no null check.
PyTypeObject* shape_type() { return get_type_object_or_fail(shape_description, shape_cell); }

constexpr std::string_view kCircleParameters[] = {"_0"};
// The parameter is called `_0`, the same name that `__match_args__` lists, and the two should be
// changed together.
constexpr FunctionDescription kCircleNew{"Shape_Circle.__new__()", kCircleParameters, 1};

// Stores the size in a `Shape` record; what makes the object a circle is its Python class, not
// anything in the record.
PyObject* circle_new(PyTypeObject* type, PyObject* args, PyObject* kwargs) {
  return construct_with_arguments<1>(kCircleNew, args, kwargs, [&](CallSlots slots) -> PyResult<PyRef> {
    ZARVO_ASSIGN_OR_RETURN(uint64_t size, convert_argument("_0", slots[0], extract_unsigned_argument));
    return new_instance(type, Shape{size});
  });
}

// The variant has one field, so the length is always 1, whatever the size. `circle_subscript`
// accepts the index range that goes with it.
Py_ssize_t circle_length(PyObject*) { return 1; }

// Being the mapping form of item access, this gets the key just as Python code wrote it. CPython
// does not add the length to a negative index here, so the function has to handle -1 itself.
PyObject* circle_subscript(PyObject* self, PyObject* key) {
  return run_python_call([&]() -> PyResult<PyRef> {
    ZARVO_ASSIGN_OR_RETURN(int64_t index, extract_signed_argument(key));
    // With a length of 1, index 0 and index -1 name the same field. Both 1 and -2 are out of range
    // and raise IndexError.
    if (index != 0 && index != -1) {
      // The error is set in Python first and then fetched, which turns it into the returned error
      // value that the wrapper expects.
      PyErr_SetString(PyExc_IndexError, "tuple index out of range");
      return fetch_python_error();
    }
    return PyRef::steal(PyLong_FromUnsignedLongLong(value_of<Shape>(self).size));
  });
}

// Python requires `__match_args__` to be a tuple. The parentheses in the format make a one-item
// tuple; a plain `s` would give a bare string.
PyResult<PyRef> circle_match_args() { return PyRef::steal(Py_BuildValue("(s)", "_0")); }

// A class attribute that needs the class itself: a ready-made instance.
PyResult<PyRef> unit_circle_class_attribute() { return new_instance(circle_type(), Shape{1}); }

// The function behind `UNIT` calls `circle_type()` for the very class these attributes belong to,
// so it can run only once the cell is able to hand out that class.
const ClassAttribute circle_attributes[] = {
    {"__match_args__", &circle_match_args},
    {"UNIT", &unit_circle_class_attribute},
};
// Length and item access use the mapping slots, so keys reach `circle_subscript` unchanged. The
// deallocator is the one for `Shape`, the stored record type.
const PyType_Slot circle_slots[] = {
    {Py_tp_new, reinterpret_cast<void*>(&circle_new)},
    {Py_tp_dealloc, reinterpret_cast<void*>(&deallocate_instance<Shape>)},
    {Py_mp_length, reinterpret_cast<void*>(&circle_length)},
    {Py_mp_subscript, reinterpret_cast<void*>(&circle_subscript)},
};
// The base is given as a function, so it is looked up when the class is made and not during static
// initialization. The instance size equals the base's, which fits CPython's rule that a subclass
// may not be smaller than its base.
const ClassDescription circle_description{
    "Shape_Circle", "builtins.Shape_Circle", "Shape_Circle(_0)\n--\n\n", &shape_type, false, true,
    sizeof(Instance<Shape>), circle_slots, circle_attributes,
};

PyTypeObject* circle_type() { return get_type_object_or_fail(circle_description, circle_cell); }

// The size -1 tells CPython that the module keeps its state in globals, here the type cells. The
// method table is null because `init` adds the functions itself.
PyModuleDef probe_definition = {
    PyModuleDef_HEAD_INIT, "_binding_probe", "Test-only probe of the binding layer.", -1, nullptr, nullptr, nullptr,
    nullptr, nullptr,
};

// Builds the whole module before returning it. Any failing step returns its error, and the local
// reference then drops the partly filled module, so the import fails with that error.
PyObject* init() {
  return run_python_call([]() -> PyResult<PyRef> {
    PyRef module = PyRef::steal(PyModule_Create(&probe_definition));
    if (!module) {
      return fetch_python_error();
    }
    // Stops at the entry with a null name. The table from `work_probe_functions()` is walked the
    // same way and must end like this too.
    for (PyMethodDef* definition = functions; definition->ml_name != nullptr; ++definition) {
      ZARVO_RETURN_IF_ERROR(add_function(module.get(), definition));
    }
    for (PyMethodDef* definition = work_probe_functions(); definition->ml_name != nullptr; ++definition) {
      ZARVO_RETURN_IF_ERROR(add_function(module.get(), definition));
    }
    ZARVO_RETURN_IF_ERROR(add_class(module.get(), record_description, record_cell));
    ZARVO_RETURN_IF_ERROR(add_class(module.get(), locker_description, locker_cell));
    // `Shape_Circle` is not added beside it, because Python code reaches it as `Shape.Circle`.
    ZARVO_RETURN_IF_ERROR(add_class(module.get(), shape_description, shape_cell));
    // Puts the class used for internal failures on the module, so a test can name it in an
    // `except` clause or an assertion.
    if (PyObject_SetAttrString(module.get(), "InternalError", internal_error_type()) != 0) {
      return fetch_python_error();
    }
    return module;
  });
}

}  // namespace
}  // namespace zarvo::py::probe

// Python looks for `PyInit_` followed by the module name, and the name itself starts with an
// underscore, hence the two in a row. This stays outside the namespaces and forwards to `init`,
// which is not visible to other source files.
PyMODINIT_FUNC PyInit__binding_probe() { return zarvo::py::probe::init(); }
