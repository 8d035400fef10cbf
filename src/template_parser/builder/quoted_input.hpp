// A caller's text as a message quotes it: a name, a value or an expression
// of any length goes in as its excerpt (`support/text_excerpt.hpp`: past 200
// characters its first 160 and last 40 around "…"), so that every message
// stays bounded and its own words after the quote are never cut off.
// Written `fmt::format("... '{}' ...", quoted(name))`.
#pragma once

#include <string_view>

#include <fmt/format.h>

#include "support/text_excerpt.hpp"

namespace zarvo::template_parser {

struct QuotedInput {
  std::string_view text;
};

inline QuotedInput quoted(std::string_view text) { return QuotedInput{text}; }

}  // namespace zarvo::template_parser

template <>
struct fmt::formatter<zarvo::template_parser::QuotedInput> : fmt::formatter<std::string_view> {
  auto format(const zarvo::template_parser::QuotedInput& input, fmt::format_context& context) const {
    const zarvo::support::TextExcerpt cut = zarvo::support::excerpt_of(input.text);
    auto out = context.out();
    out = std::copy(cut.head.begin(), cut.head.end(), out);
    if (cut.cut) {
      out = std::copy(zarvo::support::kExcerptMark.begin(), zarvo::support::kExcerptMark.end(), out);
      out = std::copy(cut.tail.begin(), cut.tail.end(), out);
    }
    return out;
  }
};
