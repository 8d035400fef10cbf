// The editor analysis of one catalog text: the catalog checks of a compile,
// the `@param` checks of every message (in id order), then where every
// message, message attribute and term is defined and where the catalog
// refers to messages and terms, as one compact JSON text.
#pragma once

#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "i18n/artifact/i18n_error.hpp"

namespace zarvo::i18n {

struct EditorToken {
  std::string_view kind;  // "message", "attribute" or "term"
  std::string token;
  uint64_t start = 0;
  uint64_t end = 0;
};

// Appends `"key":[{"kind":…,"token":…,"start":…,"end":…},…]`.
void write_editor_tokens(std::string& out, std::string_view key, const std::vector<EditorToken>& tokens);

// {"schema_version":1,"definitions":[…],"references":[…]} or the first error.
std::variant<std::string, I18nError> analyze_source(std::string path, std::string source);

}  // namespace zarvo::i18n
