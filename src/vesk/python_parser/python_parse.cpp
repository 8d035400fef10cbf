// The entry points: one parse, then success or the first error.
#include "python_parser/python_parse.hpp"

#include "python_parser/parser.hpp"

namespace vesk::python_parser {

namespace {

// Runs the parser once, over a string or over pieces, and reduces the outcome: with no errors the
// whole parse is handed over, otherwise the front error is moved out and the tree is dropped.
// parse_python_unchecked skips that reduction, so its caller gets the tree and the errors
// together.
ParseResult first_error_or_tree(ParsedPython parsed) {
  if (parsed.errors.empty()) return ParseResult(std::move(parsed));
  return ParseResult(std::move(parsed.errors.front()));
}

}  // namespace

ParsedPython parse_python_unchecked(std::string_view source, ParseOptions options) {
  Parser parser(source, 0, options);
  return parser.parse();
}

ParseResult parse_python_source(std::string_view source, ParseOptions options) {
  return first_error_or_tree(parse_python_unchecked(source, options));
}

ParseResult parse_python_expression(std::string_view source) {
  return parse_python_source(source, kExpressionOptions);
}

ParseResult parse_python_expression(const SourcePieces& pieces) {
  Parser parser(pieces, kExpressionOptions);
  return first_error_or_tree(parser.parse());
}

}  // namespace vesk::python_parser
