// The re-layout of one Python expression with the module's own Python
// formatter: the expression is read as the template builder reads it (inside
// "(\n" ... "\n)"), wrapped in a small module ("x((" n e n "))" n),
// formatted and printed, cut back out, and proven unchanged (the same
// comparison form of its syntax tree and the same comments at the same
// places). An expression that carries a formatter suppression comment comes
// back as written, and so does one whose layout would move a comment.
#pragma once

#include <array>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "python_parser/python_parse.hpp"
#include "template_formatter/format_error.hpp"
#include "template_formatter/projection/python_comments.hpp"

namespace zarvo::template_formatter {

// `text` without the Unicode white space at either end.
std::string_view trim_white_space(std::string_view text);

// The text with its lines' common indentation removed (line endings made
// "\n", leading and trailing line feeds dropped).
std::string dedent_block(std::string_view text);

// A text whose lines were cut, with the offsets (sorted) of the lines that
// start inside a string literal.
struct TextWithStringLines {
  std::string text;
  std::vector<uint64_t> string_lines;
  // The layout would move a comment, so `text` is the value as written
  // and the value stays as it stands (no edit).
  bool stays = false;
};

// `dedent_block` of a text with "\n" line endings, leaving alone the lines
// that start at one of `string_lines` (sorted offsets into `text`): they are
// inside a string literal, so they neither count for the common indentation
// nor are cut. The result carries those lines' new offsets.
TextWithStringLines dedent_code_lines(std::string_view text, std::span<const uint64_t> string_lines);

// The offsets, sorted, of the lines of `text` ("\n" line endings) whose
// start lies inside a `String` token or between an f- or t-string's start and
// end tokens: prefixing or cutting such a line would change a value.
std::vector<uint64_t> string_line_starts(std::string_view text, const vesk::python_parser::PythonTokens& tokens);

// An expression text read as the template builder reads it: inside "(\n"
// ... "\n)", where blanks before the first token and line breaks between
// tokens are ordinary, as inside any parentheses. The tokens are the text's
// own (offsets into the text, the wrapper's left out), ended as those of a
// text parsed alone (with an empty logical line end), and
// comments are placed among them as the builder's wrapped parse places
// them; a refusal's range is moved into the text. A text that parses on its
// own reads to the same tree.
vesk::python_parser::ParseResult read_template_expression(std::string_view text);

bool has_format_pragma(std::string_view text, const vesk::python_parser::PythonTokens& tokens);

// Every comment of the tokens of `text`, in token order, placed by its
// neighbours.
std::vector<PythonCommentPlace> collect_expression_comments(std::string_view text,
                                                           const vesk::python_parser::PythonTokens& tokens);

// The tokens of `candidate` (lexed as an expression) when they are those of
// `written` (its tokens as parsed) token for token, kind and text, line
// breaks inside brackets and comments aside: the candidate then parses to
// the same tree. None when they differ, when the candidate does not lex
// cleanly, or when either holds an f- or t-string (whose debug text keeps
// the blanks between its tokens).
std::optional<vesk::python_parser::PythonTokens> tokens_if_same(std::string_view written,
                                                                const vesk::python_parser::PythonTokens& written_tokens,
                                                                std::string_view candidate);

// Whether the Python formatter prints the tokens `tokens[first, last)` of
// `text` back as written when they fit on one line: ASCII names, plain
// decimal integers, plain one-line strings without escapes, attribute
// access, calls and subscripts (no trailing comma), keyword arguments, and
// unary, binary, comparison, boolean and conditional operators (no `**`),
// each spaced as the formatter spaces it, with nothing else (no comment,
// line break, grouping bracket, display, slice, star or lambda). Commas at
// the top level only with `top_level_commas`. Such text needs no layout,
// so no trip through the formatter, as long as it fits.
bool is_canonical_line(std::string_view text, std::span<const vesk::python_parser::PythonToken> tokens,
                       bool top_level_commas);

// The tokens of a short one-line text of plain ASCII (names, keywords of
// expressions, decimal integers, one-line quoted strings without escapes,
// brackets, dots, commas, `=` and operators other than `**`, blanks as
// spaces), exactly as the lexer makes them less the empty line end and end
// of file; none for anything else, which the lexer then reads. It answers
// `is_canonical_line` for the common template expression without a lexer
// pass.
struct PlainLine {
  static constexpr size_t kCapacity = 48;
  // The tokens are written before they are read (up to `size`), so the
  // array is left unset: a line is read per value laid out or projected.
  PlainLine() {}
  union {
    std::array<vesk::python_parser::PythonToken, kCapacity> tokens;
  };
  size_t size = 0;
  std::span<const vesk::python_parser::PythonToken> view() const { return {tokens.data(), size}; }
};
bool lex_plain_line(std::string_view text, PlainLine& out);

// `is_canonical_line` of a one-line text as the lexer reads it on its own
// (a plain line's tokens from `lex_plain_line`, others from the lexer).
bool is_accepted_canonical_line(std::string_view text, bool top_level_commas);

// Whether the expression stays as written: it parses, and its comments carry
// a formatter suppression comment or it opens with a comment (indented in
// block form, such an expression would no longer read as one).
bool check_python_expression(std::string_view text);

// The re-laid-out expression (lines joined by "\n") within `width` columns,
// with the lines that start inside one of its string literals.
FormatResult<TextWithStringLines> format_python_expression(std::string_view text, uint64_t width,
                                                           std::string_view newline);

// `check_python_expression` and `format_python_expression` over one parse:
// none when the expression stays as written, else its re-layout.
FormatResult<std::optional<TextWithStringLines>> relayout_python_expression(std::string_view text, uint64_t width,
                                                                            std::string_view newline);

// Units of the parser's nesting budget that the template spends around a
// text when it reads it: an expression is read inside a pair of
// parentheses; a c-for wrapper is read as it stands.
inline constexpr uint16_t kExpressionReadUnits = 1;
inline constexpr uint16_t kLoopWrapperReadUnits = 0;

// `relayout_python_expression` of a text that `parse_template` accepted as
// an expression: a canonical line that fits comes back as written from its
// tokens alone, without a parse (the template parser's parse of the same
// text stands for it).
FormatResult<std::optional<TextWithStringLines>> relayout_accepted_expression(std::string_view text, uint64_t width,
                                                                              std::string_view newline);

// `format_python_expression` of a text already parsed as an expression
// (`original`, with no formatter suppression comment). When the result had
// to be proven, `candidate_tokens` receives its tokens. A canonical line
// (`is_canonical_line`) that fits comes back as written without a trip
// through the formatter; anything else takes
// `format_expression_through_formatter`.
FormatResult<TextWithStringLines> format_parsed_expression(
    std::string_view text, const vesk::python_parser::ParsedPython& original, uint64_t width, std::string_view newline,
    std::optional<vesk::python_parser::PythonTokens>* candidate_tokens = nullptr,
    uint16_t read_units = kExpressionReadUnits);

// The formatter's road for every text: the wrapper formatted and printed,
// the expression cut back out and proven. A layout that would nest deeper
// than the template reads back (the nesting budget less `read_units`), or
// that places a comment elsewhere, gives the text as written (less blanks
// around it) instead.
FormatResult<TextWithStringLines> format_expression_through_formatter(
    std::string_view text, const vesk::python_parser::ParsedPython& original, uint64_t width, std::string_view newline,
    std::optional<vesk::python_parser::PythonTokens>* candidate_tokens = nullptr,
    uint16_t read_units = kExpressionReadUnits);

}  // namespace zarvo::template_formatter
