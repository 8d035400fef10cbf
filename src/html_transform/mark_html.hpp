// mark_html: splice attributes onto root-level tags and split the HTML around
// child placeholder elements, in one forward scan.
//
// Example: marking `<div><template c-render-id='c2'></template></div>` with
// the root attribute `data-cid-c1` and the placeholder attribute
// `c-render-id` gives the segments `<div data-cid-c1="">` and `</div>` and
// one placeholder: id `c2`, its element text unchanged (it stands at depth 1,
// so nothing is added to it).
//
// The marked HTML is built in one buffer, `MarkResult::text`; the segments
// and the placeholders' element texts are consecutive spans of it, in order:
// segment 0, placeholder 0, segment 1, ..., the last segment. There is
// always exactly one more segment than placeholders.
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "html_transform/added_attributes.hpp"
#include "html_transform/result.hpp"

namespace zarvo::html_transform {

// A half-open byte range of `MarkResult::text`.
struct TextSpan {
  std::size_t offset = 0;
  std::size_t length = 0;
  friend bool operator==(const TextSpan&, const TextSpan&) = default;
};

struct Placeholder {
  std::string id;  // the placeholder attribute's first value, decoded as a browser decodes it
  TextSpan html;   // the element from its start tag through its end tag, spliced at depth 0
  // The names spliced into it: at depth 0 each name of `root_attributes`
  // once, less those the element already carries; otherwise none.
  std::vector<std::string> added_attributes;
};

struct MarkResult {
  std::string text;                       // the whole marked HTML
  std::vector<TextSpan> segments;         // placeholders.size() + 1 spans of `text`
  std::vector<Placeholder> placeholders;  // in document order

  std::string_view segment(std::size_t i) const { return view(segments.at(i)); }
  std::string_view placeholder_html(std::size_t i) const { return view(placeholders.at(i).html); }
  std::string_view view(TextSpan span) const { return std::string_view(text).substr(span.offset, span.length); }
};

// Marks `html`. Each start tag at depth 0 receives ` name=""` for every name
// of `root_attributes` that it does not carry yet (each name once, ASCII
// case-insensitively), directly after its name or last attribute; each
// `<template>` element that carries `placeholder_attr` (ASCII
// case-insensitive) and holds nothing but blanks becomes a placeholder.
// Never fails for markup; fails only when a name of `root_attributes` is not
// a valid attribute name (see `check_added_attribute_names`).
Result<MarkResult, ArgumentError> mark_html(std::string_view html, std::span<const std::string_view> root_attributes,
                                            std::string_view placeholder_attr);

}  // namespace zarvo::html_transform
