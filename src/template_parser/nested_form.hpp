// The nested form's optional integers, used inside the reprs of the template
// classes: `Some(N)` or `None`. Texts and characters take the quoted form of
// support/quoted_text.hpp.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace zarvo::template_parser {

void append_nested_optional(std::string& out, const std::optional<uint64_t>& value);

}  // namespace zarvo::template_parser
