// transform_html: add attributes to start tags by reading the HTML as events.
//
// Example: transforming `<div data-id='123'><p>Hello</p></div>` with the
// root attribute `data-root-id`, the all-attribute `data-v-123` and the
// tracked attribute `data-id` gives
// `<div data-id='123' data-root-id="" data-v-123=""><p data-v-123="">Hello</p></div>`
// and the tracked map {"123": ["data-root-id", "data-v-123"]}.
//
// Every element that opens at depth 0 receives ` name=""` for each name of
// `root_attributes`, then every element receives one for each name of
// `all_attributes`; each name once (ASCII case-insensitively), and none
// that the tag already carries. They are appended at the end of the tag's
// content, before ">" or "/>". The output is the input's bytes with only
// these normalisations: a byte order mark at the start is dropped; void
// start tags are written self-closing ("/>", after a blank when the content
// ends in an unquoted value); an empty unquoted value followed by added
// attributes or "/>" is written ""; void end tags are dropped, but "</br>",
// which browsers read as a line break, is written as a `<br/>` with what a
// `<br>` there would receive, and one whose dropping would let the text
// around it meet as markup or a character reference stays; a "</p>" with
// no paragraph open to a browser is written as the paragraph it makes of
// it, "<p" + what a `<p>` there receives + "></p>"; an end tag is written
// as "</" name ">"
// (blanks, or anything else, between its name and ">" are dropped); a
// DOCTYPE is written "<!DOCTYPE " + content + ">" (the keyword in upper case
// followed by one blank).
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "html_transform/added_attributes.hpp"
#include "html_transform/html_reader.hpp"
#include "html_transform/result.hpp"

namespace zarvo::html_transform {

// One entry of the tracked map: a tracked attribute's value and the names
// added to the tag that carried it.
using TrackedEntry = std::pair<std::string, std::vector<std::string>>;

struct TransformOutput {
  std::string html;
  // In the order each value was first seen; a value seen again replaces its
  // list but keeps its place (as inserting into a Python dict does).
  std::vector<TrackedEntry> tracked;
};

// Either a refused argument or a markup error of the reader. In both cases
// `message()` is the text of the ValueError the binding raises.
struct TransformError {
  std::variant<ArgumentError, ReaderError> detail;

  std::string message() const {
    if (const auto* argument = std::get_if<ArgumentError>(&detail)) {
      return argument->message();
    }
    return std::get<ReaderError>(detail).message;
  }
  bool is_argument_error() const noexcept { return std::holds_alternative<ArgumentError>(detail); }
};

struct TransformOptions {
  bool check_end_names = false;
  // The tracked attribute: when set, a tag whose attributes (added ones
  // included) carry it records its value, as a browser reads it, and the
  // names added to the tag. Names compare ASCII case-insensitively and the
  // first of two attributes with one name gives the value.
  std::optional<std::string_view> tracked_attribute;
};

Result<TransformOutput, TransformError> transform_html(std::string_view html,
                                                       std::span<const std::string_view> root_attributes,
                                                       std::span<const std::string_view> all_attributes,
                                                       const TransformOptions& options = {});

}  // namespace zarvo::html_transform
