// I18nError: the one error value of the catalog side, its JSON rendering
// (`diagnostic_json`), the error made from a JSON reader or writer failure,
// and the quoted form of values in catalog messages.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "support/json_text.hpp"

namespace zarvo::i18n {

struct RelatedNote {
  std::string message;
  std::string path;
  uint64_t start = 0;
  uint64_t end = 0;
  uint64_t line = 0;
  uint64_t column = 0;
};

struct I18nError {
  std::string_view code;  // one of the program's fixed codes, "I18N_..."
  std::string message;
  std::optional<std::string> path;
  std::optional<uint64_t> start;
  std::optional<uint64_t> end;
  std::optional<uint64_t> line;
  std::optional<uint64_t> column;
  std::optional<std::string> message_id;
  std::vector<RelatedNote> related;
};

// An error with a code and a message only.
I18nError make_i18n_error(std::string_view code, std::string message);

// One compact JSON object with the keys code, message, path, start, end,
// line, column, message_id, related in that order; absent values are null.
std::string diagnostic_json(const I18nError& error);

// The fallback text of `diagnostic_json` should the writer fail:
// {"code":"I18N_INTERNAL_JSON","message":<the message as a JSON string>}.
std::string fallback_diagnostic_json(const I18nError& error);

// I18N_INTERNAL_JSON with the failure's description, and " at line {}
// column {}" when the failure has a line above 0.
I18nError internal_json_error(support::JsonFailure failure);

// The quoted form: between double quotes; `"` and `\` get a backslash; tab,
// CR, LF and NUL are \t \r \n \0; any other character that is not printable
// (Unicode 17.0: control, format, separators but the space, surrogates,
// private use, unassigned) or is Grapheme_Extend is \u{hex}.
void append_quoted(std::string& out, std::string_view text);
std::string quoted(std::string_view text);

}  // namespace zarvo::i18n
