/*
 * Turns a locale, an output name and typed arguments into message text, or into the first
 * I18nError met on the way. `format_compiled_message` looks up the output, reads the JSON
 * arguments and hands both to `format_entry`, which the rich path calls directly with its own
 * argument list. The interface and the arguments are walked in step, so a caller must pass
 * arguments sorted by name. A result borrows the caller's locale text and the runtime's manifest
 * entry, and the JSON writers at the end read through those borrows.
 */
#include "i18n/runtime/message_format.hpp"

#include <fmt/format.h>

#include "i18n/artifact/shared_checks.hpp"
#include "i18n/runtime/wire_values.hpp"
#include "support/text_excerpt.hpp"

namespace zarvo::i18n {

namespace {

// The per-argument checks, in order; the first failure.
std::optional<I18nError> check_argument(std::string_view name, std::string_view source_type,
                                        const WireArgument& argument) {
  // The answer has three forms: no value means the source type cannot be passed at all, an empty
  // string means the sender picks among the safe scalar types, and anything else must match
  // exactly.
  const auto required = required_wire_type(source_type);
  if (!required) {
    return make_i18n_error("I18N_ARGUMENT_TYPE_UNSUPPORTED",
                           fmt::format("unsupported source type {} for ${}", quoted(source_type), name));
  }
  if (required->empty()) {
    if (!is_safe_scalar_wire_type(argument.type)) {
      return make_i18n_error("I18N_ARGUMENT_TAG", fmt::format("${} expects a safe scalar wire type, got {}", name,
                                                              quoted(argument.type)));
    }
  } else if (argument.type != *required) {
    return make_i18n_error("I18N_ARGUMENT_TAG", fmt::format("${} expects wire type {}, got {}", name,
                                                            quoted(*required), quoted(argument.type)));
  }
  // The order of the value checks decides the error code: a value with both a bidi control and bad
  // syntax reports I18N_ARGUMENT_BIDI. The messages name the argument but do not repeat its value.
  if (contains_explicit_bidi_control(argument.value)) {
    return make_i18n_error("I18N_ARGUMENT_BIDI", fmt::format("${} contains a prohibited bidi-control character", name));
  }
  if (contains_paragraph_boundary(argument.value)) {
    return make_i18n_error("I18N_ARGUMENT_PARAGRAPH", fmt::format("${} contains a paragraph boundary", name));
  }
  // The syntax is judged by the wire type that was sent, since an empty `required` leaves the
  // choice to the sender; the message names the declared source type instead.
  if (!wire_value_accepted(argument.type, argument.value)) {
    return make_i18n_error("I18N_ARGUMENT_VALUE", fmt::format("${} has an invalid {} wire value", name, source_type));
  }
  return std::nullopt;
}

}  // namespace

I18nError argument_json_error(const support::JsonFailure& failure) {
  return make_i18n_error("I18N_ARGUMENT_JSON", "invalid message args: " + internal_json_error(failure).message);
}

I18nError argument_shape_error(std::string_view detail) {
  return make_i18n_error("I18N_ARGUMENT_JSON", fmt::format("invalid message args: {}", detail));
}

// Each name by its excerpt, and the set by the excerpt a message keeps of
// it, however many names a caller sends.
std::string set_form(const std::vector<std::string_view>& names) {
  std::string out = "{";
  for (size_t i = 0; i < names.size(); ++i) {
    if (i > 0) out += ", ";
    append_quoted(out, names[i]);
  }
  out += '}';
  return support::excerpt(out, support::kMessageBounds);
}

std::variant<const ResolvedOutput*, I18nError> find_output(const CompiledRuntime& runtime, std::string_view locale,
                                                           std::string_view message_id,
                                                           std::optional<std::string_view> attribute) {
  // Declared outside the `if` because `output` may view it until the function returns. For "save"
  // and "title" it reserves 4 + 1 + 5 = 10 bytes and holds "save.title". An attribute that is
  // present but empty still adds the dot, giving "save.".
  std::string joined;
  std::string_view output = message_id;
  if (attribute) {
    joined.reserve(message_id.size() + 1 + attribute->size());
    joined.append(message_id).append(".").append(*attribute);
    output = joined;
  }
  const auto outputs = runtime.outputs.find(locale);
  if (outputs != runtime.outputs.end()) {
    const auto found = outputs->second.find(output);
    // The pointer leads into the runtime's own map, so the runtime must outlive its use.
    if (found != outputs->second.end()) return &found->second;
    return make_i18n_error("I18N_OUTPUT_MISSING",
                           fmt::format("no compiled output {} for {}", quoted(output), quoted(locale)));
  }
  // A locale that is not compiled (a browser's "en-US" where "en" is): the
  // message names the ones that are, so the caller sees what to pick.
  return make_i18n_error("I18N_OUTPUT_MISSING", fmt::format("no compiled output {} for {} (active locales: {})",
                                                            quoted(output), quoted(locale),
                                                            active_locales_text(runtime)));
}

std::variant<MessageResolution, I18nError> format_compiled_message(const CompiledRuntime& runtime,
                                                                   std::string_view locale,
                                                                   std::string_view message_id,
                                                                   std::string_view args_json,
                                                                   std::optional<std::string_view> attribute) {
  // The lookup comes before reading the arguments.
  auto found = find_output(runtime, locale, message_id, attribute);
  // An unknown output is therefore reported even when `args_json` is malformed too.
  if (auto* error = std::get_if<I18nError>(&found)) return std::move(*error);
  auto arguments = read_message_args(args_json);
  if (auto* failure = std::get_if<support::JsonFailure>(&arguments)) return argument_json_error(*failure);
  return format_entry(runtime, *std::get<const ResolvedOutput*>(found), locale, message_id, attribute,
                      std::get<WireArguments>(std::move(arguments)));
}

// Takes the arguments by value because their names and values are moved into the Fluent arguments.
// They must be sorted by name with no repeats; an unsorted list would be rejected as a wrong set.
std::variant<MessageResolution, I18nError> format_entry(const CompiledRuntime&, const ResolvedOutput& output,
                                                        std::string_view locale, std::string_view message_id,
                                                        std::optional<std::string_view> attribute,
                                                        WireArguments arguments) {
  const ManifestEntry& entry = *output.entry;

  // The set of names first: both lists are in byte order.
  bool same_names = entry.interface.size() == arguments.size();
  // Equal sizes keep `arguments[i++]` in range. With {a, c} declared and {b, c} given, the first
  // pair already differs and the walk stops.
  if (same_names) {
    size_t i = 0;
    for (const auto& [name, metadata] : entry.interface) {
      if (name != arguments[i++].name) {
        same_names = false;
        break;
      }
    }
  }
  if (!same_names) {
    std::vector<std::string_view> declared;
    std::vector<std::string_view> given;
    for (const auto& [name, metadata] : entry.interface) declared.push_back(name);
    for (const auto& argument : arguments) given.push_back(argument.name);
    std::string output_name(message_id);
    if (attribute) output_name.append(".").append(*attribute);
    return make_i18n_error("I18N_ARGUMENT_SET", fmt::format("message {} expected args {}, got {}", quoted(output_name),
                                                            set_form(declared), set_form(given)));
  }

  fluent::FluentArgs fluent_arguments;
  fluent_arguments.reserve(arguments.size());
  size_t i = 0;
  for (const auto& [name, metadata] : entry.interface) {
    // The set check above proved that position i holds the argument called `name`, so no search is
    // needed. The check must run before the moves below, which empty the argument.
    WireArgument& argument = arguments[i++];
    if (auto error = check_argument(name, metadata.type_name, argument)) return std::move(*error);
    fluent_arguments.set(std::move(argument.name), fluent::FluentValue::of_text(std::move(argument.value)));
  }

  // The state of the artifact is examined after the arguments, so a caller's wrong argument is
  // reported ahead of a broken manifest link.
  if (output.bundle == nullptr) {
    return make_i18n_error("I18N_ARTIFACT_BUNDLE", "manifest points to a missing bundle");
  }
  const auto& message = output.message;
  if (!message || message->is_term) {
    return make_i18n_error("I18N_ARTIFACT_MESSAGE", "manifest points to a missing message");
  }
  // A Fluent message may consist of attributes alone, in which case there is no value pattern to
  // format.
  if (message->value == nullptr) {
    return make_i18n_error("I18N_ARTIFACT_VALUE", "linked internal message has no value");
  }
  fluent::FormatResult formatted = output.bundle->format_pattern(*message->value, fluent_arguments);
  // Fluent carries on after a resolver error and still yields text, so the error list has to be
  // tested, not the text.
  if (!formatted.errors.empty()) {
    return make_i18n_error("I18N_FORMAT", "message format failed: " +
                                              fluent::error_list_text(formatted.errors, fluent::resolver_error_text));
  }
  // `locale` and `entry` are borrowed here: the caller's locale text and the runtime must both
  // outlive the resolution.
  return MessageResolution{std::move(formatted.text), locale, &entry};
}

void append_resolution_members(const MessageResolution& resolution, std::string& out) {
  const ManifestEntry& entry = *resolution.entry;
  // The keys carry their comma, quotes and colon, so the loop copies them as they are and escapes
  // just the values. The leading comma means that a member must already be written before this
  // call.
  const std::pair<std::string_view, std::string_view> members[] = {
      {",\"requested_locale\":", resolution.requested_locale},
      {",\"selected_locale\":", entry.bundle_locale},
      {",\"owner\":", entry.owner},
      {",\"owner_source_locale\":", entry.owner_source_locale},
      {",\"selected_layer\":", entry.selected_layer},
      {",\"selected_path\":", entry.selected_path},
  };
  for (const auto& [key, value] : members) {
    out += key;
    support::append_json_string(out, value);
  }
  out += ",\"used_fallback\":";
  // An exact byte comparison: "de" requested and served by an "en" bundle gives true, and so would
  // a mere difference in letter case.
  out += entry.bundle_locale != resolution.requested_locale ? "true" : "false";
}

std::string resolution_json(const MessageResolution& resolution) {
  std::string out = "{\"text\":";
  support::append_json_string(out, resolution.text);
  append_resolution_members(resolution, out);
  out += '}';
  return out;
}

}  // namespace zarvo::i18n
