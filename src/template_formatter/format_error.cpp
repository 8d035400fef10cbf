/*
 * Builds the formatter's error values and maps their kinds to codes and names. Source,
 * suppression, unsupported and provider errors go through one helper that escapes control
 * characters in the message; invariant and syntax errors are put together without it. Nothing here
 * keeps state, so the functions can be called in any order.
 */
#include "template_formatter/format_error.hpp"

#include <utility>

#include "support/control_escapes.hpp"

namespace zarvo::template_formatter {

std::string_view format_error_code(FormatErrorKind kind) {
  switch (kind) {
    case FormatErrorKind::Syntax:
      return "zarvo.format.syntax";
    case FormatErrorKind::Suppression:
      return "zarvo.format.suppression";
    case FormatErrorKind::Source:
      return "zarvo.format.invariant";
    case FormatErrorKind::Unsupported:
      return "zarvo.format.unsupported";
    case FormatErrorKind::ProviderInvalid:
      return "zarvo.format.provider-invalid";
    case FormatErrorKind::Invariant:
      return "zarvo.format.invariant";
  }
  // No default case stands above, so a compiler that warns about unhandled enumerators can point
  // out a kind added without a code. A value outside the enumerators ends here with the invariant
  // code.
  return "zarvo.format.invariant";
}

std::string_view format_error_kind_name(FormatErrorKind kind) {
  switch (kind) {
    case FormatErrorKind::Syntax:
      return "Syntax";
    case FormatErrorKind::Suppression:
      return "Suppression";
    case FormatErrorKind::Source:
      return "Source";
    case FormatErrorKind::Unsupported:
      return "Unsupported";
    case FormatErrorKind::ProviderInvalid:
      return "ProviderInvalid";
    case FormatErrorKind::Invariant:
      return "Invariant";
  }
  return "Invariant";
}

namespace {

// A refusal's message (a parse failure's comes shown already) keeps no
// control character of the caller's text or of a provider's reply: they
// are written as escapes. An invariant's message is left as it is: its
// lines are the formatter's own renderings, whose quoted texts are escaped.
FormatError refusal_of(FormatErrorKind kind, std::optional<Span> range, std::string message) {
  // The message is rewritten only when it holds a control character; otherwise it is moved on
  // untouched.
  if (support::has_control(message)) message = support::controls_escaped(message, support::ControlsShown::InMessage);
  return FormatError{range, std::move(message), std::nullopt, kind};
}

}  // namespace

FormatError invariant_error(std::string message) {
  return FormatError{std::nullopt, std::move(message), std::nullopt, FormatErrorKind::Invariant};
}

// Only the inner text survives the wrapping: the result has the Invariant kind and no range or
// diagnostic, whatever error the text came from.
FormatError wrapped_invariant_error(std::string_view prefix, std::string_view inner) {
  std::string message(prefix);
  message += inner;
  return invariant_error(std::move(message));
}

FormatError source_error(Span range, std::string message) {
  return refusal_of(FormatErrorKind::Source, range, std::move(message));
}

FormatError suppression_error(Span range, std::string message) {
  return refusal_of(FormatErrorKind::Suppression, range, std::move(message));
}

FormatError unsupported_error(std::optional<Span> range, std::string message) {
  return refusal_of(FormatErrorKind::Unsupported, range, std::move(message));
}

FormatError provider_invalid_error(std::optional<Span> range, std::string message) {
  return refusal_of(FormatErrorKind::ProviderInvalid, range, std::move(message));
}

FormatError syntax_error_from_parse(const template_parser::TemplateParseError& error) {
  template_parser::ParseDiagnosticRecord diagnostic = template_parser::to_parse_diagnostic(error);
  std::optional<Span> range;
  // A range needs both ends. With only one index present the error has no range, while the
  // diagnostic still holds the index that was given.
  if (diagnostic.start_index && diagnostic.end_index) range = Span{*diagnostic.start_index, *diagnostic.end_index};
  // Copied, not moved, because the diagnostic is handed on too and keeps its own message.
  std::string message = diagnostic.message;
  return FormatError{range, std::move(message), std::move(diagnostic), FormatErrorKind::Syntax};
}

}  // namespace zarvo::template_formatter
