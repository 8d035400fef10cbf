// Formatting one public message of a loaded catalog with typed arguments.
//
// The output is found through the manifest by the exact locale key and the
// output name ("msg" or "msg.attr"); the arguments are checked against the
// entry's interface (the whole set first, then each argument in name
// order: wire type, bidi controls, paragraph boundaries, value syntax) and
// passed to the selected bundle as Fluent text values. Any resolver error
// fails the call, even when text came out.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "i18n/artifact/i18n_error.hpp"
#include "i18n/artifact/loader.hpp"
#include "i18n/runtime/message_args.hpp"

namespace zarvo::i18n {

struct MessageResolution {
  std::string text;
  std::string_view requested_locale;  // the caller's text
  const ManifestEntry* entry = nullptr;
};

// The output name's manifest entry with what it selects, or
// I18N_OUTPUT_MISSING.
std::variant<const ResolvedOutput*, I18nError> find_output(const CompiledRuntime& runtime, std::string_view locale,
                                                           std::string_view message_id,
                                                           std::optional<std::string_view> attribute);

// The whole core: the output found, `args_json` read, then `format_entry`.
std::variant<MessageResolution, I18nError> format_compiled_message(const CompiledRuntime& runtime,
                                                                   std::string_view locale,
                                                                   std::string_view message_id,
                                                                   std::string_view args_json,
                                                                   std::optional<std::string_view> attribute);

// The core after the lookup and the reading: the argument set, each
// argument, the bundle, the message and its formatting. `output` is the one
// `find_output` gave for the same locale and output.
std::variant<MessageResolution, I18nError> format_entry(const CompiledRuntime& runtime, const ResolvedOutput& output,
                                                        std::string_view locale, std::string_view message_id,
                                                        std::optional<std::string_view> attribute,
                                                        WireArguments arguments);

// I18N_ARGUMENT_JSON "invalid message args: {}" for a reader failure.
I18nError argument_json_error(const support::JsonFailure& failure);
// The same code and prefix for arguments handed over as values rather than
// JSON text (a dict from Python): `detail` names the argument at fault
// where the reader's message gives a position.
I18nError argument_shape_error(std::string_view detail);

// The set form: {"a", "b"} (names quoted, in the given order), {} when empty.
std::string set_form(const std::vector<std::string_view>& names);

// Appends the resolution members after "text": "requested_locale" ...
// "used_fallback", each preceded by a comma.
void append_resolution_members(const MessageResolution& resolution, std::string& out);

// The compact JSON of `resolve_json`.
std::string resolution_json(const MessageResolution& resolution);

}  // namespace zarvo::i18n
