// CompiledCatalog: messages with typed arguments, and rich messages with
// Slots.
#include <optional>

#include "i18n/runtime/message_format.hpp"
#include "i18n/runtime/random_source.hpp"
#include "i18n/runtime/rich_message.hpp"
#include "zarvo_core_py/compiled_catalog_methods.hpp"
#include "zarvo_core_py/function_call.hpp"
#include "zarvo_core_py/i18n_error_binding.hpp"
#include "zarvo_core_py/message_argument_map.hpp"
#include "zarvo_core_py/module_support.hpp"

namespace zarvo::py {

// Looks up a message in the loaded catalog, formats it with the caller's arguments and returns
// plain text or JSON, or raises the core's error. Arguments come either as JSON text, which goes
// to the core unread, or as a Python mapping, which is read here between finding the message and
// formatting it. The plain and JSON forms share one path and differ only in how they write the
// resolution. Rich messages take their own core call, which also needs slot names, a random source
// and the instance's marker windows.
PyResult<std::optional<std::string_view>> optional_text(std::string_view name, PyObject* object) {
  if (object == nullptr || object == Py_None) return std::optional<std::string_view>();
  ZARVO_ASSIGN_OR_RETURN(std::string_view text, convert_argument(name, object, borrow_text_argument));
  return std::optional<std::string_view>(text);
}

namespace {

constexpr std::string_view kFormatParameters[] = {"locale", "message_id", "args_json", "attribute"};
constexpr FunctionDescription kFormat{"format()", kFormatParameters, 2};
constexpr FunctionDescription kResolve{"resolve_json()", kFormatParameters, 2};
constexpr std::string_view kFormatMapParameters[] = {"locale", "message_id", "args", "attribute"};
constexpr FunctionDescription kFormatMap{"format_map()", kFormatMapParameters, 3};
constexpr std::string_view kRichParameters[] = {"locale", "message_id", "args_json", "slot_names_json", "attribute"};
constexpr FunctionDescription kResolveRich{"resolve_rich_json()", kRichParameters, 4};

// The converted arguments that `format` and `resolve_json` share. The views borrow from the Python
// strings, so this must not be kept past the call.
struct MessageCall {
  std::string_view locale;
  std::string_view message_id;
  std::string_view args_json;
  std::optional<std::string_view> attribute;
};

// Slots follow the order of `kFormatParameters`. An omitted args_json becomes the empty object
// "{}", so a message without arguments needs none; None is not treated as omitted there, although
// it is for attribute.
PyResult<MessageCall> message_call(CallSlots slots) {
  MessageCall call;
  ZARVO_ASSIGN_OR_RETURN(call.locale, convert_argument("locale", slots[0], borrow_text_argument));
  ZARVO_ASSIGN_OR_RETURN(call.message_id, convert_argument("message_id", slots[1], borrow_text_argument));
  call.args_json = "{}";
  if (slots[2] != nullptr) {
    ZARVO_ASSIGN_OR_RETURN(call.args_json, convert_argument("args_json", slots[2], borrow_text_argument));
  }
  ZARVO_ASSIGN_OR_RETURN(call.attribute, optional_text("attribute", slots[3]));
  return call;
}

// Formats the message and hands the resolution to `write`, which builds the Python result. `write`
// runs only on success, so it need not handle an error, and it must finish with the resolution
// before returning, as that is local to this call.
template <class Write>
PyResult<PyRef> resolve(PyObject* self, CallSlots slots, Write write) {
  ZARVO_ASSIGN_OR_RETURN(MessageCall call, message_call(slots));
  auto resolved =
      i18n::format_compiled_message(catalog_runtime(self), call.locale, call.message_id, call.args_json, call.attribute);
  if (auto* error = std::get_if<i18n::I18nError>(&resolved)) return raise_i18n_compile_error(std::move(*error));
  return write(std::get<i18n::MessageResolution>(resolved));
}

}  // namespace

PyObject* catalog_format(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return call_with_arguments<4>(kFormat, args, nargs, kwnames, [&](CallSlots slots) -> PyResult<PyRef> {
    return resolve(self, slots, [](const i18n::MessageResolution& resolution) { return new_text(resolution.text); });
  });
}

PyObject* catalog_resolve_json(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return call_with_arguments<4>(kResolve, args, nargs, kwnames, [&](CallSlots slots) -> PyResult<PyRef> {
    return resolve(self, slots, [](const i18n::MessageResolution& resolution) {
      return new_text(i18n::resolution_json(resolution));
    });
  });
}

PyObject* catalog_format_map(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return call_with_arguments<4>(kFormatMap, args, nargs, kwnames, [&](CallSlots slots) -> PyResult<PyRef> {
    ZARVO_ASSIGN_OR_RETURN(std::string_view locale, convert_argument("locale", slots[0], borrow_text_argument));
    ZARVO_ASSIGN_OR_RETURN(std::string_view message_id, convert_argument("message_id", slots[1], borrow_text_argument));
    // The check can itself fail with a Python exception, which is passed on as it is. A plain "no"
    // becomes a TypeError that names `args`.
    ZARVO_ASSIGN_OR_RETURN(bool mapping, is_mapping(slots[2]));
    if (!mapping) return prefix_argument_error("args", cast_error(slots[2], "Mapping"));
    ZARVO_ASSIGN_OR_RETURN(std::optional<std::string_view> attribute, optional_text("attribute", slots[3]));
    // The steps and their order are those of `format`: the output first,
    // then the arguments read, then checked and formatted.
    const i18n::CompiledRuntime& runtime = catalog_runtime(self);
    // Looking up the output before reading the mapping means that an unknown message is reported
    // even when the arguments are bad too.
    auto found = i18n::find_output(runtime, locale, message_id, attribute);
    if (auto* error = std::get_if<i18n::I18nError>(&found)) return raise_i18n_compile_error(std::move(*error));
    // Reading can fail in two ways: a Python exception returns from this line, while an I18nError
    // inside the result is raised by the next one.
    ZARVO_ASSIGN_OR_RETURN(auto read, read_argument_map(slots[2]));
    if (auto* error = std::get_if<i18n::I18nError>(&read)) return raise_i18n_compile_error(std::move(*error));
    // The arguments are moved out of `read`, so it must not be used after this call.
    auto resolved = i18n::format_entry(runtime, *std::get<const i18n::ResolvedOutput*>(found), locale, message_id,
                                       attribute, std::get<i18n::WireArguments>(std::move(read)));
    if (auto* error = std::get_if<i18n::I18nError>(&resolved)) return raise_i18n_compile_error(std::move(*error));
    return new_text(std::get<i18n::MessageResolution>(resolved).text);
  });
}

// Unlike in `format`, args_json has no default here: its slot is converted without a test for an
// omitted argument. The random source is made anew for each call, while the marker windows belong
// to the instance and are shared between calls.
PyObject* catalog_resolve_rich_json(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return call_with_arguments<5>(kResolveRich, args, nargs, kwnames, [&](CallSlots slots) -> PyResult<PyRef> {
    ZARVO_ASSIGN_OR_RETURN(std::string_view locale, convert_argument("locale", slots[0], borrow_text_argument));
    ZARVO_ASSIGN_OR_RETURN(std::string_view message_id, convert_argument("message_id", slots[1], borrow_text_argument));
    ZARVO_ASSIGN_OR_RETURN(std::string_view args_json, convert_argument("args_json", slots[2], borrow_text_argument));
    ZARVO_ASSIGN_OR_RETURN(std::string_view slot_names_json,
                           convert_argument("slot_names_json", slots[3], borrow_text_argument));
    ZARVO_ASSIGN_OR_RETURN(std::optional<std::string_view> attribute, optional_text("attribute", slots[4]));
    i18n::SystemRandom random;
    return text_or_raise(i18n::resolve_rich_json(catalog_runtime(self), catalog_marker_windows(self), random, locale,
                                                 message_id, args_json, slot_names_json, attribute));
  });
}

}  // namespace zarvo::py
