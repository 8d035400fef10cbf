// Compact JSON text as the catalog side writes it, byte for byte: a string
// escapes `"` and `\`, writes \b \t \n \f \r for those five bytes and
// \u00XX with lower-case hex for every other byte below 0x20, and copies
// every other byte (non-ASCII included) unchanged. Digests are taken over
// such text, so these bytes are binding.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace zarvo::support {

// Appends `text` as a JSON string, quotes included.
void append_json_string(std::string& out, std::string_view text);

// A failure of the JSON reader or writer: its description and, when known,
// the 1-based line and column where it happened (0 when unknown).
struct JsonFailure {
  std::string description;
  uint64_t line = 0;
  uint64_t column = 0;
};

}  // namespace zarvo::support
