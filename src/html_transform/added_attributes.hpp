// Checking and writing the attribute names that the transforms add to tags.
//
// Both engines add each caller-given name as ` name=""`. A name is written
// into markup verbatim, so a name holding a blank, a quote or a tag delimiter
// would inject markup (`x onload=alert(1) y`). The names are therefore
// checked once per call, before any markup is read, and the first bad one is
// reported as an ArgumentError whose message the binding raises as
// ValueError.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace zarvo::html_transform {

// A refused argument. `message()` is the complete text for Python's
// ValueError: "argument 'root_attributes': item 1 is not a valid attribute
// name: it contains a blank".
struct ArgumentError {
  std::string argument;  // the Python parameter name
  std::string reason;    // what is wrong with it

  std::string message() const { return "argument '" + argument + "': " + reason; }
  friend bool operator==(const ArgumentError&, const ArgumentError&) = default;
};

// Why `name` cannot be added as an attribute name, or nullopt when it can.
// Refused: the empty name, and names holding a blank (TAB, LF, FF, CR,
// SPACE), a quotation mark, an apostrophe, "<", ">", "/", "=", or a control
// character (U+0000-U+001F, U+007F-U+009F).
std::optional<std::string> attribute_name_problem(std::string_view name);

// Checks every name of `names`, in order; the first refused one gives the
// error, naming `argument` and the item's index.
std::optional<ArgumentError> check_added_attribute_names(std::string_view argument,
                                                         std::span<const std::string_view> names);

// Checks one attribute name given on its own (the name a placeholder or a
// tracked value is found by): refused as the names to add are, since it
// could never match an attribute.
// "argument 'placeholder_attr': not a valid attribute name: it is empty".
std::optional<ArgumentError> check_attribute_name(std::string_view argument, std::string_view name);

// Appends ` name=""` for each name, in order.
void append_added_attributes(std::string& out, std::span<const std::string_view> names);

// The length `append_added_attributes` would append.
std::size_t added_attributes_size(std::span<const std::string_view> names) noexcept;

}  // namespace zarvo::html_transform
