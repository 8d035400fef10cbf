// The nested form's optional integers.
#include "template_parser/nested_form.hpp"

#include <fmt/format.h>

namespace zarvo::template_parser {

void append_nested_optional(std::string& out, const std::optional<uint64_t>& value) {
  if (value.has_value()) {
    out += fmt::format("Some({})", *value);
  } else {
    out += "None";
  }
}

}  // namespace zarvo::template_parser
