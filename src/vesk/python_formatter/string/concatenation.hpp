// String-like expressions: one part, or an implicit concatenation written
// joined into one literal or as its parts.
//
// Outside brackets a concatenation that can be joined is joined, whatever
// the width. Inside brackets it is written twice, joined for the flat
// group and as its parts (one per line) for the broken one. A
// concatenation is never joined when a part spans lines, is raw or
// triple-quoted, carries comments of its own, or must keep a quote the
// others cannot share; nor when a part ends in a short octal escape that
// the next part's first digit would extend (`"\1" "1"` is not `"\11"`).
// A concatenation that cannot be joined keeps the line breaks its author
// put between parts.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "python_ast/expression.hpp"
#include "python_formatter/context.hpp"

namespace vesk::python_formatter {

struct JoinedString {
  const python_ast::PythonExpr* expr = nullptr;
  python_ast::AnyStringFlags flags;
  bool docstring = false;
};

enum class ImplicitPartsLayout : uint8_t { Joinable = 0, Separate = 1 };

std::optional<JoinedString> joined_string(const python_ast::PythonExpr& expr, const PythonFormatContext& context,
                                          bool docstring = false);

FormatResult format_joined_string(BufferRef& f, const JoinedString& joined);

// Inside an enclosing group: joined when it fits, else the parts.
FormatResult format_implicit_concatenated_string_expanded(BufferRef& f, const python_ast::PythonExpr& expr);

FormatResult format_implicit_string_parts(BufferRef& f, const python_ast::PythonExpr& expr,
                                          ImplicitPartsLayout layout);

// The layout of a string, bytes, f-string or t-string expression (without
// the node's own leading and trailing comments).
FormatResult format_string_like(BufferRef& f, const python_ast::PythonExpr& expr, bool docstring);

// Whether a text written before closing quotes needs a blank so that the
// quotes are not escaped or merged with the text's last quote.
bool needs_space_before_closing_quotes(python_ast::AnyStringFlags flags, std::string_view text);

// Whether `text` ends in an octal escape of one or two digits, which a
// following digit 0-7 would extend.
bool ends_in_short_octal_escape(std::string_view text);

// Trailing white space removed, and with it any line continuation (a
// backslash before a removed line break) and the white space before it.
std::string_view trim_end_with_continuations(std::string_view text);

}  // namespace vesk::python_formatter
