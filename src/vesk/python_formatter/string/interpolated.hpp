// f-string and t-string parts: literal pieces and replacement fields.
//
// A field with debug text (`{x = }`) is written exactly as it stands; its
// expression and spec are copied from the source and recorded, so that
// comments inside count as written. Any other field has its expression
// laid out by the expression rules, with the interpolated-string state set
// so that nested strings pick quotes that cannot end the enclosing one
// (marker 0 inside a field, 1 inside a nested field; 2 outside). Lines
// inside braces break only in a part whose fields already span lines in
// the source (layout Multiline); otherwise every field is written through
// a filter that drops soft line breaks, so it stays on one line. A field
// that starts with a brace display gets a blank after `{` (and before `}`)
// so that `{ {` never reads as an escaped brace.
//
// The fields of a joinable concatenation are written twice (joined and as
// parts); while such a pair is written, each field is formatted once per
// enclosing form and the result shared, so nested concatenations cost work
// linear in their depth.
#pragma once

#include <cstdint>

#include "python_ast/expression.hpp"
#include "python_formatter/context.hpp"

namespace vesk::python_formatter {

enum class InterpolatedStringLayout : uint8_t { Flat = 0, Multiline = 1 };

struct InterpolatedFieldContext {
  python_ast::AnyStringFlags flags;
  InterpolatedStringLayout layout = InterpolatedStringLayout::Flat;
};

// Multiline when a field's source (braces included) holds CR or LF.
InterpolatedStringLayout interpolated_string_layout(python_ast::NodeList<python_ast::InterpolatedStringElement> elements,
                                                    std::string_view source);

FormatResult format_fstring_part(BufferRef& f, const python_ast::FString& part);
FormatResult format_tstring_part(BufferRef& f, const python_ast::TString& part);

FormatResult format_interpolated_literal_element(BufferRef& f,
                                                 const python_ast::InterpolatedStringLiteralElement& element,
                                                 python_ast::AnyStringFlags flags);
FormatResult format_interpolated_element(BufferRef& f, const python_ast::InterpolatedElement& field,
                                         InterpolatedFieldContext field_context);

// The expression a field's text starts with; stops before a child in
// source parentheses.
const python_ast::PythonExpr& left_most_expression(const python_ast::PythonExpr& expr,
                                                   const PythonFormatContext& context);

// While alive, fields are formatted once per (field, flags, layout,
// marker) and shared.
class SharedFieldsScope {
 public:
  explicit SharedFieldsScope(BufferRef& f);
  SharedFieldsScope(const SharedFieldsScope&) = delete;
  SharedFieldsScope& operator=(const SharedFieldsScope&) = delete;
  ~SharedFieldsScope();

 private:
  PythonFormatContext* context_;
};

}  // namespace vesk::python_formatter
