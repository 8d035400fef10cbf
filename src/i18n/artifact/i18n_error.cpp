/*
 * Builds the catalog side's error values and renders them as JSON text. An error starts in
 * make_i18n_error, where control characters in its message are escaped, and callers may then fill
 * in the optional position and path fields. diagnostic_json writes the whole value with a fixed
 * set of keys, while a reader failure is first turned into such an error by internal_json_error.
 * Quoting of names for messages is separate and yields plain text, not JSON.
 */
#include "i18n/artifact/i18n_error.hpp"

#include <fmt/format.h>

#include "support/control_escapes.hpp"
#include "support/quoted_text.hpp"
#include "support/text_excerpt.hpp"
#include "vesk/python_literal/grapheme_extend.hpp"
#include "vesk/python_literal/printable.hpp"

namespace zarvo::i18n {

namespace {

// An empty string is written as "" and an absent one as null, so a consumer can tell the two
// apart.
void append_optional_text(std::string& out, const std::optional<std::string>& value) {
  if (value) {
    support::append_json_string(out, *value);
  } else {
    out += "null";
  }
}

void append_optional_number(std::string& out, const std::optional<uint64_t>& value) {
  if (value) {
    out += std::to_string(*value);
  } else {
    out += "null";
  }
}

// Callback for append_quoted. The space returns before the tables are asked, so it is never
// escaped.
bool needs_unicode_escape(char32_t c) {
  if (c == U' ') return false;
  return !vesk::python_literal::is_printable_char(c) || vesk::python_literal::is_grapheme_extend(c);
}

}  // namespace

// Every message shows no control character of the caller's input (a name
// quoted in backticks, an origin written unquoted): they are escaped as the
// quoted form escapes them.
I18nError make_i18n_error(std::string_view code, std::string message) {
  I18nError error;
  error.code = code;
  // A message without control characters skips the rewrite and is moved on as it came.
  if (support::has_control(message)) message = support::controls_escaped(message, support::ControlsShown::InMessage);
  error.message = std::move(message);
  return error;
}

std::string diagnostic_json(const I18nError& error) {
  std::string out = "{\"code\":";
  support::append_json_string(out, error.code);
  out += ",\"message\":";
  support::append_json_string(out, error.message);
  out += ",\"path\":";
  // A path is the caller's text: its excerpt, long enough for any real one.
  if (error.path) {
    support::append_json_string(out, support::excerpt(*error.path, support::kMessageBounds));
  } else {
    out += "null";
  }
  out += ",\"start\":";
  append_optional_number(out, error.start);
  out += ",\"end\":";
  append_optional_number(out, error.end);
  out += ",\"line\":";
  append_optional_number(out, error.line);
  out += ",\"column\":";
  append_optional_number(out, error.column);
  out += ",\"message_id\":";
  append_optional_text(out, error.message_id);
  out += ",\"related\":[";
  for (size_t i = 0; i < error.related.size(); ++i) {
    const RelatedNote& note = error.related[i];
    if (i > 0) out += ',';
    out += "{\"message\":";
    support::append_json_string(out, note.message);
    out += ",\"path\":";
    support::append_json_string(out, support::excerpt(note.path, support::kMessageBounds));
    out += fmt::format(",\"start\":{},\"end\":{},\"line\":{},\"column\":{}}}", note.start, note.end, note.line,
                       note.column);
  }
  out += "]}";
  return out;
}

// The error's own code is dropped here; only its message survives.
std::string fallback_diagnostic_json(const I18nError& error) {
  std::string out = "{\"code\":\"I18N_INTERNAL_JSON\",\"message\":";
  support::append_json_string(out, error.message);
  out += '}';
  return out;
}

I18nError internal_json_error(support::JsonFailure failure) {
  std::string message = std::move(failure.description);
  if (failure.line > 0) message = fmt::format("{} at line {} column {}", message, failure.line, failure.column);
  return make_i18n_error("I18N_INTERNAL_JSON", std::move(message));
}

void append_quoted(std::string& out, std::string_view text) {
  support::append_quoted_excerpt(out, text, &needs_unicode_escape);
}

std::string quoted(std::string_view text) {
  std::string out;
  append_quoted(out, text);
  return out;
}

}  // namespace zarvo::i18n
