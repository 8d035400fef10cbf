// Readings of a start tag that the walk and the suppression pass share:
// the template inside an attribute value, and the language of a script or
// style body.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "template_formatter/source/format_plan.hpp"
#include "template_parser/template_tree.hpp"

namespace zarvo::template_formatter {

struct UnwrappedFragment {
  std::string_view inner;
  // Where `inner` starts in the given text.
  uint64_t offset = 0;
  bool wrapped = false;
};

// The text between "<>" and "</>", or the text itself when it is not so
// wrapped. The wrapper is found as the parser finds it (after trimming
// Unicode White_Space, vertical tab and no-break spaces included), so the
// nested text is always the one the parser read.
UnwrappedFragment unwrap_fragment(std::string_view text);

// The context and language of a script or style body; absent for other
// elements.
std::optional<std::pair<EmbeddedContext, EmbeddedLanguage>> embedded_language_of(
    const std::vector<template_parser::HtmlAttr>& attributes, std::string_view name);

}  // namespace zarvo::template_formatter
