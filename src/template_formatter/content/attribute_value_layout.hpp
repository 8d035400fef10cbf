// What the placement of a Python-valued attribute's value
// (value_placement.cpp) reads of its layouts (attribute_values.cpp): the
// layout within a width, the quoting test, and the re-indentation of its
// lines.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "template_formatter/content/content_cache.hpp"
#include "template_formatter/content/python_expression.hpp"
#include "template_formatter/format_error.hpp"
#include "template_parser/template_tree.hpp"

namespace zarvo::template_formatter {

// Whether the attribute's quoting can hold `value`.
bool quoting_holds(std::string_view value, const std::optional<char32_t>& quote);

// Every line after the first at `lines_at` more columns, except the lines
// that start inside a string literal (offsets in `value`, whose lines end
// in "\n"); their indentation begins with `lead` (`append_indentation`).
std::string reindent_lines(const TextWithStringLines& value, uint64_t lines_at, std::string_view newline,
                           std::string_view lead = {});

// A `c-for` clause (on any tag, or `each` of `<c-for>`); a `<c-fill>` data
// binding.
bool is_loop_clause(const template_parser::HtmlStartTag& tag, const template_parser::HtmlAttr& attr);
bool is_data_binding(const template_parser::HtmlStartTag& tag, const template_parser::HtmlAttr& attr);

// The layout of a Python-valued attribute's value within `budget`
// characters; null where it stays as written. A data binding's layout is
// made in `binding`, the others are the cache's.
FormatResult<const TextWithStringLines*> value_layout_within(const template_parser::HtmlStartTag& tag,
                                                             const template_parser::HtmlAttr& attr,
                                                             std::string_view inner, uint64_t budget,
                                                             std::string_view newline, ContentCache& content,
                                                             TextWithStringLines& binding);

// The columns left on a line after `used`.
uint64_t budget_after(uint64_t used);

}  // namespace zarvo::template_formatter
