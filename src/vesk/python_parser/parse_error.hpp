// The vocabulary of Python syntax errors: every kind with its exact message.
//
// Three kind enumerations nest: a `PythonParseError` carries a
// `ParseErrorKind` (0..43); kind 42 wraps a `LexicalErrorKind` (0..12) that
// the lexer recorded; the f-string and t-string kinds carry an
// `InterpolatedStringErrorKind` (0..7). Messages are fixed English texts and
// callers show them to users; one caller parses the display form
// "{message} at byte range {start}..{end}" back, so its words are fixed too.
// The message tables live together in parse_error.cpp.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "python_parser/token_kind.hpp"
#include "text_size/text_size.hpp"

namespace vesk::python_parser {

enum class InterpolatedStringErrorKind : uint8_t {
  ExpectingCloseBrace = 0,
  InvalidConversion = 1,
  SingleCloseBrace = 2,
  UnterminatedString = 3,
  UnterminatedTripleQuotedString = 4,
  BareLambda = 5,
  ConversionNotAfterBang = 6,
  NewlineInFormatSpec = 7,
  NestedTooDeeply = 8,
};
inline constexpr unsigned kInterpolatedStringErrorKindCount = 9;

enum class LexicalErrorKind : uint8_t {
  UnexpectedString = 0,
  MissingClosingQuote = 1,
  UnexpectedUnicode = 2,
  MissingUnicodeOpenBrace = 3,
  MissingUnicodeCloseBrace = 4,
  UnindentMismatch = 5,
  UnexpectedToken = 6,  // carries the character
  FStringError = 7,     // carries an InterpolatedStringErrorKind
  TStringError = 8,     // carries an InterpolatedStringErrorKind
  NonAsciiBytes = 9,
  MissingNewlineAfterContinuation = 10,
  UnexpectedEof = 11,
  FreeText = 12,  // carries an owned text
};
inline constexpr unsigned kLexicalErrorKindCount = 13;

enum class ParseErrorKind : uint8_t {
  Message = 0,        // owned text
  StaticMessage = 1,  // fixed text
  ExpectedIndexOrSlice = 2,
  GlobalWithoutNames = 3,
  NonlocalWithoutNames = 4,
  DeleteWithoutTargets = 5,
  ImportWithoutNames = 6,
  EmptyTypeParameterList = 7,
  UnparenthesizedNamedExpr = 8,
  UnparenthesizedTuple = 9,
  UnparenthesizedGenerator = 10,
  MisplacedLambda = 11,
  MisplacedYield = 12,
  MisplacedStarred = 13,
  MisplacedStarPattern = 14,
  UnderscoreTarget = 15,
  ParameterAfterVarKeyword = 16,
  NonDefaultAfterDefault = 17,
  VarParameterWithDefault = 18,
  DuplicateKeywordArgument = 19,  // owned name
  InvalidAssignmentTarget = 20,
  InvalidNamedTarget = 21,
  InvalidAnnotatedTarget = 22,
  InvalidAugmentedTarget = 23,
  InvalidDeleteTarget = 24,
  PositionalAfterKeyword = 25,
  PositionalAfterKeywordUnpacking = 26,
  IterableUnpackingAfterKeywordUnpacking = 27,
  UnpackingInComprehension = 28,
  SimpleStatementsOnSameLine = 29,
  CompoundAfterSimpleStatement = 30,
  ExpectedKeywordParameter = 31,
  ExpectedRealNumber = 32,
  ExpectedImaginaryNumber = 33,
  ExpectedExpression = 34,
  ExpectedToken = 35,  // expected kind, found kind
  UnexpectedIndentation = 36,
  UnexpectedTokenAfterAsync = 37,  // found kind
  IpythonEscapeOutsideIpython = 38,
  TrailingExpressionToken = 39,
  FStringError = 40,  // InterpolatedStringErrorKind
  TStringError = 41,  // InterpolatedStringErrorKind
  Lexical = 42,       // LexicalErrorKind with its payload
  TooDeeplyNested = 43,
};
inline constexpr unsigned kParseErrorKindCount = 44;

// The construct whose indented block is missing, for "Expected an indented
// block after {}".
enum class Clause : uint8_t {
  If = 0,
  Else = 1,
  ElIf = 2,
  For = 3,
  With = 4,
  Class = 5,
  While = 6,
  FunctionDef = 7,
  Case = 8,
  Try = 9,
  Except = 10,
  Finally = 11,
};
inline constexpr unsigned kClauseCount = 12;

// Name and message template of one error kind. In the template, "{}" stands
// for the payload; kinds whose whole message is their payload have an empty
// template.
struct ErrorKindText {
  std::string_view name;
  std::string_view message;
};

const ErrorKindText& parse_error_kind_text(ParseErrorKind kind);
const ErrorKindText& lexical_error_kind_text(LexicalErrorKind kind);
const ErrorKindText& interpolated_string_error_kind_text(InterpolatedStringErrorKind kind);

// "expecting `}`", "unterminated string", ...
std::string_view interpolated_string_error_message(InterpolatedStringErrorKind kind);
// "`if` statement", "function definition", ...
std::string_view clause_display(Clause clause);

// Appends `text` between double quotes, escaping tab, carriage return, line
// feed, backslash, double quote and NUL with a backslash, and writing
// grapheme-extending characters at U+0300 or above and unprintable characters
// as \u{hex}. Bytes that are not valid UTF-8 are written as \u{fffd}.
void append_quoted_debug_text(std::string& out, std::string_view text);

// One problem found by the lexer.
struct LexicalError {
  LexicalErrorKind kind = LexicalErrorKind::UnexpectedEof;
  // For FStringError and TStringError.
  InterpolatedStringErrorKind interpolated = InterpolatedStringErrorKind::UnterminatedString;
  // For UnexpectedToken: the offending character.
  char32_t character = 0;
  // For FreeText.
  std::string text;
  TextRange range;

