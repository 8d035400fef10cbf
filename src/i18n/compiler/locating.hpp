// Locating errors in a catalog (path, span, line and column of the start,
// message id, related notes) and locating one Fluent expression inside the
// catalog text it was parsed from.
#pragma once

#include <optional>
#include <string_view>
#include <variant>

#include "i18n/artifact/i18n_error.hpp"
#include "i18n/compiler/compile_request.hpp"
#include "i18n/compiler/positions.hpp"
#include "i18n/fluent/syntax_tree.hpp"

namespace zarvo::i18n {

// The code of an internal error in the source map.
inline constexpr std::string_view kSourceMapCode = "I18N_INTERNAL_SOURCE_MAP";

// Sets path, start, end, and the line and column of `start`.
I18nError at_source_span(I18nError error, const CatalogSpec& catalog, uint64_t start, uint64_t end);
I18nError with_message_id(I18nError error, std::string_view id);
I18nError with_related_note(I18nError error, RelatedNote note);
// The note located at `span` of the catalog.
RelatedNote related_note_at(std::string message, const CatalogSpec& catalog, Span span);

// An error at the definition of `name`: its span in the definition index,
// else the first line that starts with `name`, blanks (space, tab) and "=",
// else [0, size of name); with message id `name`.
I18nError error_at_definition(std::string_view code, std::string message, const CatalogSpec& catalog,
                              std::string_view name);

// Spans of expressions as written (I18N_INTERNAL_SOURCE_MAP when the
// expression does not agree with the text). A call's end is scanned in
// authored text; a linked catalog's text is its diagnostic layout, which
// keeps no parentheses, so there a call ends one byte past its last
// argument as written (a closing quote included), or two bytes past the
// callee for an empty call.
using SpanResult = std::variant<Span, I18nError>;
SpanResult locate_operation(const fluent::InlineExpression& expression, std::string_view text);
SpanResult locate_expression(const fluent::Expression& expression, std::string_view text);
// The end of the last name or value written (no closing quote or call
// arguments); none for a select without variants.
std::optional<uint64_t> expression_end(const fluent::InlineExpression& expression);
// The offset after the call's closing parenthesis, the call starting at
// `from` (blanks, then "(").
std::variant<uint64_t, I18nError> scan_call_end(std::string_view text, uint64_t from);

// Where the search for a call's "(" from `from` (the callee's end) stops:
// at the first argument, which the "(" precedes, or at the end of `text`
// for a call whose arguments give no position. On a layout, which is all
// blanks and holds no "(", stopping at the end would make every call scan
// the rest of its catalog.
uint64_t call_parenthesis_search_end(std::string_view text, uint64_t from, const fluent::CallArguments& arguments);

}  // namespace zarvo::i18n
