// `FormatError`: the one error value of the template formatter, its kinds
// and their stable codes, and the result type every engine call returns.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "formatter/result.hpp"
#include "template_formatter/span.hpp"
#include "template_parser/builder/template_parse_error.hpp"
#include "template_parser/parse_diagnostic_record.hpp"

namespace zarvo::template_formatter {

enum class FormatErrorKind : uint8_t {
  Syntax = 0,
  Suppression = 1,
  Source = 2,
  // Refusals of inputs the engine does not take (nesting past its bound,
  // output growth past its limit).
  Unsupported = 3,
  ProviderInvalid = 4,
  Invariant = 5,
};

// "zarvo.format.syntax", ... Source and Invariant share one code.
std::string_view format_error_code(FormatErrorKind kind);
// "Syntax", "Suppression", ... for tools and test output.
std::string_view format_error_kind_name(FormatErrorKind kind);

struct FormatError {
  std::optional<Span> range;
  // The display text of the error.
  std::string message;
  // Only for Syntax errors made from a parse failure.
  std::optional<template_parser::ParseDiagnosticRecord> diagnostic;
  FormatErrorKind kind = FormatErrorKind::Invariant;
};

FormatError invariant_error(std::string message);
// `prefix` (ending in ": ") followed by the inner display text.
FormatError wrapped_invariant_error(std::string_view prefix, std::string_view inner);
FormatError source_error(Span range, std::string message);
// The message of a source error over a span that cuts a UTF-8 sequence.
inline constexpr std::string_view kSpanNotOnBoundaries = "formatter source span is not on UTF-8 boundaries";
FormatError suppression_error(Span range, std::string message);
FormatError unsupported_error(std::optional<Span> range, std::string message);
// A provider's reply to an embedded-format request that is refused.
FormatError provider_invalid_error(std::optional<Span> range, std::string message);
FormatError syntax_error_from_parse(const template_parser::TemplateParseError& error);

template <class T>
using FormatResult = vesk::formatter::Result<T, FormatError>;

struct FormatOk {};
using FormatStatus = FormatResult<FormatOk>;
inline FormatStatus format_ok() { return FormatOk{}; }

#define TF_CONCAT_INNER(a, b) a##b
#define TF_CONCAT(a, b) TF_CONCAT_INNER(a, b)
// Returns the error of a FormatResult/FormatStatus expression.
#define TF_RETURN_IF_ERROR(expression)                          \
  do {                                                          \
    auto tf_status_ = (expression);                             \
    if (!tf_status_.ok()) return tf_status_.error();            \
  } while (false)
// Binds the value of a FormatResult or returns its error.
#define TF_ASSIGN_OR_RETURN(lhs, expression)                    \
  auto TF_CONCAT(tf_result_, __LINE__) = (expression);          \
  if (!TF_CONCAT(tf_result_, __LINE__).ok())                    \
    return TF_CONCAT(tf_result_, __LINE__).error();             \
  lhs = std::move(TF_CONCAT(tf_result_, __LINE__)).value()

}  // namespace zarvo::template_formatter