  static LexicalError simple(LexicalErrorKind kind, TextRange range) {
    LexicalError error;
    error.kind = kind;
    error.range = range;
    return error;
  }

  void write_message(std::string& out) const;
  std::string message() const;

  friend bool operator==(const LexicalError&, const LexicalError&) = default;
};

// One Python syntax error: a kind with its payload and the source it covers.
struct PythonParseError {
  ParseErrorKind kind = ParseErrorKind::Message;
  // ExpectedToken: the expected kind.
  PythonTokenKind expected = PythonTokenKind::EndOfFile;
  // ExpectedToken and UnexpectedTokenAfterAsync: the kind found instead.
  PythonTokenKind found = PythonTokenKind::EndOfFile;
  // FStringError and TStringError, and Lexical with an interpolated-string
  // lexical kind.
  InterpolatedStringErrorKind interpolated = InterpolatedStringErrorKind::UnterminatedString;
  // Lexical: the lexical kind and, for UnexpectedToken, its character.
  LexicalErrorKind lexical = LexicalErrorKind::UnexpectedEof;
  char32_t character = 0;
  // Message, DuplicateKeywordArgument (the name) and Lexical FreeText.
  std::string text;
  // StaticMessage: a text with static storage duration.
  std::string_view static_text;
  TextRange range;

  // A kind without payload.
  static PythonParseError simple(ParseErrorKind kind, TextRange range);
  static PythonParseError message(std::string text, TextRange range);
  static PythonParseError static_message(std::string_view text, TextRange range);
  static PythonParseError duplicate_keyword_argument(std::string name, TextRange range);
  static PythonParseError expected_token(PythonTokenKind expected, PythonTokenKind found, TextRange range);
  static PythonParseError unexpected_token_after_async(PythonTokenKind found, TextRange range);
  static PythonParseError fstring(InterpolatedStringErrorKind kind, TextRange range);
  static PythonParseError tstring(InterpolatedStringErrorKind kind, TextRange range);
  static PythonParseError from_lexical(LexicalError error);

  // The kind's message with its payload filled in.
  void write_message(std::string& out) const;
  std::string message_text() const;
  // "{message} at byte range {start}..{end}".
  void write_display(std::string& out) const;
  std::string display() const;

  friend bool operator==(const PythonParseError&, const PythonParseError&) = default;
};

}  // namespace vesk::python_parser
