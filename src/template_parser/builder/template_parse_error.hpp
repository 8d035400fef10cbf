// `TemplateParseError`: the one error of a template parse, and the rules that
// turn a message and a byte range into it.
//
// Every builder and check reports through `span_error` (a range) or
// `position_error` (a point): the result is a syntax error located in the
// whole source when the range is ordered and both ends are character
// boundaries of it, and otherwise a `Value` error carrying the message only.
// Making an error costs the same wherever it lies: a syntax error first
// holds its range and a view of the source alone (an element's error may
// wait, unused, while the elements inside it end first, and a template may
// hold as many of them as it has elements). `locate_error` works out its
// lines and columns by the error rule below and copies the source lines it
// shows, so rendering needs the source no more; the parse's entry locates
// the one error it returns while its source is alive, and rendering locates
// an error that is not located yet.
//
// Error lines and columns (not the tokens' rule): "\n" ends a line, and so
// does "\r\n", counted once; a lone "\r" is an ordinary character; a
// position between the "\r" and the "\n" of a pair is column 1 of the next
// line. Columns count characters, offsets count bytes. A span's reported end
// that would be column 1 is moved back over the line break before it, plus
// one column: a "\r\n" is one break there, so a span reports the same end
// whatever its lines end with; an empty span ends where it starts, so no end
// is ever before its start.
//
// The rendered frame shows the span's own lines (not the one that starts
// where a span ending with a line break ends) and labels each with that
// line's own number (its line breaks before it, plus one), which differs
// from the start's line when a position lies between "\r" and "\n".
//
// `render_syntax_error` gives the framed text after "Parse error: ",
// `error_display` the whole message, and `to_parse_diagnostic` the record
// behind the Python `ParseDiagnostic`.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

#include "template_parser/parse_diagnostic_record.hpp"

namespace zarvo::template_parser {

enum class TemplateParseErrorKind : uint8_t {
  SyntaxAtPosition = 0,
  SyntaxOverSpan = 1,
  Value = 2,
};

struct ErrorLineColumn {
  uint64_t line = 1;
  uint64_t column = 1;

  friend bool operator==(const ErrorLineColumn&, const ErrorLineColumn&) = default;
};

struct TemplateParseError {
  TemplateParseErrorKind kind = TemplateParseErrorKind::Value;
  std::string message;
  // Byte offsets in the source; equal for a position; 0 for a value error.
  uint64_t start = 0;
  uint64_t end = 0;
  // The start, and the reported end of a span (the start for a position).
  ErrorLineColumn start_position;
  ErrorLineColumn end_position;
  // The source lines the rendering shows, line breaks already substituted
  // or removed as the rendering asks.
  std::string first_line;
  std::optional<std::string> last_line;
  // The numbers of the lines shown, for their labels.
  uint64_t first_line_number = 1;
  uint64_t last_line_number = 1;

  // The source of a syntax error whose lines and columns are not worked out
  // yet (empty once they are, and for a value error).
  std::string_view unlocated_source;

  // Set on the way out of a template-valued attribute's nested parse: the
  // error is one of the nested template's elements, which end inside the
  // start tag, not the tag's own (see `OpenElement::failure`).
  bool in_nested_template = false;

  bool is_syntax() const { return kind != TemplateParseErrorKind::Value; }
  bool is_located() const { return unlocated_source.data() == nullptr; }
  friend bool operator==(const TemplateParseError&, const TemplateParseError&) = default;
};

TemplateParseError value_error(std::string message);

// A syntax error over [start, end) of `source`, or a value error when the
// range is not ordered or an end is not a character boundary. Constant work
// but for the message: the error is not located yet, and `source` must
// outlive it until it is.
TemplateParseError span_error(std::string_view source, uint64_t start, uint64_t end, std::string message);

// A syntax error at `position` of `source`, or a value error when it is not
// a character boundary; not located yet, as above.
TemplateParseError position_error(std::string_view source, uint64_t position, std::string message);

// Works out the lines, columns and shown lines of a syntax error that is not
// located yet (one walk of the source up to its range); nothing otherwise.
void locate_error(TemplateParseError& error);

// The error rule's line and column of `offset` (a boundary of `source`).
ErrorLineColumn error_line_column(std::string_view source, uint64_t offset);
// The reported end of a span that ends at `end`.
ErrorLineColumn error_end_line_column(std::string_view source, uint64_t end);

// The text of the line that holds `offset` (a boundary of `source`) by the
// error rule, without its line break: the line `error_line_column` numbers.
std::string_view error_line_text(std::string_view source, uint64_t offset);

// The framed text of a syntax error: arrow line, gutter, source lines,
// underline and message, joined by "\n" without a final line break.
std::string render_syntax_error(const TemplateParseError& error);

// "Parse error: " + the rendered text (syntax) or the message (value).
std::string error_display(const TemplateParseError& error);

// Code "zarvo.parse.syntax" or "zarvo.parse.value", the display text, and
// the six positions (all absent for a value error).
ParseDiagnosticRecord to_parse_diagnostic(const TemplateParseError& error);

// A value or a TemplateParseError.
template <class T>
class [[nodiscard]] BuildResult {
 public:
  BuildResult(T value) : state_(std::in_place_index<0>, std::move(value)) {}
  BuildResult(TemplateParseError error) : state_(std::in_place_index<1>, std::move(error)) {}

  bool ok() const { return state_.index() == 0; }
  T& value() { return std::get<0>(state_); }
  const T& value() const { return std::get<0>(state_); }
  T take() { return std::move(std::get<0>(state_)); }
  const TemplateParseError& error() const { return std::get<1>(state_); }
  TemplateParseError take_error() { return std::move(std::get<1>(state_)); }

 private:
  std::variant<T, TemplateParseError> state_;
};

struct BuildOk {};
using BuildStatus = BuildResult<BuildOk>;
inline BuildStatus build_ok() { return BuildStatus(BuildOk{}); }

// `TEMPLATE_ASSIGN_OR_RETURN(auto x, expr)` binds the value of a BuildResult
// or returns its error; `TEMPLATE_RETURN_IF_ERROR(expr)` does the same for a
// status.
#define TEMPLATE_CONCAT_INNER(a, b) a##b
#define TEMPLATE_CONCAT(a, b) TEMPLATE_CONCAT_INNER(a, b)
#define TEMPLATE_ASSIGN_OR_RETURN(lhs, expression)                 \
  auto TEMPLATE_CONCAT(template_result_, __LINE__) = (expression); \
  if (!TEMPLATE_CONCAT(template_result_, __LINE__).ok())           \
    return TEMPLATE_CONCAT(template_result_, __LINE__).take_error(); \
  lhs = TEMPLATE_CONCAT(template_result_, __LINE__).take()
#define TEMPLATE_RETURN_IF_ERROR(expression)                 \
  do {                                                       \
    auto template_status_ = (expression);                    \
    if (!template_status_.ok()) return template_status_.take_error(); \
  } while (false)

}  // namespace zarvo::template_parser
