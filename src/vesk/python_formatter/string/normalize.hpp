// The text between a part's quotes, rewritten for its new quote, and a
// part written as a node.
//
// `normalize_string_text` keeps the value the same under the new quote:
// the other quote loses an unneeded backslash, the new one gains one (not
// in triple-quoted strings, which never need it); CR LF and lone CR become
// LF; `\x`, `\u` and `\U` escapes get lower-case hex digits and `\N{…}`
// upper-case names (bytes keep `\N`, `\u` and `\U`: they are no escapes
// there); raw strings change only their line endings. An escape of any
// other shape passes on its backslash alone, and the character after it
// meets the rules again. With `escape_braces` (a plain part joined into an
// f- or t-string) braces are doubled, except inside a normalised `\N{…}`.
// The text is copied only from its first change; an unchanged text is
// written as a slice of the source.
//
// Prefixes are written in one spelling: `rf`, `Rf`, `f`, `rt`, `Rt`, `t`,
// `rb`, `Rb`, `b`, `r`, `R` or none: never `u`, and only `R` keeps its
// case.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "python_ast/expression.hpp"
#include "python_formatter/context.hpp"
#include "python_formatter/string/quotes.hpp"

namespace vesk::python_formatter {

// None: the text needs no change.
std::optional<std::string> normalize_string_text(std::string_view text, size_t start, AnyStringFlags flags,
                                                 bool escape_braces);

struct NormalizedStringPart {
  TextRange content;
  AnyStringFlags flags;
  std::optional<std::string> owned;  // none: the content as it stands
};

NormalizedStringPart normalize_string_literal_part(const PythonFormatContext& context, RequestedQuote requested,
                                                   StringPart part);

std::string_view normalized_prefix(AnyStringFlags flags);

// Prefix and opening quotes; closing quotes.
FormatResult write_string_opening(BufferRef& f, AnyStringFlags flags);
FormatResult write_string_closing(BufferRef& f, AnyStringFlags flags);

// Source text of `range`, or `owned` when the text changed.
FormatResult write_string_text(BufferRef& f, TextRange range, const std::optional<std::string>& owned);

FormatResult format_normalized_string(BufferRef& f, const NormalizedStringPart& part);

// One part as a node with its comments.
FormatResult format_string_literal_part(BufferRef& f, bool docstring, const python_ast::StringLiteral& part);
FormatResult format_bytes_literal_part(BufferRef& f, const python_ast::BytesLiteral& part);

// One piece of source text as it stands (newlines normalised), recorded
// for the end-of-run check; the tag holds the range's source length.
FormatResult format_verbatim_text(BufferRef& f, TextRange range);

}  // namespace vesk::python_formatter
