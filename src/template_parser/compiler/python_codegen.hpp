// Python source from the compiler's value tree, and `generate_code` of the
// five expression languages.
//
// Rendering appends every value to one output buffer in one depth-first
// pass with its own stack (a tree of any depth renders without recursion,
// and no piece is copied once per enclosing level), through the
// `PythonSourceWriter` the compiler writes with (`source_writer.hpp`):
// - `Code` as it is; `Int` in decimal; `Bool` as True or False;
// - `Text` between three double quotes, with backslash, double quote and
//   carriage return escaped (in that order) and U+0000 written `\x00`;
//   every other character stays raw, which a triple-quoted literal accepts;
// - `Str` between double quotes, with backslash, double quote, carriage
//   return, line feed and U+0000 escaped. Producers give a `Str` only names,
//   but names reach it from hand-built trees too, so it is escaped all the
//   same; a name never holds any of these characters, so the text of a
//   parsed template does not change;
// - a non-empty tuple or list with a comma before its closing bracket
//   ("(x,)", "[a, b,]"), an empty one as "()" or "[]"; a call as the callee
//   and its arguments in parentheses.
// Python refuses source nested deeper than 200 brackets, so the renderer
// counts the nesting and the Python generator refuses a deeper tree.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "template_parser/builder/language_backend.hpp"
#include "template_parser/compiler/codegen_value.hpp"
#include "template_parser/compiler/source_buffer.hpp"

namespace zarvo::template_parser {

// The deepest bracket nesting CPython accepts in source.
inline constexpr size_t kMaxPythonBracketDepth = 200;

// Appends `text` as a triple-quoted literal, respectively as a
// double-quoted one.
void append_text_literal(SourceBuffer& out, std::string_view text);
void append_str_literal(SourceBuffer& out, std::string_view text);
// Appends what a triple-quoted literal holds of `text` (its escaped form,
// without the quotes), and the decimal digits of `number`.
void append_text_literal_body(SourceBuffer& out, std::string_view text);
void append_decimal(SourceBuffer& out, uint64_t number);

class SourceWriter;
// Writes the values, in order, as the events that describe them (no
// recursion, however deep the values nest).
void write_values(const std::vector<CodegenValue>& values, SourceWriter& writer);

// Appends the values as a Python list display and returns the deepest
// bracket nesting written.
size_t render_python_list(const std::vector<CodegenValue>& values, SourceBuffer& out);
size_t render_python_list(const std::vector<CodegenValue>& values, std::string& out);

// The list display alone.
std::string render_python_list(const std::vector<CodegenValue>& values);

// What comes before the body list in the generated source.
inline constexpr std::string_view kPythonSourceHead = "def generate_template():\n    body = ";

// `out` (the head and the written body list) completed into the source of
// `generate_template()`, or the nesting error when `deepest` exceeds 200
// (`out` is then left as it was).
CompileStatus finish_python_source(SourceBuffer& out, size_t deepest);

// The source of `generate_template()` for Python; the fixed
// "not yet implemented" message for the other languages. Takes the values
// over and releases them either way.
CompileResult<std::string> generate_code(ExpressionLanguage language, std::vector<CodegenValue> values);

// The refusal of a language that cannot generate code, or none for Python.
std::optional<std::string> code_generation_refusal(ExpressionLanguage language);

}  // namespace zarvo::template_parser
