// The two doors into the Python parser.
//
// Both run one whole parse (which never stops at an error) and turn its
// result into success or the first recorded error. `parse_python_expression`
// parses one expression with target 3.10 and nesting budget 202;
// `parse_python_source` takes the caller's options (mode included).
#pragma once

#include <string_view>
#include <utility>
#include <variant>

#include "python_parser/parse_error.hpp"
#include "python_parser/parse_options.hpp"

namespace vesk::python_parser {

// Success (the whole parse result) or the first syntax error.
class ParseResult {
 public:
  explicit ParseResult(ParsedPython parsed) : value_(std::move(parsed)) {}
  explicit ParseResult(PythonParseError error) : value_(std::move(error)) {}

  bool ok() const { return value_.index() == 0; }
  ParsedPython& value() { return std::get<0>(value_); }
  const ParsedPython& value() const { return std::get<0>(value_); }
  const PythonParseError& error() const { return std::get<1>(value_); }

 private:
  std::variant<ParsedPython, PythonParseError> value_;
};

// Parses `source` as one expression (`Mode::Expression`, 3.10, budget 202).
// On success `value().expression()` is the expression form.
ParseResult parse_python_expression(std::string_view source);

// The same parse of `pieces.prefix + pieces.text + pieces.suffix`, which
// the caller need not concatenate; offsets are those of the whole.
ParseResult parse_python_expression(const SourcePieces& pieces);

// Parses `source` with the caller's options.
ParseResult parse_python_source(std::string_view source, ParseOptions options);

// The full parse with every error, for tools and tests.
ParsedPython parse_python_unchecked(std::string_view source, ParseOptions options);

}  // namespace vesk::python_parser
