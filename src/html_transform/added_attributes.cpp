// Checking and writing the attribute names that the transforms add to tags.
//
// The check is one pass over each name's bytes. Control characters are
// recognised in UTF-8 form: C0 and DEL are single bytes, the C1 controls
// U+0080-U+009F are the two-byte sequences C2 80 to C2 9F.
#include "html_transform/added_attributes.hpp"

#include "html_transform/ascii.hpp"

namespace zarvo::html_transform {

std::optional<std::string> attribute_name_problem(std::string_view name) {
  if (name.empty()) {
    return std::string("it is empty");
  }
  for (std::size_t i = 0; i < name.size(); ++i) {
    const char c = name[i];
    const auto byte = static_cast<unsigned char>(c);
    if (is_blank(c)) {
      return std::string("it contains a blank");
    }
    switch (c) {
      case '"':
        return std::string("it contains a quotation mark");
      case '\'':
        return std::string("it contains an apostrophe");
      case '<':
        return std::string("it contains '<'");
      case '>':
        return std::string("it contains '>'");
      case '/':
        return std::string("it contains '/'");
      case '=':
        return std::string("it contains '='");
      default:
        break;
    }
    const bool c0_or_del = byte < 0x20 || byte == 0x7F;
    const bool c1 = byte == 0xC2 && i + 1 < name.size() &&
                    static_cast<unsigned char>(name[i + 1]) >= 0x80 &&
                    static_cast<unsigned char>(name[i + 1]) <= 0x9F;
    if (c0_or_del || c1) {
      return std::string("it contains a control character");
    }
  }
  return std::nullopt;
}

std::optional<ArgumentError> check_added_attribute_names(std::string_view argument,
                                                         std::span<const std::string_view> names) {
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (auto problem = attribute_name_problem(names[i])) {
      return ArgumentError{std::string(argument),
                           "item " + std::to_string(i) + " is not a valid attribute name: " + *problem};
    }
  }
  return std::nullopt;
}

std::optional<ArgumentError> check_attribute_name(std::string_view argument, std::string_view name) {
  if (auto problem = attribute_name_problem(name)) {
    return ArgumentError{std::string(argument), "not a valid attribute name: " + *problem};
  }
  return std::nullopt;
}

void append_added_attributes(std::string& out, std::span<const std::string_view> names) {
  for (std::string_view name : names) {
    out += ' ';
    out += name;
    out += "=\"\"";
  }
}

std::size_t added_attributes_size(std::span<const std::string_view> names) noexcept {
  std::size_t size = 0;
  for (std::string_view name : names) {
    size += name.size() + 4;
  }
  return size;
}

}  // namespace zarvo::html_transform
